// Folder texts as the host and the debug log use them (UTF-8).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace feliks::framework {

#ifdef _WIN32
inline constexpr char kPathDelimiter = '\\';
#else
inline constexpr char kPathDelimiter = '/';
#endif

// `folder` with a path delimiter at its end; an empty text stays empty (it names no folder).
std::string IncludeTrailingPathDelimiter(std::string_view folder);
// A filesystem path from UTF-8 text (Cyrillic folders work on Windows too).
std::filesystem::path PathFromUtf8(std::string_view utf8);
// Whether `folder` names an existing directory; never throws.
bool DirectoryExists(std::string_view folder);

}  // namespace feliks::framework
