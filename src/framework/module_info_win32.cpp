/*
 * Finds the file of the module this code is linked into, turns its name into UTF-8 and reads its
 * fixed version resource. ThisModule does this once and keeps the result in a function-local
 * static for the rest of the process.
 */
#include <windows.h>

#include <string>
#include <vector>

#include "core/text.h"
#include "framework/module_info.h"

namespace feliks::framework {
namespace {

std::wstring ModuleFileName(HMODULE module) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    // When the name does not fit, the result equals the buffer size, so the buffer is doubled and
    // the call repeated; a result of 0 means failure.
    DWORD length = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
}

ModuleVersion ReadVersion(const std::wstring& fileName) {
  ModuleVersion version;
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeW(fileName.c_str(), &handle);
  if (size == 0) return version;
  std::vector<unsigned char> data(size);
  if (!GetFileVersionInfoW(fileName.c_str(), 0, size, data.data())) return version;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedSize = 0;
  if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize) ||
      fixed == nullptr || fixedSize < sizeof(VS_FIXEDFILEINFO)) {
    return version;
  }
  version.major = HIWORD(fixed->dwFileVersionMS);
  version.minor = LOWORD(fixed->dwFileVersionMS);
  version.release = HIWORD(fixed->dwFileVersionLS);
  version.build = LOWORD(fixed->dwFileVersionLS);
  return version;
}

ModuleInfo ReadModuleInfo() {
  ModuleInfo info;
  // It is taken with UNCHANGED_REFCOUNT below, so this handle holds no reference and nothing has
  // to free it.
  HMODULE module = nullptr;
  // The module holding this function: the driver DLL (or the program that linked it in).
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&ReadModuleInfo), &module)) {
    return info;
  }
  std::wstring fileName = ModuleFileName(module);
  if (fileName.empty()) return info;
  std::u16string wide(fileName.begin(), fileName.end());
  info.path = text::Utf16ToUtf8(wide);
  // With no delimiter in the path, npos + 1 wraps to 0 and the folder stays empty.
  info.folder = info.path.substr(0, info.path.find_last_of("\\/") + 1);
  info.version = ReadVersion(fileName);
  return info;
}

}  // namespace

const ModuleInfo& ThisModule() {
  static const ModuleInfo info = ReadModuleInfo();
  return info;
}

}  // namespace feliks::framework
