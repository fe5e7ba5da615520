/*
 * Helpers for folder texts held as UTF-8; '/' counts as a delimiter on every platform, alongside
 * the platform's own delimiter.
 */
#include "framework/path_util.h"

#include <system_error>

namespace feliks::framework {
namespace {

bool IsDelimiter(char c) {
  return c == kPathDelimiter || c == '/';
}

}  // namespace

std::string IncludeTrailingPathDelimiter(std::string_view folder) {
  std::string result(folder);
  if (!result.empty() && !IsDelimiter(result.back())) result += kPathDelimiter;
  return result;
}

std::filesystem::path PathFromUtf8(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

bool DirectoryExists(std::string_view folder) {
  if (folder.empty()) return false;
  std::error_code error;
  // The error_code overload stops a missing or unreadable path from throwing; such a path reads as
  // false.
  return std::filesystem::is_directory(PathFromUtf8(folder), error);
}

}  // namespace feliks::framework
