// Loading a dynamic library and looking up its exports (library_posix.cpp: dlopen;
// library_win32.cpp: LoadLibraryW). The OS error text is captured at the failing call.
#pragma once

#include <string>
#include <string_view>

#include "addins/native_abi.h"

namespace feliks::addins {

class TDynamicLibrary {
 public:
  TDynamicLibrary() = default;
  ~TDynamicLibrary() { Unload(); }
  TDynamicLibrary(const TDynamicLibrary&) = delete;
  TDynamicLibrary& operator=(const TDynamicLibrary&) = delete;

  // Loads the library at `utf8Path`; false with the OS's reason in `error`.
  bool Load(const std::string& utf8Path, std::string& error);
  // The export `name`, or nullptr with the OS's reason in `error`.
  NativeProc Export(const char* name, std::string& error) const;
  void Unload();
  bool Loaded() const { return FHandle != nullptr; }

 private:
  void* FHandle = nullptr;
};

// True when a regular file exists at `utf8Path`.
bool FileExists(const std::string& utf8Path);

}  // namespace feliks::addins
