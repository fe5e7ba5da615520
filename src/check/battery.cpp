/*
 * Runs a fixed sequence of questions against a cash register through the TFeliksRMK driver and
 * records each one as an Item: result code, raw answer in hex, readable value, key, and any
 * problems found in the bytes. Run asks for identification and state first. Only when no receipt
 * is left open does it read the programming-mode tables and, optionally, print. It then asks for
 * the counters and the last document. Ask is the single gate: once one question gets no answer,
 * every later one is recorded as not asked. The run also gathers notices for the operator and
 * profile lines describing the register's settings.
 */
#include "check/battery.h"

#include <cmath>
#include <cstdio>
#include <functional>

#include "core/ole_date.h"
#include "core/result_codes.h"
#include "core/text.h"
#include "device/bcd.h"
#include "fiscal/settings_windows.h"

namespace feliks::check {
namespace {

using device::TFeliksRMK;
namespace settings = fiscal::settings;

// Register errors the battery reads as answers rather than failures.
const int kWrongPassword = device::DeviceErrorToResult(140);
const int kNoSuchRow = device::DeviceErrorToResult(146);

constexpr std::uint8_t kLineWidthField = 55;
constexpr std::uint8_t kProgrammingMode = 4;
constexpr std::uint8_t kXReportMode = 2;
// Bytes of the state record the driver decodes; any beyond these are reported as extra.
constexpr std::size_t kStateRecordSize = 30;
// Register flags the driver decodes: shift open, drawer open, cover open.
constexpr std::uint8_t kDecodedFlags = 0x26;
constexpr std::uint8_t kFiscalFlag = 0x01;

// Packed decimal: each nibble must be 0 to 9, so 0x59 passes and 0x5A fails. An empty text passes.
bool ValidBcd(std::string_view bytes) {
  for (const char c : bytes) {
    const auto b = static_cast<std::uint8_t>(c);
    if ((b >> 4) > 9 || (b & 0x0F) > 9) return false;
  }
  return true;
}

// A start past the end gives an empty text instead of throwing, and substr cuts a count that runs
// beyond the end.
std::string Slice(std::string_view bytes, std::size_t from, std::size_t count = std::string::npos) {
  return from >= bytes.size() ? std::string() : std::string(bytes.substr(from, count));
}

std::string Shape(std::string_view answer) {
  return "answer of " + std::to_string(answer.size()) + " bytes";
}

std::string DateText(OleDate date) {
  const DateTimeParts p = SplitOleDate(date);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour,
                p.minute, p.second);
  return text;
}

// How far a register's clock stands from this computer's.
std::string OffsetText(OleDate date) {
  // The day difference becomes whole seconds: a register clock 0.001 days ahead gives "86 s ahead
  // of".
  const long long seconds = std::llround((date.days - LocalNow().days) * 86400.0);
  if (seconds == 0) return "the same as this computer's clock";
  return std::to_string(seconds > 0 ? seconds : -seconds) + " s " +
         (seconds > 0 ? "ahead of" : "behind") + " this computer's clock";
}

// Hundredths become a decimal text: 12345 gives "123.45".
std::string Money(std::int64_t hundredths) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%02lld", static_cast<long long>(hundredths / 100),
                static_cast<long long>(hundredths % 100));
  return text;
}

std::string Quoted(std::string_view text) {
  return "\"" + text::Trim(text) + "\"";
}

// A profile line that writes a table cell as the register answered it (an empty text as the
// single 0x00 that clears a cell).
std::string CellLine(int table, int row, int field, std::string_view value) {
  return "state cell " + std::to_string(table) + " " + std::to_string(row) + " " +
         std::to_string(field) + " " + (value.empty() ? "00" : device::ToHex(value));
}

// The text of a text cell up to its first 0x00: what the register stores.
std::string_view StoredText(std::string_view value) {
  // A value with no 0x00 is kept whole.
  return value.substr(0, value.find('\0'));
}

// Holds the driver, the options and the run being built. The state record read by ReadState is
// kept for the receipt fields and for SettleReceipt.
class Battery {
 public:
  Battery(TFeliksRMK& dev, const BatteryOptions& options) : dev_(dev), options_(options) {}

  // The counters and last document are asked even when the tables were skipped; once the register
  // has stopped answering, Ask records them as not asked.
  BatteryRun Run() {
    Identify();
    ReadState();
    if (SettleReceipt()) {
      Tables();
      if (options_.print) Print();
    }
    Counters();
    LastDocument();
    run_.model = model_;
    return std::move(run_);
  }

 private:
  // Runs `ask` unless the register has stopped answering; appends the item of its answer.
  Item& Ask(std::string name, const std::function<int()>& ask) {
    Item item;
    item.name = std::move(name);
    if (run_.stopped) {
      item.code = rc::kNoAnswer;
      item.value = "not asked: the register had stopped answering";
    } else {
      // raw is taken from the driver's last answer after ask returns, so an ask that sends two
      // commands records only the second answer.
      item.code = ask();
      item.raw = device::ToHex(dev_.Response());
      if (item.code != 0) item.value = ResultText(item.code);
      // Only no-answer stops the run; any other error code is recorded and the next question is
      // asked.
      if (item.code == rc::kNoAnswer) {
        run_.stopped = true;
        run_.notices.push_back("The register stopped answering at " + item.name + " (" +
                               ResultText(item.code) +
                               "): nothing after it was asked. Check the cable and the "
                               "register's power, then run the check again.");
      }
    }
    run_.items.push_back(std::move(item));
    return run_.items.back();
  }
  // An item read from the answer of the item before it.
  Item& Derived(std::string name, std::string value, std::string key) {
    // A derived item carries no raw bytes of its own: it is read from an answer already recorded.
    Item item;
    item.name = std::move(name);
    item.value = std::move(value);
    item.key = std::move(key);
    run_.items.push_back(std::move(item));
    return run_.items.back();
  }

  void Identify();
  void ReadState();
  void ReadStateFields(const std::string& record);
  bool SettleReceipt();
  void Tables();
  void Options();
  void HeaderFooter();
  void Operators();
  void Departments();
  void Counters();
  void LastDocument();
  void Print();

  TFeliksRMK& dev_;
  BatteryOptions options_;
  BatteryRun run_;
  device::TDeviceModel model_ = device::devUnknown;
  device::TECRState state_;
  bool stateRead_ = false;
};

void Battery::Identify() {
  std::uint16_t major = 0, minor = 0;
  std::uint8_t language = 0;
  std::string name;
  // The model name decides both the driver's model and the profile line; an unknown name adds a
  // problem but no model line.
  Item& type = Ask("identify.model", [&] { return dev_.GetDevType(major, minor, language, name); });
  if (type.code == 0) {
    model_ = device::ModelFromName(name);
    type.value = "\"" + name + "\"";
    type.key = name;
    if (model_ == device::devUnknown) {
      type.problems.push_back(
          "the driver does not know this model name: it works with it as an unknown model "
          "(24 characters a line, no cutter)");
    } else {
      // Every known model other than the 80K is written as rmk.
      run_.profile.push_back(std::string("state model ") +
                             (model_ == device::devFeliks80K ? "80k" : "rmk"));
    }
    const std::string version = std::to_string(major) + "." + std::to_string(minor) +
                                ", language " + std::to_string(language);
    Derived("identify.version", version, version);
    run_.profile.push_back("state version " + std::to_string(major) + " " + std::to_string(minor) +
                           " " + std::to_string(language));
  }
  std::uint16_t versionMajor = 0;
  std::uint8_t versionMinor = 0, versionLanguage = 0;
  Item& version = Ask("identify.version-command",
                      [&] { return dev_.GetVersion(versionMajor, versionMinor, versionLanguage); });
  if (version.code == 0) {
    version.value = std::to_string(versionMajor) + "." + std::to_string(versionMinor) +
                    ", language " + std::to_string(versionLanguage);
    version.key = version.value;
    // A successful answer shorter than 6 bytes still gives code 0, so its length is checked here.
    if (dev_.Response().size() < 6)
      version.problems.push_back("the answer has " + std::to_string(dev_.Response().size()) +
                                 " bytes: the driver reads no version from fewer than 6");
  }
  std::string serial;
  Item& number = Ask("identify.serial", [&] { return dev_.GetECRSerialNum(serial); });
  if (number.code == 0) {
    // The serial number is the 4 packed-decimal bytes from offset 10 of the answer; only a valid
    // one goes into the profile.
    const bool valid = ValidBcd(Slice(dev_.Response(), 10, 4));
    number.value = serial;
    number.key = valid ? "8 decimal digits" : "not decimal";
    if (valid) {
      run_.profile.push_back("state serial " + serial);
    } else {
      number.problems.push_back("the serial number is not 8 decimal digits");
    }
  }
}

void Battery::ReadState() {
  // A failed state read leaves stateRead_ false, and SettleReceipt then treats the register as
  // having no open receipt.
  Item& record = Ask("state.record", [&] { return dev_.GetECRState(state_); });
  if (record.code != 0) return;
  stateRead_ = true;
  // Copied because the questions below replace the driver's last answer.
  const std::string answer = dev_.Response();
  record.value = Shape(answer);
  record.key = record.value;
  ReadStateFields(answer);

  std::uint8_t code = 0, flags = 0;
  Item& stateCode = Ask("state.code", [&] { return dev_.GetECRStateCode(code, flags); });
  if (stateCode.code == 0) {
    char text[64];
    std::snprintf(text, sizeof text, "state 0x%02X, printer flags 0x%02X", code, flags);
    stateCode.value = text;
    stateCode.key = text;
    static const char* const kPrinterFlags[] = {"no paper", "no connection with the printer",
                                                "printer mechanism fault"};
    // Bit n of the printer flags selects entry n of kPrinterFlags.
    for (int bit = 0; bit < 3; ++bit)
      if (device::IsBitSet(flags, bit)) stateCode.value += std::string(", ") + kPrinterFlags[bit];
  }

  OleDate clock;
  // The clock is also read as register 17, apart from the state record's own clock.
  Item& registerClock =
      Ask("clock.register-17", [&] { return dev_.GetRegAsDateTime(17, 0, 0, clock); });
  if (registerClock.code == 0) {
    registerClock.value = DateText(clock) + " (" + OffsetText(clock) + ")";
    registerClock.key = "a valid date and time";
  }
}

void Battery::ReadStateFields(const std::string& r) {
  Derived("state.mode", "mode " + std::to_string(state_.ECRMode), std::to_string(state_.ECRMode));

  char flags[96];
  // Bits 1, 2 and 5 are decoded and the rest shown in hex: flags 0x27 gives other bits 0x01.
  std::snprintf(flags, sizeof flags, "0x%02X: shift %s, drawer %s, cover %s; other bits 0x%02X",
                state_.Flags, device::IsBitSet(state_.Flags, 1) ? "open" : "closed",
                device::IsBitSet(state_.Flags, 2) ? "open" : "closed",
                device::IsBitSet(state_.Flags, 5) ? "open" : "closed",
                state_.Flags & ~kDecodedFlags & 0xFF);
  char otherBits[32];
  std::snprintf(otherBits, sizeof otherBits, "other bits 0x%02X",
                state_.Flags & ~kDecodedFlags & 0xFF);
  // The key keeps only the undecoded bits, so opening the shift, drawer or cover does not change
  // it.
  Derived("state.flags", flags, otherBits);
  // Bit 0 is the fiscal flag; the profile records it as yes or no.
  run_.profile.push_back(std::string("state fiscal ") +
                         ((state_.Flags & kFiscalFlag) != 0 ? "yes" : "no"));

  Item& clock = Derived("state.clock", "", "a valid date and time");
  const auto at = [&r](std::size_t i) {
    return device::FromBcdByte(static_cast<std::uint8_t>(r[i]));
  };
  // The six bytes from offset 3 must each be packed decimal and, with 2000 added to the first,
  // must make a date MakeOleDate accepts.
  const bool clockValid =
      ValidBcd(Slice(r, 3, 6)) &&
      MakeOleDate({2000 + at(3), at(4), at(5), at(6), at(7), at(8)}).has_value();
  if (clockValid) {
    clock.value = DateText(state_.ECRDateTime) + " (" + OffsetText(state_.ECRDateTime) + ")";
  } else {
    clock.value = "bytes " + device::ToHex(Slice(r, 3, 6));
    clock.key = "not a date";
    clock.problems.push_back(
        "the date and time are not valid: the driver shows this computer's clock instead");
  }

  char version[16];
  std::snprintf(version, sizeof version, "0x%04X", state_.SoftVersion);
  Derived("state.software-version", version, version);

  // The cashier is the byte at offset 1; the receipt and shift numbers are the four bytes from
  // offset 18.
  const bool numbersValid = ValidBcd(Slice(r, 1, 1)) && ValidBcd(Slice(r, 18, 4));
  Item& numbers =
      Derived("state.numbers",
              "cashier " + std::to_string(state_.Cashier) + ", receipt " +
                  std::to_string(state_.RecNumber) + ", shift " + std::to_string(state_.DayNumber),
              numbersValid ? "decimal" : "not decimal");
  if (!numbersValid)
    numbers.problems.push_back(
        "the cashier, receipt or shift number is not packed decimal: the driver reads 0");

  // The receipt sum is the five bytes from offset 23.
  const bool sumValid = ValidBcd(Slice(r, 23, 5));
  Item& receipt = Derived("state.receipt",
                          state_.RecState == 0 ? "none open"
                                               : "open (kind " + std::to_string(state_.RecState) +
                                                     "), sum " + Money(state_.RecSum.scaled / 100),
                          sumValid ? "decimal sum" : "sum not decimal");
  if (!sumValid)
    receipt.problems.push_back("the receipt sum is not packed decimal: the driver reads 0");

  Derived("state.shift",
          std::string(device::IsBitSet(state_.Flags, 1) ? "open" : "closed") + ", last shift " +
              std::to_string(state_.DayNumber),
          "");
  // The note goes on the last item, state.shift.
  if (r.size() > kStateRecordSize)
    run_.items.back().value += "; the record has " + std::to_string(r.size() - kStateRecordSize) +
                               " bytes more than the driver reads";
}

// A receipt found open is left alone unless the caller asked to cancel it; the questions that
// need a mode are asked only when no receipt is open.
bool Battery::SettleReceipt() {
  // Without a state record nothing is known of a receipt, so the tables are read unless the
  // register has stopped answering.
  if (!stateRead_ || run_.stopped) return !run_.stopped;
  if (state_.RecState == 0) return true;
  run_.notices.push_back("A receipt is open on the register (kind " +
                         std::to_string(state_.RecState) + ", sum " +
                         Money(state_.RecSum.scaled / 100) + ").");
  if (!options_.cancelOpen) {
    run_.notices.push_back(
        "Nothing was cancelled: the tables were not read and nothing was printed. Finish the "
        "receipt at the till, or run the check with --cancel-open to cancel it.");
    return false;
  }
  // Only with --cancel-open. The cancel is confirmed by reading the state again, and any failure,
  // or a receipt still open, skips the tables.
  Item& cancel = Ask("receipt.cancel", [&] { return dev_.CancelReceipt(); });
  if (cancel.code != 0) return false;
  device::TECRState after;
  Item& check = Ask("receipt.after-cancel", [&] { return dev_.GetECRState(after); });
  if (check.code != 0) return false;
  check.value = after.RecState == 0 ? "no receipt open" : "still open";
  cancel.value = "cancelled (--cancel-open)";
  if (after.RecState != 0) {
    run_.notices.push_back("The register did not cancel the receipt: nothing else was asked.");
    return false;
  }
  run_.notices.push_back("The open receipt was cancelled (--cancel-open).");
  return true;
}

void Battery::Tables() {
  // Programming mode is entered once for all table reads and left at the end; a refused password
  // gets its own notice.
  Item& mode = Ask("tables.mode-4", [&] { return dev_.EnterMode(kProgrammingMode); });
  if (mode.code != 0) {
    run_.notices.push_back(
        mode.code == kWrongPassword
            ? "The register refuses the operator password (" + ResultText(mode.code) +
                  "): its tables were not read. Give the administrator's password with "
                  "--setting OperatorPassword=NNNNNNNN."
            : "The register did not enter its programming mode (" + ResultText(mode.code) +
                  "): its tables were not read.");
    return;
  }
  mode.value = "entered";
  mode.key = mode.value;

  std::uint8_t width = 0;
  Item& line =
      Ask("tables.line-width", [&] { return dev_.GetCommonValueByte(kLineWidthField, width); });
  if (line.code == 0) {
    // The width is packed decimal: a cell byte 0x32 reads as 32 characters.
    const int characters = device::FromBcdByte(width);
    const int modelWidth = device::ModelLineLen(model_);
    line.value = std::to_string(characters) + " characters a line (the model table says " +
                 std::to_string(modelWidth) + ")";
    line.key = std::to_string(characters);
    // A width of 0 or less writes no line-length profile line.
    if (characters <= 0) {
      line.problems.push_back("not a width: the driver keeps the model's " +
                              std::to_string(modelWidth));
    } else {
      run_.profile.push_back("state line-length " + std::to_string(characters));
    }
  }
  Options();
  HeaderFooter();
  Operators();
  Departments();
  // Mode 4 is left after all table reads, including those that failed.
  Item& leave = Ask("tables.mode-exit", [&] { return dev_.ExitMode(); });
  if (leave.code == 0) leave.value = leave.key = "left";
}

void Battery::Options() {
  std::vector<int> fields;
  for (const int f : settings::kCommonParamsFields) {
    // The automatic cut and line-by-line fields are asked only of the 80K model.
    const bool cutterOnly = f == settings::field::kAutoCut || f == settings::field::kLineByLine;
    if (!cutterOnly || model_ == device::devFeliks80K) fields.push_back(f);
  }
  fields.insert(fields.end(), settings::kHeaderFooterFields.begin(),
                settings::kHeaderFooterFields.end());
  fields.push_back(settings::field::kTaxType);
  for (const int f : fields) {
    std::uint8_t value = 0;
    Item& option = Ask("tables.option." + std::to_string(f), [&] {
      return dev_.GetCommonValueByte(static_cast<std::uint8_t>(f), value);
    });
    if (option.code != 0) continue;
    option.value = std::to_string(value);
    option.key = Shape(dev_.Response());
    // A tax type at or beyond the end of the settings window's list is flagged, but it is still
    // written to the profile.
    if (f == settings::field::kTaxType && value >= settings::kTaxTypeItems.size())
      option.problems.push_back("tax type " + std::to_string(value) +
                                " is not one the settings window offers");
    // The profile takes the cell's bytes as answered, after the first two bytes of the answer.
    run_.profile.push_back(CellLine(2, 1, f, Slice(dev_.Response(), 2)));
  }
}

void Battery::HeaderFooter() {
  struct Part {
    const char* name;
    int firstRow;
  };
  for (const Part part : {Part{"header", 1}, Part{"footer", 11}}) {
    int lines = 0;
    for (int line = 1; line <= settings::kHeaderFooterLines && !run_.stopped; ++line) {
      const int row = part.firstRow + line - 1;
      std::string text;
      Item& item = Ask(std::string("tables.") + part.name + "." + std::to_string(line),
                       [&] { return dev_.GetHeaderFooter(static_cast<std::uint8_t>(row), text); });
      // A no-such-row answer ends the part and its item is removed, so the line count covers only
      // rows that exist.
      if (item.code == kNoSuchRow) {  // the register has fewer lines
        run_.items.pop_back();
        break;
      }
      // Any other error also ends the part, but its item is kept.
      if (item.code != 0) break;
      item.value = Quoted(text);
      item.key = "a text";
      run_.profile.push_back(CellLine(6, row, 1, StoredText(Slice(dev_.Response(), 2))));
      ++lines;
    }
    // Once the register has stopped, no line count is recorded for this part or the next.
    if (run_.stopped) return;
    const std::string count = std::to_string(lines);
    Derived(std::string("tables.") + part.name + "-lines", count + " lines", count);
    run_.profile.push_back(std::string("state ") + part.name + "-lines " + count);
  }
}

void Battery::Operators() {
  for (int n = 1; n <= settings::kOperatorCount && !run_.stopped; ++n) {
    std::string password, name, passwordAnswer;
    Item& item = Ask("tables.operator." + std::to_string(n), [&] {
      // Operator n is row n of table 3: field 1 is the password, field 2 the name. The password
      // answer is saved before the name read replaces the driver's last answer.
      int code = dev_.GetFieldAsHex(3, static_cast<std::uint16_t>(n), 1, password);
      passwordAnswer = dev_.Response();
      if (code == 0) code = dev_.GetFieldAsStr(3, static_cast<std::uint16_t>(n), 2, name);
      return code;
    });
    // The password's bytes never reach the report.
    std::string masked = device::ToHex(passwordAnswer.substr(0, 2));
    // After the first two bytes in hex, each later byte is shown as **: a 6-byte answer shows two
    // bytes, then four **.
    for (std::size_t i = 2; i < passwordAnswer.size(); ++i) masked += " **";
    item.raw = masked + " | " + item.raw;
    if (item.code != 0) continue;
    const std::string passwordBytes = Slice(passwordAnswer, 2);
    item.value = Quoted(name) + ", password ********";
    item.key = "password of " + std::to_string(passwordBytes.size()) + " bytes" +
               (ValidBcd(passwordBytes) ? "" : ", not decimal");
    if (passwordBytes.size() != 4)
      item.problems.push_back("the password has " + std::to_string(passwordBytes.size()) +
                              " bytes: the driver writes it as 4 (8 digits)");
    if (!ValidBcd(passwordBytes)) item.problems.push_back("the password is not decimal digits");
    // dev_.Response() now holds the name answer, so this profile line is the name cell.
    run_.profile.push_back(CellLine(3, n, 2, StoredText(Slice(dev_.Response(), 2))));
  }
}

void Battery::Departments() {
  for (int n = 1; n <= settings::kSectionCount && !run_.stopped; ++n) {
    std::string name, nameAnswer;
    Currency tax;
    Item& item = Ask("tables.department." + std::to_string(n), [&] {
      // Department n is row n of table 7 for its name and row n of table 8 for its tax; the name
      // answer is saved before the tax read replaces it.
      int code = dev_.GetFieldAsStr(7, static_cast<std::uint16_t>(n), 1, name);
      nameAnswer = dev_.Response();
      if (code == 0) code = dev_.GetFieldAsCurrency(8, static_cast<std::uint16_t>(n), 1, tax);
      return code;
    });
    if (item.code != 0) continue;
    const std::string taxBytes = Slice(dev_.Response(), 2);
    item.raw = device::ToHex(nameAnswer) + " | " + item.raw;
    item.value = Quoted(name) + ", tax " + Money(tax.scaled / 100) + " %";
    item.key = "tax of " + std::to_string(taxBytes.size()) + " bytes" +
               (ValidBcd(taxBytes) ? "" : ", not decimal");
    // The problem checks only the first two tax bytes, while the key checks all of them.
    if (!ValidBcd(Slice(taxBytes, 0, 2)))
      item.problems.push_back("the tax rate is not packed decimal: the driver reads 0");
    run_.profile.push_back(CellLine(7, n, 1, StoredText(Slice(nameAnswer, 2))));
    run_.profile.push_back(CellLine(8, n, 1, taxBytes));
  }
}

// The reads of "GetCountersInfo", in its order.
void Battery::Counters() {
  struct Read {
    const char* name;
    std::uint8_t reg, first, second, size;
    bool money;
  };
  // Each read names a register, two indexes and a byte count; money values are hundredths shown
  // through Money.
  static constexpr Read kReads[] = {
      {"sales", 1, 1, 0, 6, true},          {"returns", 1, 2, 0, 6, true},
      {"register-13", 13, 0, 0, 7, true},   {"register-10", 10, 0, 0, 7, true},
      {"cash-in", 4, 0, 0, 6, true},        {"cash-out", 5, 0, 0, 6, true},
      {"sale-receipts", 8, 0, 0, 2, false}, {"return-receipts", 9, 0, 0, 2, false},
  };
  for (const Read& read : kReads) {
    int value = 0;
    Item& item = Ask(std::string("counters.") + read.name, [&] {
      return dev_.GetRegAsInt(read.reg, read.first, read.second, value, read.size);
    });
    if (item.code != 0) continue;
    // The checked bytes are the size bytes after the first two bytes of the answer.
    const std::string bytes = Slice(dev_.Response(), 2, read.size);
    item.value = read.money ? Money(value) : std::to_string(value);
    item.key = Shape(dev_.Response()) + (ValidBcd(bytes) ? "" : ", not decimal");
    if (!ValidBcd(bytes)) item.problems.push_back("not packed decimal: the driver reads 0");
  }
}

void Battery::LastDocument() {
  int day = 0, receipt = 0, document = 0;
  OleDate date;
  Item& item =
      Ask("last-document", [&] { return dev_.GetFiscalParams(day, receipt, document, date); });
  if (item.code != 0) return;
  item.value = "shift " + std::to_string(day) + ", receipt " + std::to_string(receipt) +
               ", document " + std::to_string(document) + ", " + DateText(date);
  item.key = Shape(dev_.Response());
}

// Printing changes no table and registers nothing fiscal: a line of text, then an X report.
void Battery::Print() {
  // Printing happens only when options.print is set and the tables step ran.
  Item& line = Ask("print.text", [&] { return dev_.PrintString("feliks check"); });
  if (line.code == 0) line.value = line.key = "printed";
  Item& report = Ask("print.x-report", [&] {
    // The X report needs mode 2. The mode is left whenever the register still answers, even when
    // entering it failed, and the exit's own result is not kept.
    int code = dev_.EnterMode(kXReportMode);
    if (code == 0) code = dev_.XReport(1);
    if (code != rc::kNoAnswer) dev_.ExitMode();
    return code;
  });
  if (report.code == 0) report.value = report.key = "printed";
}

}  // namespace

BatteryRun RunBattery(device::TFeliksRMK& dev, const BatteryOptions& options) {
  // A fresh Battery for each run, so no state carries over between runs.
  return Battery(dev, options).Run();
}

}  // namespace feliks::check
