#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>

#include "addins/library.h"
#include "addins/proxy_vorn.h"

namespace feliks::addins {
namespace {

std::string DlError(std::string_view fallback) {
  const char* text = dlerror();
  return text ? std::string(text) : std::string(fallback);
}

}  // namespace

bool TDynamicLibrary::Load(const std::string& utf8Path, std::string& error) {
  Unload();
  // RTLD_LOCAL keeps the component's symbols out of the driver's namespace.
  FHandle = dlopen(utf8Path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (FHandle == nullptr) {
    error = DlError("Не удалось загрузить библиотеку " + utf8Path);
    return false;
  }
  return true;
}

NativeProc TDynamicLibrary::Export(const char* name, std::string& error) const {
  if (FHandle == nullptr) {
    error = "Библиотека не загружена";
    return nullptr;
  }
  dlerror();
  void* symbol = dlsym(FHandle, name);
  if (symbol == nullptr) {
    error = DlError(std::string("Не найдена функция ") + name);
    return nullptr;
  }
  return reinterpret_cast<NativeProc>(symbol);
}

void TDynamicLibrary::Unload() {
  if (FHandle != nullptr) dlclose(FHandle);
  FHandle = nullptr;
}

bool FileExists(const std::string& utf8Path) {
  struct stat info {};
  return !utf8Path.empty() && stat(utf8Path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// There is no desktop to show a box on: an error report goes to standard error; information
// needs no echo, the caller's result says the same.
void ShowErrorBox(std::string_view text) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
}

void ShowInfoBox(std::string_view) {}

}  // namespace feliks::addins
