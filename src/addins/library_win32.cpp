/*
 * Loads a component library, looks up its exports and frees it through the Windows loader, tells a
 * file from a directory, and shows error and information texts as task-modal message boxes. Load
 * always drops the library held before, so one object holds at most one module; loader failures
 * come back as the system's text for the thread's last error followed by its number in
 * parentheses.
 */
#include <windows.h>

#include "addins/library.h"
#include "addins/proxy_vorn.h"
#include "com/com_ptr_win32.h"
#include "core/text.h"

namespace feliks::addins {
namespace {

using win32::Widen;

// The system's text for the thread's last error, with its number.
std::string LastErrorText() {
  // Read first: any later system call may overwrite the thread's last error.
  const DWORD code = GetLastError();
  wchar_t* buffer = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address in
  // buffer, hence the cast of &buffer; LocalFree below releases it.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string message;
  if (length != 0 && buffer != nullptr) {
    message = text::Utf16ToUtf8(std::u16string(buffer, buffer + length));
    LocalFree(buffer);
  }
  // System messages end with a line break; with no text at all the answer is just " (code)".
  message = text::Trim(message);
  return message + " (" + std::to_string(code) + ")";
}

}  // namespace

bool TDynamicLibrary::Load(const std::string& utf8Path, std::string& error) {
  Unload();
  HMODULE module = LoadLibraryW(Widen(utf8Path).c_str());
  if (module == nullptr) {
    error = LastErrorText();
    return false;
  }
  FHandle = module;
  return true;
}

NativeProc TDynamicLibrary::Export(const char* name, std::string& error) const {
  if (FHandle == nullptr) {
    error = "Библиотека не загружена";
    return nullptr;
  }
  // Export names are narrow text, so name goes to the loader unchanged.
  FARPROC proc = GetProcAddress(static_cast<HMODULE>(FHandle), name);
  if (proc == nullptr) {
    error = LastErrorText();
    return nullptr;
  }
  return reinterpret_cast<NativeProc>(proc);
}

void TDynamicLibrary::Unload() {
  if (FHandle != nullptr) FreeLibrary(static_cast<HMODULE>(FHandle));
  FHandle = nullptr;
}

bool FileExists(const std::string& utf8Path) {
  // An empty path answers false without asking the file system.
  if (utf8Path.empty()) return false;
  const DWORD attributes = GetFileAttributesW(Widen(utf8Path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void ShowErrorBox(std::string_view text) {
  MessageBoxW(nullptr, Widen(text).c_str(), L"", MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

void ShowInfoBox(std::string_view text) {
  MessageBoxW(nullptr, Widen(text).c_str(), L"", MB_OK | MB_ICONINFORMATION | MB_TASKMODAL);
}

}  // namespace feliks::addins
