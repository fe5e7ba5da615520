/*
 * Turns one line of control text into changes to a RegisterModel or a LinkFaults set, and prints
 * both back as summaries. ApplyControl splits the line into words and dispatches on the first one:
 * "fault" and "pace" change the LinkFaults, and "fault clear" and "fault error" also change the
 * model's injected errors. "state" writes RegisterState fields directly or goes through model
 * calls such as WriteField, SetModel, SetNow and SetReportPolls. ApplyProfile runs the "profile
 * state ..." lines of a report through ApplyControl in order. Number is the common parser, and
 * each handler range-checks its result before anything is stored.
 */
#include "control.h"

#include <charconv>
#include <cstdio>
#include <sstream>
#include <vector>

#include "civil_time.h"

namespace feliks::emu {
namespace {

// Splits on runs of whitespace, so a blank line gives no words, and ApplyControl reports that as
// "empty command".
std::vector<std::string> Words(std::string_view line) {
  std::istringstream in{std::string(line)};
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Decimal, or hexadecimal with 0x.
std::optional<long long> Number(const std::string& s) {
  int base = 10;
  std::string_view digits = s;
  // The size check means a bare "0x" stays base 10 and then fails on the 'x'; "0x1F" parses in
  // base 16 to 31.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits.remove_prefix(2);
  }
  long long value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  // The whole text must be consumed, so "12a" and an empty string both fail. from_chars accepts a
  // leading minus, so callers reject negatives through their own range checks.
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// Rubles with up to two decimals ("1500", "12.5", "0.05") as kopecks.
std::optional<Kopecks> Money(const std::string& s) {
  // Either '.' or ',' may separate rubles from kopecks. For "12.5", rubles is 12 and the cents "5"
  // are padded to "50", giving 1250; "0.05" gives 5, and "12." fails on empty cents.
  const auto dot = s.find_first_of(".,");
  const auto rubles = Number(s.substr(0, dot));
  if (!rubles || *rubles < 0) return std::nullopt;
  Kopecks kopecks = 0;
  if (dot != std::string::npos) {
    std::string cents = s.substr(dot + 1);
    if (cents.empty() || cents.size() > 2) return std::nullopt;
    if (cents.size() == 1) cents += '0';
    const auto c = Number(cents);
    if (!c || *c < 0) return std::nullopt;
    kopecks = *c;
  }
  return *rubles * 100 + kopecks;
}

bool AllDigits(const std::string& s, std::size_t length) {
  return s.size() == length && s.find_first_not_of("0123456789") == std::string::npos;
}

ControlReply Bad(std::string why) {
  return {false, std::move(why)};
}
ControlReply Ok() {
  return {true, "ok"};
}

// The count argument at `index`, `fallback` when absent.
std::optional<int> CountAt(const std::vector<std::string>& w, std::size_t index, int fallback) {
  // An absent argument returns the fallback unchecked; a present one must be a number from 0 to
  // 1000000.
  if (w.size() <= index) return fallback;
  const auto n = Number(w[index]);
  if (!n || *n < 0 || *n > 1000000) return std::nullopt;
  return static_cast<int>(*n);
}

ControlReply ApplyFault(const std::vector<std::string>& w, RegisterModel& model, LinkFaults& f) {
  if (w.size() < 2) return Bad("fault what?");
  const std::string& what = w[1];
  // Clearing resets silence, every counter and wrongAckByte to their defaults, but keeps the
  // pacing rate, which only "pace" sets.
  if (what == "clear") {
    const int baud = f.baud;
    f = LinkFaults{};
    f.baud = baud;
    model.ClearInjectedErrors();
    return Ok();
  }
  if (what == "silence") {
    // A bare "fault silence" means on.
    f.silent = w.size() < 3 || w[2] == "on";
    if (w.size() >= 3 && w[2] != "on" && w[2] != "off") return Bad("fault silence [on|off]");
    return Ok();
  }
  if (what == "error") {
    if (w.size() < 4) return Bad("fault error CODE ERROR [TIMES]");
    const auto code = Number(w[2]);
    const auto error = Number(w[3]);
    const auto times = CountAt(w, 4, 1);
    // TIMES defaults to 1. The code must fit a byte, and the error must be 1..255.
    if (!code || !error || !times || *code < 0 || *code > 255 || *error < 1 || *error > 255)
      return Bad("fault error CODE ERROR [TIMES]: bytes 0..255, error not 0");
    model.InjectError(static_cast<std::uint8_t>(*code), static_cast<std::uint8_t>(*error), *times);
    return Ok();
  }
  // Maps each fault word to its counter in LinkFaults; each takes an optional COUNT that defaults
  // to fallback.
  struct CountedFault {
    std::string_view name;
    int LinkFaults::*counter;
    int fallback;
  };
  static const CountedFault kCounted[] = {
      {"refuse-enq", &LinkFaults::refuseEnqs, 1}, {"wrong-ack", &LinkFaults::wrongAcks, 1},
      {"bad-check", &LinkFaults::badChecks, 1},   {"no-eot", &LinkFaults::noEots, 1},
      {"no-answer", &LinkFaults::noAnswers, 1},
  };
  for (const CountedFault& c : kCounted) {
    if (what != c.name) continue;
    const auto n = CountAt(w, 2, c.fallback);
    if (!n) return Bad("fault " + what + " [COUNT]");
    // Only wrong-ack takes a further word, the byte sent in place of ACK. 0x06, the ASCII ACK
    // itself, is refused. The byte is stored even when COUNT is 0.
    if (what == "wrong-ack" && w.size() >= 4) {
      const auto b = Number(w[3]);
      if (!b || *b < 0 || *b > 255 || *b == 0x06) return Bad("fault wrong-ack [COUNT] [BYTE]");
      f.wrongAckByte = static_cast<std::uint8_t>(*b);
    }
    // COUNT replaces the counter rather than adding to it, so "fault no-eot 3" given twice leaves
    // 3.
    f.*c.counter = *n;
    return Ok();
  }
  return Bad("unknown fault: " + what);
}

// "on"/"off"-like switches of the state.
struct Switch {
  std::string_view name;
  std::string_view onWord;
  std::string_view offWord;
  bool RegisterState::*flag;
};
// Each entry names the word that sets the flag true and the word that clears it; "state drawer
// open" sets drawerOpen.
const Switch kSwitches[] = {
    {"paper", "out", "in", &RegisterState::paperOut},
    {"cover", "open", "closed", &RegisterState::coverOpen},
    {"drawer", "open", "closed", &RegisterState::drawerOpen},
    {"printer", "offline", "online", &RegisterState::printerOffline},
    {"mechanism", "fault", "ok", &RegisterState::mechanismFault},
};

// "state cell TABLE ROW FIELD HEX...": a table cell's bytes as the register answers them (a text
// in code page 866, padding 0x00 bytes included), written after the register's own checks.
ControlReply ApplyCell(const std::vector<std::string>& w, RegisterModel& model) {
  constexpr std::string_view kUsage = "state cell TABLE ROW FIELD HEX-BYTES";
  if (w.size() < 6) return Bad(std::string(kUsage));
  const auto table = Number(w[2]);
  const auto row = Number(w[3]);
  const auto field = Number(w[4]);
  if (!table || !row || !field || *table < 0 || *table > 255 || *row < 0 || *row > 0xFFFF ||
      *field < 0 || *field > 255)
    return Bad(std::string(kUsage));
  // WriteField returns a nonzero register error code when it refuses the bytes, and the reply
  // quotes that code.
  Bytes bytes;
  for (std::size_t i = 5; i < w.size(); ++i) {
    // Prefixing "0x" makes Number read the word as hex; the size check demands exactly two
    // characters per byte, so "4A" gives 74.
    const auto b = Number("0x" + w[i]);
    if (w[i].size() != 2 || !b) return Bad(std::string(kUsage) + ": two hex digits a byte");
    bytes.push_back(static_cast<std::uint8_t>(*b));
  }
  // A text cell read back carries its padding; the register stores the text up to the first 0.
  if (const std::uint8_t e = model.WriteField(static_cast<int>(*table), static_cast<int>(*row),
                                              static_cast<int>(*field), bytes))
    return Bad("the register refuses the cell: error " + std::to_string(e));
  return Ok();
}

ControlReply ApplyState(const std::vector<std::string>& w, RegisterModel& model) {
  // Every state command needs WHAT and VALUE; "cell", "operator-password" and "version" check
  // their further words themselves.
  if (w.size() < 3) return Bad("state WHAT VALUE");
  RegisterState& s = model.State();
  const std::string& what = w[1];
  const std::string& value = w[2];
  // The switch table is tried first, so its names take precedence over the named cases below.
  for (const Switch& sw : kSwitches) {
    if (what != sw.name) continue;
    if (value != sw.onWord && value != sw.offWord)
      return Bad("state " + what + " " + std::string(sw.onWord) + "|" + std::string(sw.offWord));
    s.*sw.flag = value == sw.onWord;
    return Ok();
  }
  if (what == "shift") {
    if (value == "open") {
      // Reopening an open shift keeps its original opening time.
      if (!s.shiftOpen) {
        s.shiftOpen = true;
        s.shiftOpenedAt = model.Now();
      }
    } else if (value == "closed" || value == "close") {
      // A nonzero receipt type means a receipt is open. The closed-shift count grows only when a
      // shift was actually open, but the totals are reset either way.
      if (s.receipt.type != 0) return Bad("a receipt is open");
      if (s.shiftOpen) ++s.lastClosedShift;
      s.shiftOpen = false;
      s.shift = ShiftTotals{};
    } else {
      return Bad("state shift open|closed");
    }
    return Ok();
  }
  if (what == "shift-age") {
    const auto hours = Number(value);
    if (!hours || *hours < 0 || *hours > 24 * 365) return Bad("state shift-age HOURS");
    // Opens the shift backdated by the given hours, so "state shift-age 25" leaves it opened 25
    // hours before the model's Now(). The limit is 24 * 365 = 8760 hours.
    s.shiftOpen = true;
    s.shiftOpenedAt = model.Now() - std::chrono::hours(*hours);
    return Ok();
  }
  if (what == "cash") {
    const auto kopecks = Money(value);
    if (!kopecks || *kopecks > MaxBcd(7)) return Bad("state cash RUBLES[.KOPECKS]");
    s.cashInDrawer = *kopecks;
    return Ok();
  }
  if (what == "model") {
    const auto kind = ParseModel(value);
    if (!kind) return Bad("state model rmk|80k");
    model.SetModel(*kind);
    return Ok();
  }
  if (what == "connect-password") {
    if (!AllDigits(value, 4)) return Bad("state connect-password DDDD");
    // AllDigits guarantees stoll cannot throw here; the four digits become two BCD bytes.
    const Bytes bcd = EncodeBcd(std::stoll(value), 2);
    s.connectPassword = {bcd[0], bcd[1]};
    return Ok();
  }
  if (what == "operator-password") {
    const auto number = Number(value);
    if (w.size() < 4 || !number || !AllDigits(w[3], 8))
      return Bad("state operator-password N DDDDDDDD");
    const Bytes bcd = EncodeBcd(std::stoll(w[3]), 4);
    // The password goes through WriteField into table 3, row N, field 1, so the register's own
    // checks apply; any refusal is reported as a missing operator.
    if (model.WriteField(3, static_cast<int>(*number), 1, bcd) != 0) return Bad("no such operator");
    return Ok();
  }
  if (what == "serial") {
    if (!AllDigits(value, 8)) return Bad("state serial DDDDDDDD");
    s.serialNumber = value;
    return Ok();
  }
  if (what == "header-lines" || what == "footer-lines") {
    const auto n = Number(value);
    if (!n || *n < 0 || *n > kHeaderFooterLines) return Bad("state " + what + " 0..10");
    (what == "header-lines" ? s.headerLines : s.footerLines) = static_cast<int>(*n);
    return Ok();
  }
  if (what == "version") {
    const auto major = Number(value);
    // MINOR is required. LANGUAGE defaults to 0, and CountAt already bounds it to 0..1000000
    // before the 0xFF check.
    const auto minor = w.size() > 3 ? Number(w[3]) : std::nullopt;
    const auto language = CountAt(w, 4, 0);
    if (!major || !minor || !language || *major < 0 || *major > 0xFFFF || *minor < 0 ||
        *minor > 0xFFFF || *language > 0xFF)
      return Bad("state version MAJOR MINOR [LANGUAGE]");
    s.majorVersion = static_cast<std::uint16_t>(*major);
    s.minorVersion = static_cast<std::uint16_t>(*minor);
    s.language = static_cast<std::uint8_t>(*language);
    return Ok();
  }
  if (what == "fiscal") {
    if (value != "yes" && value != "no") return Bad("state fiscal yes|no");
    s.fiscal = value == "yes";
    return Ok();
  }
  if (what == "line-length") {
    const auto n = Number(value);
    if (!n || *n < 0 || *n > 99) return Bad("state line-length 0..99 (0: the model's)");
    s.lineLengthCell = static_cast<int>(*n);
    return Ok();
  }
  if (what == "cell") return ApplyCell(w, model);
  if (what == "report-polls") {
    const auto n = Number(value);
    if (!n || *n < 0 || *n > 100) return Bad("state report-polls 0..100");
    model.SetReportPolls(static_cast<int>(*n));
    return Ok();
  }
  if (what == "clock") {
    CivilTime c;
    // A missing time defaults to midnight. sscanf must fill all six fields, and FromCivil then
    // returns nothing for a combination it rejects.
    const std::string joined = value + " " + (w.size() > 3 ? w[3] : "00:00:00");
    if (std::sscanf(joined.c_str(), "%d-%d-%d %d:%d:%d", &c.year, &c.month, &c.day, &c.hour,
                    &c.minute, &c.second) != 6)
      return Bad("state clock YYYY-MM-DD HH:MM:SS");
    const auto when = FromCivil(c);
    if (!when) return Bad("no such date or time");
    model.SetNow(*when);
    return Ok();
  }
  return Bad("unknown state: " + what);
}

}  // namespace

ControlReply ApplyControl(std::string_view line, RegisterModel& model, LinkFaults& faults) {
  const std::vector<std::string> w = Words(line);
  if (w.empty()) return Bad("empty command");
  if (w[0] == "fault") return ApplyFault(w, model, faults);
  if (w[0] == "state") return ApplyState(w, model);
  if (w[0] == "pace") {
    // Exactly one argument is allowed, and 0 turns pacing off.
    const auto baud = w.size() == 2 ? Number(w[1]) : std::nullopt;
    if (!baud || *baud < 0 || *baud > 4000000) return Bad("pace BAUD (0: off)");
    faults.baud = static_cast<int>(*baud);
    return Ok();
  }
  return Bad("unknown command: " + w[0]);
}

ControlReply ApplyProfile(std::string_view text, RegisterModel& model) {
  // Only "state" lines reach ApplyControl here, so these faults are never touched and are thrown
  // away.
  LinkFaults unused;
  // Every line is counted, skipped ones included, so an error names the line's position in the
  // whole report.
  std::size_t number = 0;
  int applied = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a trailing newline is still processed, and the loop ends when nothing is
    // left.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    ++number;
    // Drops the carriage return of CRLF line ends so that values compare cleanly.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.starts_with(kProfilePrefix)) continue;
    line.remove_prefix(kProfilePrefix.size());
    // A profile describes the register, not the line: only state lines.
    const ControlReply reply = line.starts_with("state ")
                                   ? ApplyControl(line, model, unused)
                                   : Bad("only state lines belong in a profile");
    if (!reply.ok) return Bad("line " + std::to_string(number) + ": " + reply.text);
    ++applied;
  }
  // Text without a single profile line counts as a failure even though no line was bad.
  if (applied == 0) return Bad("no profile lines (lines beginning \"profile state\")");
  return {true, std::to_string(applied) + " profile lines applied"};
}

std::string DescribeState(const RegisterModel& model) {
  const RegisterState& s = model.State();
  // A receipt type above 2 indexes "none" rather than reading past the array.
  static const char* const kReceipt[] = {"none", "sale", "return"};
  std::ostringstream out;
  out << "model " << model.Model().alias << ", mode " << int(s.mode) << "." << int(s.submode)
      << ", shift " << (s.shiftOpen ? "open" : "closed") << " (closed shifts " << s.lastClosedShift
      << "), receipt " << kReceipt[s.receipt.type > 2 ? 0 : s.receipt.type];
  if (s.receipt.type != 0) out << " " << FormatMoney(s.receipt.total);
  out << ", next receipt " << s.nextReceiptNumber << ", cash " << FormatMoney(s.cashInDrawer);
  if (s.paperOut) out << ", paper out";
  return out.str();
}

std::string DescribeFaults(const LinkFaults& f) {
  std::ostringstream out;
  const char* sep = "";
  auto add = [&](const char* name, int value) {
    // Counters at zero or below are omitted. Silence has no count, so it is written alone before
    // the counters.
    if (value <= 0) return;
    out << sep << name << ' ' << value;
    sep = ", ";
  };
  if (f.silent) {
    out << "silence";
    sep = ", ";
  }
  add("refuse-enq", f.refuseEnqs);
  add("wrong-ack", f.wrongAcks);
  add("bad-check", f.badChecks);
  add("no-eot", f.noEots);
  add("no-answer", f.noAnswers);
  add("pace", f.baud);
  // sep becomes non-empty only once something has been written, so an empty summary reads "none".
  return *sep ? out.str() : "none";
}

}  // namespace feliks::emu
