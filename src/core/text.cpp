/*
 * Converts UTF-8 to and from code pages 1251 and 866 and UTF-16, and counts, cuts and case-maps
 * text by character. DecodeOne is the one decoder every routine walks text with. It advances pos
 * past one code point, and reads a byte that does not start a valid sequence as code page 1251, so
 * counts, cuts and conversions agree on where characters begin. The code page tables hold only the
 * upper 128 characters, and bytes below 0x80 map to themselves both ways.
 */
#include "core/text.h"

#include <algorithm>
#include <array>

#include "core/codepage_tables.h"

namespace feliks::text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

char32_t DecodeCp1251Byte(unsigned char b) {
  if (b < 0x80) return b;
  return detail::kCp1251High[b - 0x80];
}

// Reverse lookup in a code page's upper half; '?' when the page lacks the character.
char EncodeSingleByte(const std::array<char16_t, 128>& high, char32_t cp) {
  if (cp < 0x80) return static_cast<char>(cp);
  for (std::size_t i = 0; i < high.size(); ++i) {
    // If a table slot holds U+FFFD, a decoded replacement character still becomes '?' rather than
    // that byte.
    if (high[i] == cp && cp != kReplacement) return static_cast<char>(0x80 + i);
  }
  return '?';
}

std::string EncodeTo(const std::array<char16_t, 128>& high, std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    out.push_back(EncodeSingleByte(high, DecodeOne(utf8, pos)));
  }
  return out;
}

std::string DecodeFrom(const std::array<char16_t, 128>& high, std::string_view bytes) {
  std::string out;
  // Cyrillic letters take two UTF-8 bytes each, hence the doubled reservation.
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    AppendUtf8(out, b < 0x80 ? char32_t{b} : char32_t{high[b - 0x80]});
  }
  return out;
}

// Only basic Latin and U+0400..U+045F are mapped; e.g. 'я' U+044F minus 0x20 gives 'Я' U+042F, and
// 'ё' U+0451 minus 0x50 gives 'Ё' U+0401.
char32_t UpperOf(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;  // а..я
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;  // ѐ..џ (ё included)
  return c;
}

char32_t LowerOf(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  return c;
}

template <class Map>
std::string MapChars(std::string_view utf8, Map map) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) AppendUtf8(out, map(DecodeOne(utf8, pos)));
  return out;
}

// Byte offset of the character with index `chars` (or the end).
std::size_t OffsetOfChar(std::string_view utf8, std::size_t chars) {
  // An index past the text stops at utf8.size(), which is how Mid clamps its start and count.
  std::size_t pos = 0;
  while (chars > 0 && pos < utf8.size()) {
    DecodeOne(utf8, pos);
    --chars;
  }
  return pos;
}

}  // namespace

// Precondition: pos < s.size(), since s[pos] is read unchecked.
char32_t DecodeOne(std::string_view s, std::size_t& pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  int extra = 0;
  char32_t cp = 0;
  // A lead of 110xxxxx means two bytes, 1110xxxx three and 11110xxx four; stray continuation bytes
  // and 0xF8 and above fall to the code page branch.
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3;
    cp = b0 & 0x07;
  } else {
    // Not a UTF-8 lead byte: take it as a code page 1251 character.
    ++pos;
    return DecodeCp1251Byte(b0);
  }
  // A sequence cut off by the end of the text has its lead byte read alone as 1251.
  if (pos + extra >= s.size()) {
    ++pos;
    return DecodeCp1251Byte(b0);
  }
  for (int i = 1; i <= extra; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    // Only the lead byte is consumed, so the non-continuation byte is decoded afresh on the next
    // call.
    if ((b & 0xC0) != 0x80) {
      ++pos;
      return DecodeCp1251Byte(b0);
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms (e.g. C0 80 gives cp 0, below 0x80), values beyond U+10FFFF and surrogate
  // halves become U+FFFD. Only the lead is consumed, so each leftover continuation byte then
  // decodes as 1251.
  static constexpr char32_t kMinForLength[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kMinForLength[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return kReplacement;
  }
  pos += extra + 1;
  return cp;
}

// Writes the shortest form; e.g. 'Я' U+042F gives 0xC0|0x10 = D0, then 0x80|0x2F = AF.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::size_t Length(std::string_view utf8) {
  std::size_t count = 0;
  // Counts DecodeOne steps, so each invalid byte counts as one character.
  for (std::size_t pos = 0; pos < utf8.size(); ++count) DecodeOne(utf8, pos);
  return count;
}

std::string Mid(std::string_view utf8, std::size_t start, std::size_t count) {
  const std::size_t from = OffsetOfChar(utf8, start);
  const std::string_view rest = utf8.substr(from);
  // Otherwise the count of characters after the start is turned back into a byte length by a
  // second walk.
  if (count == std::string::npos) return std::string(rest);
  return std::string(rest.substr(0, OffsetOfChar(rest, count)));
}

std::string Left(std::string_view utf8, std::size_t count) {
  return Mid(utf8, 0, count);
}

std::string Right(std::string_view utf8, std::size_t count) {
  const std::size_t length = Length(utf8);
  // Walks the text twice, once to count and once in Mid; e.g. Right("абв", 2) takes Mid from index
  // 1, giving "бв".
  return count >= length ? std::string(utf8) : Mid(utf8, length - count);
}

std::string ToUpper(std::string_view utf8) {
  return MapChars(utf8, UpperOf);
}
std::string ToLower(std::string_view utf8) {
  return MapChars(utf8, LowerOf);
}

// Order follows upper-cased code point values, not an alphabet: 'Ё' U+0401 sorts before 'А'
// U+0410. A text that is a prefix of the other sorts first.
int CompareNoCase(std::string_view a, std::string_view b) {
  std::size_t pa = 0;
  std::size_t pb = 0;
  while (pa < a.size() && pb < b.size()) {
    const char32_t ca = UpperOf(DecodeOne(a, pa));
    const char32_t cb = UpperOf(DecodeOne(b, pb));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (pa < a.size()) return 1;
  if (pb < b.size()) return -1;
  return 0;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return CompareNoCase(a, b) == 0;
}

std::string Trim(std::string_view s) {
  // Only ASCII blanks are trimmed, byte by byte; these bytes never occur inside a valid UTF-8
  // multi-byte sequence.
  const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return std::string(s);
}

std::string Utf8ToCp1251(std::string_view utf8) {
  return EncodeTo(detail::kCp1251High, utf8);
}
std::string Cp1251ToUtf8(std::string_view bytes) {
  return DecodeFrom(detail::kCp1251High, bytes);
}
std::string Utf8ToCp866(std::string_view utf8) {
  return EncodeTo(detail::kCp866High, utf8);
}
std::string Cp866ToUtf8(std::string_view bytes) {
  return DecodeFrom(detail::kCp866High, bytes);
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    const char32_t cp = DecodeOne(utf8, pos);
    // Code points above U+FFFF become a surrogate pair; e.g. U+1F600 minus 0x10000 is 0xF600,
    // giving 0xD83D and 0xDE00.
    if (cp >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size() * 2);
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t cp = utf16[i];
    // A high surrogate followed by a low one is joined into one code point, and any unpaired half
    // becomes U+FFFD.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacement;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

}  // namespace feliks::text
