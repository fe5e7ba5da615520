/*
 * Writes and reads the small text record of one unsettled register operation, and builds its file
 * name from the register's serial number. FormatUnsettledRecord builds four body lines and seals
 * them with a 64-bit digest line. ParseUnsettledRecord checks that digest over the same bytes
 * before it splits any line, so a record it accepts has the shape Format writes. The local helpers
 * supply the hashing, fixed-width hex, strict number parsing, word splitting and the clock stamp
 * that both sides share.
 */
#include "fiscal/unsettled_record.h"

#include <charconv>
#include <vector>

#include "core/ole_date.h"

namespace feliks::fiscal {
namespace {

constexpr std::string_view kFirstLine = "FeliksRMK unsettled 1";
// A record is a few short lines: anything longer is not one.
constexpr std::size_t kMaxRecordSize = 1024;

// Each byte is XORed into the hash, then the hash is multiplied with 64-bit wrap-around, so
// changing any single byte of the body changes the result.
std::uint64_t Fnv1a(std::string_view bytes) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (const char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  return h;
}

// Always gives 16 lowercase digits, zero-padded: 255 gives 00000000000000ff, which Number with
// base 16 reads back.
std::string Hex(std::uint64_t value) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text(16, '0');
  for (int i = 15; i >= 0; --i, value >>= 4)
    text[static_cast<std::size_t>(i)] = kDigits[value & 15];
  return text;
}

// Succeeds only when the whole text is one number that fits T. Both 12x and an empty word fail, so
// no trailing character slips through.
template <class T>
bool Number(std::string_view text, T& value, int base = 10) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return error == std::errc() && end == text.data() + text.size();
}

// Splits at each single space: "a  b" gives a, an empty word, then b. An empty line gives no
// words.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    const std::size_t space = line.find(' ', i);
    const std::size_t end = space == std::string_view::npos ? line.size() : space;
    words.push_back(line.substr(i, end - i));
    i = end + 1;
  }
  return words;
}

// Allows only 1 to 32 ASCII letters and digits, so the serial can never add a path delimiter or a
// dot to the file name.
bool SerialNamesFile(std::string_view serial) {
  if (serial.empty() || serial.size() > 32) return false;
  for (const char c : serial) {
    const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!plain) return false;
  }
  return true;
}

// Left-pads with zeros up to width and never truncates, so Digits(7, 2) is 07.
std::string Digits(int value, int width) {
  std::string text = std::to_string(value);
  return std::string(text.size() < static_cast<std::size_t>(width) ? width - text.size() : 0, '0') +
         text;
}

// YYYYMMDDhhmmss: the register's clock keeps whole seconds.
std::string FormatStamp(OleDate date) {
  const DateTimeParts p = SplitOleDate(date);
  return Digits(p.year, 4) + Digits(p.month, 2) + Digits(p.day, 2) + Digits(p.hour, 2) +
         Digits(p.minute, 2) + Digits(p.second, 2);
}

// Cuts the 14 characters at widths 4, 2, 2, 2, 2 and 2: 20261201103000 gives 2026-12-01 10:30:00,
// with milliseconds set to zero.
std::optional<OleDate> ParseStamp(std::string_view text) {
  if (text.size() != 14) return std::nullopt;
  int field[6] = {};
  const int widths[6] = {4, 2, 2, 2, 2, 2};
  std::size_t at = 0;
  for (int i = 0; i < 6; ++i) {
    if (!Number(text.substr(at, static_cast<std::size_t>(widths[i])), field[i]))
      return std::nullopt;
    at += static_cast<std::size_t>(widths[i]);
  }
  return MakeOleDate(DateTimeParts{field[0], field[1], field[2], field[3], field[4], field[5], 0});
}

}  // namespace

std::string UnsettledRecordFile(const std::string& folder, std::string_view serial) {
  if (folder.empty() || !SerialNamesFile(serial)) return {};
  return folder + "FeliksRMK_Unsettled_" + std::string(serial) + ".txt";
}

std::string FormatUnsettledRecord(const UnsettledRecord& r) {
  std::string body = std::string(kFirstLine) + "\n";
  body += "serial " + r.serial + "\n";
  body += "written " + std::to_string(r.written) + "\n";
  if (r.kind == UnsettledRecord::Kind::kReceipt) {
    body += "receipt " + std::to_string(r.numberBefore) + " " + Hex(r.digest) +
            (r.began ? " " + FormatStamp(*r.began) : std::string()) + "\n";
  } else {
    body += "cash " + std::to_string(r.drawerAfter.scaled) + " " + std::to_string(r.amount.scaled) +
            "\n";
  }
  // The digest covers every byte before this line, including each body line's newline.
  return body + "check " + Hex(Fnv1a(body)) + "\n";
}

std::optional<UnsettledRecord> ParseUnsettledRecord(std::string_view text) {
  // The check line ends with a newline, so text without a final newline cannot be whole.
  if (text.size() > kMaxRecordSize || text.empty() || text.back() != '\n') return std::nullopt;
  // Takes the last check line. Its digest is compared before any line is parsed, so damaged or
  // truncated text is rejected as a whole.
  const std::size_t checkAt = text.rfind("check ");
  if (checkAt == std::string_view::npos) return std::nullopt;
  const std::string_view body = text.substr(0, checkAt);
  std::uint64_t check = 0;
  // The hex runs from just after the six-character prefix up to the final newline, which it leaves
  // out.
  if (!Number(text.substr(checkAt + 6, text.size() - checkAt - 7), check, 16) ||
      check != Fnv1a(body)) {
    return std::nullopt;
  }
  std::vector<std::string_view> lines;
  for (std::size_t i = 0; i < body.size();) {
    const std::size_t end = body.find('\n', i);
    // Every body line must end in a newline. Together with the four-line count, this fixes the
    // shape Format writes.
    if (end == std::string_view::npos) return std::nullopt;
    lines.push_back(body.substr(i, end - i));
    i = end + 1;
  }
  if (lines.size() != 4 || lines[0] != kFirstLine) return std::nullopt;
  UnsettledRecord r;
  const auto serial = Words(lines[1]);
  const auto written = Words(lines[2]);
  const auto what = Words(lines[3]);
  if (serial.size() != 2 || serial[0] != "serial" || !SerialNamesFile(serial[1]))
    return std::nullopt;
  r.serial = std::string(serial[1]);
  if (written.size() != 2 || written[0] != "written" || !Number(written[1], r.written))
    return std::nullopt;
  if (what.size() < 3) return std::nullopt;
  // A receipt line has three or four words. The fourth, the clock stamp, may be missing from an
  // older driver's record.
  if (what[0] == "receipt" && what.size() <= 4) {
    r.kind = UnsettledRecord::Kind::kReceipt;
    if (!Number(what[1], r.numberBefore) || !Number(what[2], r.digest, 16)) return std::nullopt;
    // The assignment both stores the parsed stamp and tests whether parsing succeeded.
    if (what.size() == 4 && !(r.began = ParseStamp(what[3]))) return std::nullopt;
  } else if (what[0] == "cash" && what.size() == 3) {
    r.kind = UnsettledRecord::Kind::kCash;
    if (!Number(what[1], r.drawerAfter.scaled) || !Number(what[2], r.amount.scaled))
      return std::nullopt;
  } else {
    return std::nullopt;
  }
  return r;
}

}  // namespace feliks::fiscal
