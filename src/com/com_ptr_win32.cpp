/*
 * Converts between UTF-8 and the UTF-16 that Win32 and COM calls take, and turns an HRESULT into
 * text. Widen and Narrow go through the core text converters. StatusText asks the system for its
 * message and appends HexCode's code, so a status the system has no message for still yields a
 * text.
 */
#include <windows.h>

#include "com/com_ptr_win32.h"

#include <cstdio>

#include "core/text.h"

namespace feliks::win32 {

std::wstring Widen(std::string_view utf8) {
  const std::u16string wide = text::Utf8ToUtf16(utf8);
  // wchar_t is 16 bits on Windows, so each UTF-16 unit copies across one for one.
  return std::wstring(wide.begin(), wide.end());
}

std::string Narrow(std::wstring_view wide) {
  return text::Utf16ToUtf8(std::u16string(wide.begin(), wide.end()));
}

std::string Narrow(BSTR b) {
  // A null BSTR stands for the empty string in automation, so it narrows to an empty text.
  if (b == nullptr) return {};
  return Narrow(std::wstring_view(b, SysStringLen(b)));
}

std::string HexCode(HRESULT status) {
  char buffer[16];
  // The status is printed as unsigned, so a failure code gives eight hex digits rather than a
  // negative number; the ten characters fit the buffer.
  std::snprintf(buffer, sizeof buffer, "0x%08lX", static_cast<unsigned long>(status));
  return buffer;
}

std::string StatusText(HRESULT status) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(status), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string message;
  if (length != 0 && buffer != nullptr) {
    try {
      message = text::Trim(Narrow(std::wstring_view(buffer, length)));
    } catch (...) {
      message.clear();  // a message that does not convert: the code alone
    }
    // The system allocated the buffer, so it is freed here whether or not the conversion
    // succeeded.
    LocalFree(buffer);
  }
  const std::string code = HexCode(status);
  return message.empty() ? code : message + " (" + code + ")";
}

}  // namespace feliks::win32
