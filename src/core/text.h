// Text helpers. Inside the program every text is UTF-8 in a std::string; the register speaks
// code page 866, the Windows ANSI side (debug log, short strings) code page 1251, and the COM
// binding UTF-16. Every width, cut and count here is in characters (code points), never bytes:
// a Cyrillic line of 24 characters is 24 characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace feliks::text {

// Number of characters (code points) in UTF-8 text. Invalid bytes count one each.
std::size_t Length(std::string_view utf8);
// Characters [start, start + count) of UTF-8 text (0-based, clamped to the text).
std::string Mid(std::string_view utf8, std::size_t start, std::size_t count = std::string::npos);
std::string Left(std::string_view utf8, std::size_t count);
std::string Right(std::string_view utf8, std::size_t count);
// `count` copies of the character `c` (ASCII).
inline std::string Repeat(char c, std::size_t count) {
  return std::string(count, c);
}

// Upper / lower case of Latin and Cyrillic letters (Ё/ё included); other characters unchanged.
std::string ToUpper(std::string_view utf8);
std::string ToLower(std::string_view utf8);
// Case-insensitive equality and ordering over Latin and Cyrillic letters.
bool EqualsNoCase(std::string_view a, std::string_view b);
int CompareNoCase(std::string_view a, std::string_view b);
std::string Trim(std::string_view utf8);

// Code pages. Characters the target page lacks become '?'. Bytes that are not valid UTF-8 are
// taken as code page 1251 (so a stray ANSI text still converts sensibly).
std::string Utf8ToCp1251(std::string_view utf8);
std::string Cp1251ToUtf8(std::string_view cp1251);
std::string Utf8ToCp866(std::string_view utf8);
std::string Cp866ToUtf8(std::string_view cp866);

// UTF-16 for the COM binding (BSTR) and Win32 wide calls.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// Decodes one code point at `pos` and advances `pos`; invalid bytes yield U+FFFD.
char32_t DecodeOne(std::string_view utf8, std::size_t& pos);
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace feliks::text
