/*
 * Process-wide count of live objects and factory locks; the module counts as in use while the
 * count stays above zero.
 */
#include "win32/module_lock_win32.h"

#include <atomic>

namespace feliks::win32 {
namespace {

std::atomic<long>& LockCount() {
  static std::atomic<long> count{0};
  return count;
}

}  // namespace

void LockModule() {
  ++LockCount();
}

void UnlockModule() {
  --LockCount();
}

bool ModuleInUse() {
  return LockCount().load() > 0;
}

}  // namespace feliks::win32
