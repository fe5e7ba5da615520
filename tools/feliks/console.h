// The program's console in UTF-8 on every platform: arguments as UTF-8 strings and output
// written as UTF-8 (console_posix.cpp / console_win32.cpp).
#pragma once

#include <string>
#include <vector>

namespace feliks::host {

// The command-line arguments after the program name, in UTF-8. On Windows they are taken from
// the wide command line, so Cyrillic JSON arguments survive whatever the ANSI code page is.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// Makes the console show the UTF-8 the program writes.
void UseUtf8Console();

}  // namespace feliks::host
