/*
 * Takes the arguments from the wide command line, converting each from UTF-16 to UTF-8, and
 * switches the console's output code page to UTF-8.
 */
#include <windows.h>
// shellapi.h needs the types of windows.h first.
#include <shellapi.h>

#include <memory>

#include "core/text.h"
#include "feliks/console.h"

namespace feliks::host {

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv + 1, argv + argc);
  const std::unique_ptr<LPWSTR, decltype(&::LocalFree)> guard(wide, &::LocalFree);
  std::vector<std::string> args;
  // Starts at 1 to skip the program name, as the POSIX version does.
  for (int i = 1; i < count; ++i) {
    args.push_back(text::Utf16ToUtf8(reinterpret_cast<const char16_t*>(wide[i])));
  }
  return args;
}

void UseUtf8Console() {
  ::SetConsoleOutputCP(CP_UTF8);
}

}  // namespace feliks::host
