/*
 * Runs the host's table and service commands against the driver's own settings page and its
 * windows, without a screen. Each command checks its JSON or arguments completely and throws
 * HostError before the register is touched. PageRun builds the page on a HeadlessSettingsPage
 * whose MemoryScreen collects the messages the windows show. Clicking a page button opens a window
 * through onWindow, where RunWindow or RunService builds that window on a headless view and drives
 * it: read, edit, save and read again for tables, one report button for reports. The result
 * carries the status code, the collected error messages and a JSON value taken from the view.
 */
#include "host/service_commands.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>

#include "core/locale.h"
#include "core/ole_date.h"
#include "core/result_codes.h"
#include "core/text.h"
#include "device/register_state.h"
#include "fiscal/driver.h"
#include "fiscal/settings_headless.h"
#include "fiscal/settings_page.h"
#include "host/host_session.h"
#include "host/variant_json.h"

namespace feliks::host {
namespace {

using nlohmann::json;
using ojson = nlohmann::ordered_json;  // printed in the order written
using namespace fiscal::settings;

// A password printed without --show-secrets; given back as input it means "unchanged".
constexpr std::string_view kMaskedPassword = "********";
// Bound for numeric rates in RateText and for the text RateRange shows; a text rate stays below it
// through its two-digit limits.
constexpr double kMaxRate = 99.99;  // two BCD bytes of hundredths

// Ties a JSON option key to the page's field number, which the headless views take in SetOption
// and Option.
struct OptionKey {
  std::string_view key;
  int field;
};
// The header-footer table's "options" keys, in the order they are printed.
const OptionKey kReceiptOptions[] = {
    {"printSaleTitle", field::kPrintSaleTitle},
    {"printCashierName", field::kPrintCashierName},
    {"printSectionName", field::kPrintSectionName},
};
// The options table's keys; a field the model does not enable is neither written nor printed.
const OptionKey kMainOptions[] = {
    {"openDrawer", field::kOpenDrawer},
    {"clearCashAtZ", field::kClearCashAtZ},
    {"printShiftOpening", field::kPrintShiftOpening},
    {"printTextLines", field::kPrintTextLines},
    {"autoCut", field::kAutoCut},
    {"lineByLine", field::kLineByLine},
};

// ---- Input checks (all before the register is touched) ---------------------------------------

[[noreturn]] void Bad(const std::string& where, const std::string& what) {
  // Every input check ends here, so each refusal starts with the JSON path it concerns, e.g.
  // "operators[2]: unknown key ...".
  throw HostError(where + ": " + what);
}

// A key outside `keys` is refused rather than ignored, so a misspelt key cannot pass silently.
void OnlyKeys(const json& object, const std::string& where,
              std::initializer_list<std::string_view> keys) {
  if (!object.is_object()) Bad(where, "expects a JSON object");
  for (const auto& [key, value] : object.items()) {
    bool known = false;
    for (std::string_view k : keys) known = known || key == k;
    if (!known) Bad(where, "unknown key \"" + key + "\"");
  }
}

int Number(const json& row, const std::string& where, int last) {
  // A JSON float such as 1.0 is not an integer here and is refused like a missing number.
  if (!row.contains("number") || !row["number"].is_number_integer())
    Bad(where, "needs \"number\" (1.." + std::to_string(last) + ")");
  const auto n = row["number"].get<long long>();
  // Numbers are 1-based: 0 and anything above `last` are refused.
  if (n < 1 || n > last) Bad(where, "number must be 1.." + std::to_string(last));
  return static_cast<int>(n);
}

std::optional<std::string> OptionalText(const json& row, const char* key,
                                        const std::string& where) {
  // Absent and null both mean keep the register's cell.
  if (!row.contains(key) || row[key].is_null()) return std::nullopt;
  if (!row[key].is_string()) Bad(where, std::string(key) + " must be a string");
  return row[key].get<std::string>();
}

// A text for one of the register's table fields, checked as the register will print it: a
// control character (it would reach every receipt, a zero byte would end the field) or a
// character code page 866 lacks (it would print as "?") is refused, naming the field.
void CheckTableText(const std::string& where, const std::string& value) {
  static const std::map<char32_t, std::string_view> kNames = {
      {U'\0', "NUL"}, {U'\a', "BEL"}, {U'\t', "TAB"}, {U'\n', "LF"}, {U'\r', "CR"}, {0x1B, "ESC"}};
  // DecodeOne advances pos past one character; start keeps its first byte, so the message can
  // quote the exact bytes.
  for (std::size_t pos = 0; pos < value.size();) {
    const std::size_t start = pos;
    const char32_t cp = text::DecodeOne(value, pos);
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
    // Codes below 0x20 and DEL are refused; the six in kNames get their abbreviation in the
    // message, the rest only their U+ code.
    if (cp < 0x20 || cp == 0x7F) {
      const auto name = kNames.find(cp);
      Bad(where, "the control character " + std::string(code) +
                     (name != kNames.end() ? " (" + std::string(name->second) + ")" : "") +
                     " cannot be written to the register");
    }
    std::string one;
    text::AppendUtf8(one, cp);
    // A single character converts to "?" only when code page 866 has no code for it; "?" itself is
    // exempt.
    if (cp != U'?' && text::Utf8ToCp866(one) == "?") {
      Bad(where, "the character \"" + value.substr(start, pos - start) + "\" (" + code +
                     ") cannot be printed by the register (code page 866)");
    }
  }
}

// A text longer than the register's line (known once the window has read the table):
// the refusal, or nothing.
std::string TooLong(const std::string& where, const std::string& value, std::size_t width) {
  // Length counts characters, not UTF-8 bytes. Example: a 42-character line where the register
  // holds 40 gives "header[0]: 42 characters, the register's field holds 40"; it is returned, not
  // thrown, because it runs inside the window, and RunWindow throws it after the page returns.
  const std::size_t length = text::Length(value);
  if (length <= width) return {};
  return where + ": " + std::to_string(length) + " characters, the register's field holds " +
         std::to_string(width);
}

std::map<int, bool> Options(const json& object, const std::string& where,
                            std::span<const OptionKey> keys) {
  if (!object.is_object()) Bad(where, "expects a JSON object of true/false values");
  std::map<int, bool> options;
  for (const auto& [key, value] : object.items()) {
    const OptionKey* found = nullptr;
    for (const OptionKey& k : keys)
      if (key == k.key) found = &k;
    // A key not in `keys` is refused.
    if (!found) Bad(where, "unknown option \"" + key + "\"");
    // The value must be a JSON boolean; 1 or "true" is refused, with a path such as
    // "options.autoCut".
    if (!value.is_boolean()) Bad(where + "." + key, "must be true or false");
    options[found->field] = value.get<bool>();
  }
  return options;
}

// "0..99.99".
std::string RateRange() {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0..%.2f", kMaxRate);
  return buffer;
}

// A rate as "18.5", "18,50" or 18.5, as the rate cell holds it (the regional separator).
std::string RateText(const json& value, const std::string& where) {
  std::string t;
  // A number is range-checked, rounded to hundredths and printed with a dot: 18.5 becomes "18.50",
  // 18.456 becomes "18.46".
  if (value.is_number()) {
    const double v = value.get<double>();
    if (!(v >= 0 && v <= kMaxRate)) Bad(where, "rate must be " + RateRange());
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%.2f", std::round(v * 100) / 100);
    t = buffer;
  } else if (value.is_string()) {
    // A text is taken as written and checked below by the same rules as a printed number.
    t = value.get<std::string>();
  } else {
    Bad(where, "rate must be a number or a text like \"18.00\"");
  }
  // The first dot or comma splits units from cents; without one the cents are empty.
  const auto sep = t.find_first_of(".,");
  const std::string units = t.substr(0, sep);
  const std::string cents = sep == std::string::npos ? "" : t.substr(sep + 1);
  const auto digitsOnly = [](const std::string& s) {
    return s.find_first_not_of("0123456789") == std::string::npos;
  };
  // One or two digits before the separator and at most two after cap a text rate at 99.99 with no
  // numeric check; "100", "18.505" and "18.5.0" are refused, the last because its cents "5.0" hold
  // a dot.
  if (units.empty() || units.size() > 2 || cents.size() > 2 || !digitsOnly(units) ||
      !digitsOnly(cents))
    Bad(where, "rate must be " + RateRange() + " with at most two decimals, got \"" + t + "\"");
  // Cents are padded to two digits and joined with the regional separator: "18,5" gives "18" +
  // separator + "50", and "7" gives "7" + separator + "00".
  return units + SystemLocale().decimalSeparator + (cents + "00").substr(0, 2);
}

// The rate cell as JSON text with a dot, whatever the regional separator.
std::string RateForJson(std::string cell) {
  // Only the regional separator is replaced, so with a comma separator "18,50" prints as "18.50".
  for (char& c : cell)
    if (c == SystemLocale().decimalSeparator) c = '.';
  return cell;
}

json ParseInput(const std::string& textOrFile, const std::string& where) {
  return ParseJsonText(textOrFile, where);
}

// ---- The page and its windows on memory views ---------------------------------------------------

class PageRun {
 public:
  // Members are built in declaration order (events, onWindow, view_, page_), so each constructor
  // here receives objects already made.
  explicit PageRun(fiscal::TDriver& driver)
      : view_(events,
              [this](SettingsWindow w) {
                // onWindow is read when a window opens, not when the view is built, so callers can
                // set it after construction.
                if (onWindow) onWindow(w);
              }),
        page_(driver, view_) {
    page_.OnReadSettings();  // the driver's connection settings are the page's values
  }
  TfrmSettings& Page() { return page_; }
  bool Failed() const { return !events.errors.empty(); }
  // The result with the texts the windows showed: `code`, or 1001 when a window showed an
  // error without one.
  CommandResult Result(int code, ojson value) const {
    CommandResult r;
    r.code = code == rc::kOk && Failed() ? rc::kUnknownError : code;
    // The messages are the error texts the windows showed, in order.
    r.messages = events.errors;
    r.value = std::move(value);
    return r;
  }

  MemoryScreen events;
  // Called when a page button opens a window; empty until a command sets it.
  std::function<void(SettingsWindow)> onWindow;

 private:
  HeadlessSettingsPage view_;
  TfrmSettings page_;
};

// Runs the window of `which` from its page button: read, `edit` (when writing), save, and read
// again (what the register now holds, as reopening the window would show it). An edit that
// answers a refusal (a text the register's line cannot hold) closes the window without saving.
template <class View, class Window>
CommandResult RunWindow(fiscal::TDriver& driver, int (TfrmSettings::*click)(), bool write,
                        const std::function<std::string(View&)>& edit,
                        const std::function<ojson(View&)>& show) {
  // A fresh page per command, its values read from the driver before any click.
  PageRun run(driver);
  bool shown = false;
  int code = rc::kOk;
  std::string refusal;
  ojson result;
  // Runs synchronously inside the page's button click below, so the locals it writes are read
  // after the click returns.
  run.onWindow = [&](SettingsWindow) {
    View view(run.events);
    Window window(driver, view);
    shown = true;
    window.Shown();
    // A view that armed a timer gets one tick here, since nothing else would fire it.
    if (view.TimerMs() > 0) window.TimerTick();
    // A failed read closes the window without saving and keeps the window's own result code.
    if (!window.ReadComplete()) {
      code = window.LastResult();
      window.CloseQuery(false);
      return;
    }
    // The edit runs only after a complete read, so it can keep cells from what the register holds;
    // a non-empty answer is a refusal.
    if (write) refusal = edit(view);
    if (!refusal.empty()) {
      window.CloseQuery(false);
      return;
    }
    // Save, then Read again so the shown values are what the register now holds; a failed save
    // skips the reread and the show.
    if (write) code = window.Save();
    if (code == rc::kOk && write) code = window.Read();
    if (code == rc::kOk) result = show(view);
  };
  const int pageCode = (run.Page().*click)();
  // A refusal is thrown only after the page returns, when the window has closed without saving.
  if (!refusal.empty()) throw HostError(refusal);
  // A failing page button overrides the window's code.
  if (pageCode != rc::kOk) code = pageCode;
  // A page that returns OK without opening the window is not taken as success.
  if (code == rc::kOk && !shown) code = rc::kUnknownError;
  // The value is null unless the whole run succeeded.
  return run.Result(code, code == rc::kOk ? std::move(result) : ojson());
}

// ---- The four tables ----------------------------------------------------------------------------

CommandResult HeaderFooter(fiscal::TDriver& driver, const TableRequest& r) {
  using Lines = std::array<std::optional<std::string>, kHeaderFooterLines>;
  // An empty optional is a line to keep; the input fills only the lines it names.
  Lines header, footer;
  std::map<int, bool> options;
  if (!r.json.empty()) {
    const json in = ParseInput(r.json, "header-footer");
    OnlyKeys(in, "header-footer", {"header", "footer", "options"});
    // Both lists go through the same checks; key also starts the path in messages.
    for (auto [key, lines] : {std::pair{"header", &header}, std::pair{"footer", &footer}}) {
      if (!in.contains(key)) continue;
      const json& list = in[key];
      // More than kHeaderFooterLines entries is refused; fewer leaves the remaining lines as they
      // are.
      if (!list.is_array() || list.size() > kHeaderFooterLines)
        Bad(key, "expects a list of at most " + std::to_string(kHeaderFooterLines) +
                     " lines (null keeps a line)");
      for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].is_null()) continue;
        const std::string where = std::string(key) + "[" + std::to_string(i) + "]";
        if (!list[i].is_string()) Bad(where, "must be a text or null");
        // Characters are checked now; length waits for edit, when the register's line width is
        // known.
        CheckTableText(where, list[i].get<std::string>());
        (*lines)[i] = list[i].get<std::string>();
      }
    }
    if (in.contains("options")) options = Options(in["options"], "options", kReceiptOptions);
  }
  const auto edit = [&](HeadlessHeaderFooter& v) {
    const std::size_t width = driver.Device().LineLen();
    // Every line is measured before any is set, so a refusal leaves the view untouched.
    for (int i = 0; i < kHeaderFooterLines; ++i) {
      for (auto [key, lines] : {std::pair{"header", &header}, std::pair{"footer", &footer}}) {
        const auto& line = (*lines)[static_cast<std::size_t>(i)];
        if (!line) continue;
        std::string refusal =
            TooLong(std::string(key) + "[" + std::to_string(i) + "]", *line, width);
        if (!refusal.empty()) return refusal;
      }
    }
    // The view numbers lines from 1.
    for (int i = 0; i < kHeaderFooterLines; ++i) {
      if (header[i]) v.SetLine(ReceiptPart::kHeader, i + 1, *header[i]);
      if (footer[i]) v.SetLine(ReceiptPart::kFooter, i + 1, *footer[i]);
    }
    for (const auto& [f, value] : options) v.SetOption(f, value);
    return std::string();
  };
  const auto show = [](HeadlessHeaderFooter& v) {
    ojson j = {
        {"header", ojson::array()}, {"footer", ojson::array()}, {"options", ojson::object()}};
    for (int i = 1; i <= kHeaderFooterLines; ++i) {
      j["header"].push_back(v.Line(ReceiptPart::kHeader, i));
      j["footer"].push_back(v.Line(ReceiptPart::kFooter, i));
    }
    for (const OptionKey& k : kReceiptOptions) j["options"][std::string(k.key)] = v.Option(k.field);
    return j;
  };
  // Writing happens only when JSON was given; without it the window is only read and shown.
  return RunWindow<HeadlessHeaderFooter, TfmHeaderFooter>(driver, &TfrmSettings::HeaderFooterClick,
                                                          !r.json.empty(), edit, show);
}

CommandResult Operators(fiscal::TDriver& driver, const TableRequest& r, bool showSecrets) {
  // A cell left out (or a masked password given back) keeps what the register has.
  struct Edit {
    bool hasName = false, hasPassword = false;
    std::string name, password;
  };
  std::map<int, Edit> edits;
  if (!r.json.empty()) {
    const json in = ParseInput(r.json, "operators");
    if (!in.is_array()) Bad("operators", "expects a list of {\"number\", \"name\", \"password\"}");
    for (std::size_t i = 0; i < in.size(); ++i) {
      const std::string where = "operators[" + std::to_string(i) + "]";
      OnlyKeys(in[i], where, {"number", "name", "password"});
      Edit e;
      if (auto name = OptionalText(in[i], "name", where)) {
        // Name length is counted in characters against kOperatorNameMax.
        if (text::Length(*name) > kOperatorNameMax)
          Bad(where, "a name has at most " + std::to_string(kOperatorNameMax) + " characters");
        CheckTableText(where + ".name", *name);
        e.hasName = true;
        e.name = *name;
      }
      // The printed mask given back means keep the password; an empty password passes these
      // checks.
      if (auto password = OptionalText(in[i], "password", where);
          password && *password != kMaskedPassword) {
        // Passwords are digits only, at most kOperatorPasswordMax of them; bytes equal characters
        // for digits.
        if (password->size() > kOperatorPasswordMax ||
            password->find_first_not_of("0123456789") != std::string::npos)
          Bad(where, "a password is up to " + std::to_string(kOperatorPasswordMax) + " digits");
        e.hasPassword = true;
        e.password = *password;
      }
      // Number is checked last; a repeated number replaces the earlier row's edit.
      edits[Number(in[i], where, kOperatorCount)] = e;
    }
  }
  const auto edit = [&](HeadlessOperators& v) {
    // Each edited operator is written whole, the cell not given taken from what the window read.
    for (const auto& [n, e] : edits)
      v.SetOperator(n, e.hasName ? e.name : v.OperatorName(n),
                    e.hasPassword ? e.password : v.OperatorPassword(n));
    return std::string();
  };
  const auto show = [showSecrets](HeadlessOperators& v) {
    ojson j = ojson::array();
    for (int n = 1; n <= kOperatorCount; ++n) {
      // Passwords show as the same mask that input reads as unchanged, unless showSecrets is set.
      j.push_back(
          {{"number", n},
           {"name", v.OperatorName(n)},
           {"password", showSecrets ? v.OperatorPassword(n) : std::string(kMaskedPassword)}});
    }
    return j;
  };
  return RunWindow<HeadlessOperators, TfrmOperators>(driver, &TfrmSettings::OperatorsClick,
                                                     !r.json.empty(), edit, show);
}

CommandResult Departments(fiscal::TDriver& driver, const TableRequest& r) {
  struct Edit {
    std::optional<std::string> name, rate;
  };
  std::map<int, Edit> edits;
  std::optional<int> taxType;
  if (!r.json.empty()) {
    const json in = ParseInput(r.json, "departments");
    // taxTypeName is accepted and not read, so a shown table can be given back unchanged.
    OnlyKeys(in, "departments", {"departments", "taxType", "taxTypeName"});
    if (in.contains("departments")) {
      const json& list = in["departments"];
      if (!list.is_array())
        Bad("departments", "expects a list of {\"number\", \"name\", \"rate\"}");
      for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string where = "departments[" + std::to_string(i) + "]";
        OnlyKeys(list[i], where, {"number", "name", "rate"});
        Edit e{OptionalText(list[i], "name", where), std::nullopt};
        if (e.name) CheckTableText(where + ".name", *e.name);
        // A null or absent rate keeps the register's rate; any other value is normalized by
        // RateText.
        if (list[i].contains("rate") && !list[i]["rate"].is_null())
          e.rate = RateText(list[i]["rate"], where + ".rate");
        edits[Number(list[i], where, kSectionCount)] = e;
      }
    }
    if (in.contains("taxType")) {
      const json& t = in["taxType"];
      // The valid tax types are the indexes of kTaxTypeItems.
      constexpr auto kLastTaxType = static_cast<long long>(kTaxTypeItems.size()) - 1;
      if (!t.is_number_integer() || t.get<long long>() < 0 || t.get<long long>() > kLastTaxType)
        Bad("taxType", "must be 0.." + std::to_string(kLastTaxType) + " (0 = \"" +
                           std::string(kTaxTypeItems[0]) + "\")");
      taxType = static_cast<int>(t.get<long long>());
    }
  }
  const auto edit = [&](HeadlessTaxes& v) {
    const std::size_t width = driver.Device().LineLen();
    for (const auto& [n, e] : edits) {
      if (!e.name) continue;
      std::string refusal = TooLong("department " + std::to_string(n) + " name", *e.name, width);
      if (!refusal.empty()) return refusal;
    }
    // With every name measured, each edited department is written, its missing cells taken from
    // the view.
    for (const auto& [n, e] : edits)
      v.SetSection(n, e.name.value_or(v.SectionName(n)), e.rate.value_or(v.SectionRate(n)));
    // The tax type is written only when given.
    if (taxType) v.SetTaxType(*taxType);
    return std::string();
  };
  const auto show = [](HeadlessTaxes& v) {
    ojson j = {{"departments", ojson::array()}};
    for (int n = 1; n <= kSectionCount; ++n) {
      j["departments"].push_back(
          {{"number", n}, {"name", v.SectionName(n)}, {"rate", RateForJson(v.SectionRate(n))}});
    }
    j["taxType"] = v.TaxType();
    // taxTypeName appears only for a non-negative TaxType, since a negative one indexes no item.
    if (v.TaxType() >= 0)
      j["taxTypeName"] = std::string(kTaxTypeItems[static_cast<std::size_t>(v.TaxType())]);
    return j;
  };
  return RunWindow<HeadlessTaxes, TfrmTaxesParams>(driver, &TfrmSettings::TaxesClick,
                                                   !r.json.empty(), edit, show);
}

CommandResult MainOptions(fiscal::TDriver& driver, const TableRequest& r) {
  std::map<int, bool> options;
  if (!r.json.empty()) options = Options(ParseInput(r.json, "options"), "options", kMainOptions);
  std::vector<std::string> unavailable;
  const auto edit = [&](HeadlessCommonParams& v) {
    for (const auto& [f, value] : options) {
      // An option the model does not enable is skipped and reported; the others are still written
      // and saved.
      if (v.OptionEnabled(f)) {
        v.SetOption(f, value);
      } else {
        unavailable.push_back("option field " + std::to_string(f) + " exists on the " +
                              std::string(device::ModelName(device::devFeliks80K)) +
                              " only; not written");
      }
    }
    return std::string();
  };
  const auto show = [](HeadlessCommonParams& v) {
    ojson j = ojson::object();
    for (const OptionKey& k : kMainOptions)
      if (v.OptionEnabled(k.field)) j[std::string(k.key)] = v.Option(k.field);
    return j;
  };
  CommandResult result = RunWindow<HeadlessCommonParams, TfrmCommonParams>(
      driver, &TfrmSettings::CommonParamsClick, !r.json.empty(), edit, show);
  result.messages.insert(result.messages.end(), unavailable.begin(), unavailable.end());
  // The messages list the skipped options, and a run that otherwise succeeded reports
  // kCommandNotSupported.
  if (result.Ok() && !unavailable.empty()) result.code = rc::kCommandNotSupported;
  return result;
}

// ---- Services -----------------------------------------------------------------------------------

std::optional<OleDate> DateArgument(const std::string& text) {
  int y = 0, m = 0, d = 0;
  char tail = 0;
  // Exactly three fields must be read: a character after the day fills tail and makes the count 4,
  // so it is refused.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3) return std::nullopt;
  // The time of day is midnight.
  return MakeOleDate(DateTimeParts{y, m, d, 0, 0, 0, 0});
}

// A service's answer: `code` (0 when it went through), its text when it gave one.
CommandResult ServiceResult(const std::string& action, const PageRun& run, int code,
                            const std::string& text) {
  // run.Result already turns an OK code with a shown error into a failure; the value is then
  // replaced by the service report.
  CommandResult r = run.Result(code, ojson());
  r.value = {{"service", action}, {"ok", r.Ok()}};
  if (!text.empty()) r.value["text"] = text;
  return r;
}

}  // namespace

CommandResult RunTable(fiscal::TDriver& driver, const TableRequest& request, bool showSecrets) {
  if (request.name == "header-footer") return HeaderFooter(driver, request);
  if (request.name == "operators") return Operators(driver, request, showSecrets);
  if (request.name == "departments") return Departments(driver, request);
  if (request.name == "options") return MainOptions(driver, request);
  throw HostError("unknown table \"" + request.name +
                  "\"; use header-footer, operators, departments or options");
}

CommandResult RunService(fiscal::TDriver& driver, const ServiceRequest& request) {
  const std::string& action = request.action;
  const auto& args = request.args;
  // Arguments are counted before any page is built.
  const auto argCount = [&](std::size_t least, std::size_t most) {
    if (args.size() < least || args.size() > most)
      throw HostError("service " + action + ": wrong number of arguments (see docs/HOST.md)");
  };
  if (action == "set-clock") {
    argCount(0, 0);
    PageRun run(driver);
    run.events.defaultAnswer = true;  // the command is the answer to "Продолжить?"
    return ServiceResult(action, run, run.Page().SetDateTimeClick(), "");
  }
  if (action == "test-connection") {
    argCount(0, 0);
    PageRun run(driver);
    const int code = run.Page().TestConnectionClick();
    // The first information message the page showed is the connection report.
    const std::string text =
        run.events.informations.empty() ? std::string() : run.events.informations.front();
    // A test that answers OK but showed no text is counted as failed.
    return ServiceResult(action, run, code == rc::kOk && text.empty() ? rc::kUnknownError : code,
                         text);
  }
  if (action == "device-test") {
    argCount(0, 0);
    PageRun run(driver);
    std::string text;
    // Enable the device with the page's settings, run the test, then disable the device whatever
    // the outcome; text is passed to both calls and becomes the report's text.
    int code = run.Page().EnableDevice(PageSettingIds(), text);
    if (code == rc::kOk && !driver.DeviceTest(text)) code = rc::kUnknownError;
    run.Page().DisableDevice();
    return ServiceResult(action, run, code, text);
  }

  // The reports window, with the button of `action`.
  int (TfmReports::*click)() = nullptr;
  // from and to are set only for report-by-dates.
  std::optional<OleDate> from, to;
  bool extended = false;
  if (action == "x-report" || action == "z-report") {
    argCount(0, 0);
    click = action == "x-report" ? &TfmReports::XReportClick : &TfmReports::ZReportClick;
  } else if (action == "report-by-dates" || action == "report-by-shifts") {
    argCount(2, 3);
    // An optional third argument picks full or short; without it the report is short.
    if (args.size() == 3) {
      if (args[2] != "full" && args[2] != "short")
        throw HostError("service " + action + ": the third argument is full or short");
      extended = args[2] == "full";
    }
    if (action == "report-by-dates") {
      click = &TfmReports::ReportByDatesClick;
      // Both dates are parsed and checked before the page is built.
      from = DateArgument(args[0]);
      to = DateArgument(args[1]);
      if (!from || !to) throw HostError("service " + action + ": dates are YYYY-MM-DD");
    } else {
      click = &TfmReports::ReportByShiftsClick;
      // Shift numbers are checked as digit strings no longer than kMaxShiftNumber written out.
      const std::size_t maxDigits = std::to_string(device::kMaxShiftNumber).size();
      for (const std::string& a : {args[0], args[1]})
        if (a.empty() || a.size() > maxDigits ||
            a.find_first_not_of("0123456789") != std::string::npos)
          throw HostError("service " + action + ": shift numbers are 0.." +
                          std::to_string(device::kMaxShiftNumber));
    }
  } else {
    throw HostError("unknown service \"" + action +
                    "\"; use set-clock, test-connection, device-test, x-report, z-report, "
                    "report-by-dates or report-by-shifts");
  }
  PageRun run(driver);
  bool shown = false;
  int code = rc::kOk;
  run.onWindow = [&](SettingsWindow) {
    shown = true;
    HeadlessReports view(run.events);
    // The window gets today's date at midnight: the whole days of the current OLE date.
    TfmReports window(driver, view, OleDate{std::floor(LocalNow().days)});
    // Dates and shifts go into the view before the button runs; the full/short flag is set for
    // both report kinds.
    if (from) view.SetDates(*from, *to);
    if (click == &TfmReports::ReportByShiftsClick) view.SetShifts(args[0], args[1]);
    view.SetDatesExtended(extended);
    view.SetShiftsExtended(extended);
    // The report button chosen above is pressed through its member pointer.
    code = (window.*click)();
  };
  const int pageCode = run.Page().ReportsClick();
  if (pageCode != rc::kOk) code = pageCode;
  // As in RunWindow, a page that never opened the reports window is not taken as success.
  if (code == rc::kOk && !shown) code = rc::kUnknownError;
  return ServiceResult(action, run, code, "");
}

}  // namespace feliks::host
