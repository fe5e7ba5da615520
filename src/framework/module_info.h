// The driver library's own file: where it lies and which version it carries. The debug log
// falls back to the library's folder, and the opening block and the device information report
// its version. OS files: module_info_posix.cpp (dladdr, the build's version numbers),
// module_info_win32.cpp (module handle, file name and the version resource).
#pragma once

#include <string>

namespace feliks::framework {

struct ModuleVersion {
  int major = 0;
  int minor = 0;
  int release = 0;
  int build = 0;
};

struct ModuleInfo {
  std::string path;       // full path of the library (or program) file, UTF-8; empty when unknown
  std::string folder;     // its folder with a trailing path delimiter; empty when unknown
  ModuleVersion version;  // all 0 when the file carries no version
};

// Read once, then constant for the process.
const ModuleInfo& ThisModule();

}  // namespace feliks::framework
