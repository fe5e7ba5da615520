#include <dlfcn.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "framework/module_info.h"
#include "framework/path_util.h"

namespace feliks::framework {
namespace {

ModuleInfo ReadModuleInfo() {
  ModuleInfo info;
  info.version = {FELIKS_VERSION_MAJOR, FELIKS_VERSION_MINOR, FELIKS_VERSION_PATCH, 0};
  Dl_info dl{};
  // The address of this function lies in the file the framework was linked into: the driver's
  // shared library, or the program itself when linked statically.
  if (dladdr(reinterpret_cast<void*>(&ReadModuleInfo), &dl) == 0 || dl.dli_fname == nullptr) {
    return info;
  }
  std::error_code error;
  std::filesystem::path path;
  // For the program itself the loader reports the name it was started by ("feliks" found on
  // PATH, "./feliks", a link to it): the kernel knows the real file.
  const bool program =
      dl.dli_fname[0] == '\0' || std::strcmp(dl.dli_fname, program_invocation_name) == 0;
  if (program) path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!program || error) {
    error.clear();
    path = std::filesystem::absolute(dl.dli_fname, error);
    if (error) return info;
  }
  // A program started as "./name" reports that name: "." must not stay in the folder either.
  path = path.lexically_normal();
  auto utf8 = path.u8string();
  info.path.assign(utf8.begin(), utf8.end());
  auto folder = path.parent_path().u8string();
  info.folder = IncludeTrailingPathDelimiter(std::string(folder.begin(), folder.end()));
  return info;
}

}  // namespace

const ModuleInfo& ThisModule() {
  static const ModuleInfo info = ReadModuleInfo();
  return info;
}

}  // namespace feliks::framework
