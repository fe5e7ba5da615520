/*
 * Drives one driver object through its dispatch entry point for the command line. Call checks
 * "SetSettings" arguments for the printed password mask, widens short calls of public methods to
 * the host's three-argument shape, runs the call and fills a CallRecord. When the name is unknown
 * it adds the closest method names; when the call failed it adds the object's detail. Attach,
 * SettingValue and ApplySettings are built on Call: ApplySettings reads the "GetSettings" table,
 * resolves and converts every assignment against it, and only then sends one "SetSettings" call.
 * The free functions turn command-line text and values into setting values and name statuses for
 * printing.
 */
#include "host/host_session.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

#include "core/text.h"
#include "framework/settings.h"
#include "framework/status.h"
#include "host/variant_json.h"

namespace feliks::host {
namespace {

using framework::ParamArray;

std::string Quoted(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  out += s;
  out += '"';
  return out;
}

// "******" is what feliks prints for a password setting: given back as a value it would
// become the password.
HostError MaskedValueError(std::string_view id) {
  return HostError("setting " + Quoted(id) + ": \"" + std::string(framework::kMaskedValue) +
                   "\" is the mask feliks prints for a password, not its value; print the "
                   "settings with --show-secrets and give the real value");
}

// Only a String whose whole text is the mask counts; a longer text that contains it is a value
// like any other.
bool IsMask(const Variant& v) {
  return v.IsString() && v.AsString() == framework::kMaskedValue;
}

// Refuses a "SetSettings" argument holding the mask anywhere: a settings table (ID, value per
// row) names the setting.
void RefuseMaskedValues(const Variant& v) {
  // A bare mask outside any table names no setting, so the message shows "?".
  if (IsMask(v)) throw MaskedValueError("?");
  if (!v.IsArray()) return;
  const VariantArray& a = v.AsArray();
  // A 2-D array with at least two columns is read as a settings table: column 0 (at its lower
  // bound) names the row, and any later column holding the mask refuses the call, naming that
  // row's setting.
  if (a.Dims() == 2 && a.Bound(0).count >= 2) {
    for (std::int32_t r = a.Lower(1); r <= a.Upper(1); ++r) {
      for (std::int32_t c = a.Lower(0) + 1; c <= a.Upper(0); ++c) {
        if (IsMask(a.At(c, r))) throw MaskedValueError(a.At(a.Lower(0), r).ToString());
      }
    }
  }
  // Every element is then searched too, nested arrays included; the table pass runs first, so a
  // masked cell is reported with its row's ID rather than "?".
  for (const Variant& e : a.Elements()) RefuseMaskedValues(e);
}

}  // namespace

bool CallRecord::Succeeded() const {
  // A failed dispatch never counts, whatever value came back.
  if (status != framework::status::kOk) return false;
  const bool isBool = value.Kind() == VarKind::Bool;
  // Public methods answer true or false; a private one ("Init", "Open") fails with false.
  return isPublic ? isBool && value.AsBool() : !isBool || value.AsBool();
}

std::vector<std::string> ClosestMethodNames(const framework::TMethodArray& methods,
                                            std::string_view name, std::size_t count) {
  // Levenshtein distance over bytes of the folded names; method names are ASCII.
  const auto fold = [](std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  };
  const std::string wanted = fold(name);
  const auto distance = [&](const std::string& other) {
    // One row of the edit-distance table, indexed by prefix length of `other`; row[j] starts as j,
    // the cost of building that prefix from nothing.
    std::vector<std::size_t> row(other.size() + 1);
    for (std::size_t j = 0; j < row.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= wanted.size(); ++i) {
      // diagonal keeps the previous row's value at j-1 before it is overwritten, the base of a
      // match or substitution.
      std::size_t diagonal = row[0];
      row[0] = i;
      for (std::size_t j = 1; j <= other.size(); ++j) {
        const std::size_t above = row[j];
        // Cheapest of a deletion, an insertion, or a match/substitution. Example: "opn" against
        // "open" ends with row.back() == 1, one inserted letter.
        row[j] = std::min(
            {row[j] + 1, row[j - 1] + 1, diagonal + (wanted[i - 1] == other[j - 1] ? 0 : 1)});
        diagonal = above;
      }
    }
    return row.back();
  };
  // Close: a few letters wrong (a third of the name, at least two), or the name holds what was
  // typed ("Receipt"). When nothing is close, the nearest name alone.
  const std::size_t near = std::max<std::size_t>(2, wanted.size() / 3);
  std::vector<std::pair<std::size_t, std::size_t>> ranked;  // distance, index in the table
  for (std::size_t i = 0; i < methods.size(); ++i) {
    const std::string folded = fold(methods[i].Name);
    const std::size_t d = distance(folded);
    const bool holds = !wanted.empty() && folded.find(wanted) != std::string::npos;
    // A name containing what was typed is pulled down to at most `near`. Example: "receipt" (7
    // letters, near = 2) against "printreceipt" has distance 5 but ranks as 2, so it is listed.
    ranked.emplace_back(holds ? std::min(d, near) : d, i);
  }
  // stable_sort keeps equal distances in method-table order.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> names;
  for (const auto& [d, i] : ranked) {
    // The first name is taken whatever its distance, so only an empty table or count 0 gives no
    // names; after it, the first name farther than `near` ends the list, since the rest are no
    // nearer.
    if (names.size() == count || (!names.empty() && d > near)) break;
    names.push_back(methods[i].Name);
  }
  return names;
}

std::string StatusName(std::int32_t status) {
  namespace st = framework::status;
  switch (status) {
    case st::kOk:
      return "S_OK";
    case st::kNotImpl:
      return "E_NOTIMPL";
    case st::kFail:
      return "E_FAIL";
    case st::kInvalidArg:
      return "E_INVALIDARG";
    case st::kMemberNotFound:
      return "DISP_E_MEMBERNOTFOUND";
    case st::kDispException:
      return "DISP_E_EXCEPTION";
  }
  char buffer[16];
  // Any other status is printed as eight hex digits of its unsigned bit pattern, e.g. 1001 gives
  // "0x000003E9".
  std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<unsigned>(status));
  return buffer;
}

Variant BooleanSettingValue(const Variant& value) {
  switch (value.Kind()) {
    case VarKind::Bool:
      return value;
    case VarKind::String:
      // Text goes through the same reading as --setting: true/false in any letter case, or 1/0.
      return SettingValueFromText("Boolean", value.AsString());
    default:
      // Numbers other than Currency are accepted only when exactly 0 or 1; 0.5 or 2 reaches the
      // error instead of being read as off or on.
      if (value.IsNumeric() && value.Kind() != VarKind::Currency) {
        const double number = value.ToDouble();
        if (number == 0 || number == 1) return Variant(number == 1);
      }
      throw HostError("expected true or false, got " + VariantToJsonText(value));
  }
}

Variant SettingValueFromText(std::string_view type, std::string_view text) {
  if (type == "String") return Variant(text);
  if (type == "Boolean") {
    if (text::EqualsNoCase(text, "true") || text == "1") return Variant(true);
    if (text::EqualsNoCase(text, "false") || text == "0") return Variant(false);
    throw HostError("expected true or false, got " + Quoted(text));
  }
  if (type == "Number") {
    // An integer fitting int32 stays an integer: "12" gives int32 12, while "12.5" or a value
    // beyond int32 falls to the double parse. "12abc", " 12" or "+5" fail both, because from_chars
    // must consume the whole text and takes no sign "+" or spaces.
    std::int32_t i = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), i);
    if (ec == std::errc() && end == text.data() + text.size()) return Variant(i);
    double d = 0;
    auto [dend, dec] = std::from_chars(text.data(), text.data() + text.size(), d);
    if (dec == std::errc() && dend == text.data() + text.size()) return Variant(d);
    throw HostError("expected a number, got " + Quoted(text));
  }
  if (type == "Date") {
    try {
      // A date goes through the JSON value reader as a {"date": text} object, so it reads what a
      // date in a JSON settings file reads; its error becomes a HostError.
      return VariantFromJson(nlohmann::json{{"date", std::string(text)}});
    } catch (const VariantJsonError& e) {
      throw HostError(e.what());
    }
  }
  // Any other type name keeps the text as a string.
  return Variant(text);
}

HostSession::HostSession(framework::ObjectPtr<framework::TBaseObject> object,
                         std::shared_ptr<LateBoundObject> manager)
    : object_(std::move(object)), manager_(std::move(manager)) {}

bool HostSession::IsPublicMethod(std::string_view name) const {
  const std::int32_t id = object_->FindMethod(name);
  // A negative identifier means the name is unknown; otherwise it indexes the method table.
  return id >= 0 && object_->Methods()[static_cast<std::size_t>(id)].IsPublic;
}

CallRecord HostSession::Call(std::string_view name, std::vector<Variant> args) {
  if (text::EqualsNoCase(name, "SetSettings")) {
    // Checked before anything is dispatched, so a masked value never reaches the driver.
    for (const Variant& arg : args) RefuseMaskedValues(arg);
  }
  CallRecord record;
  record.name = std::string(name);
  record.isPublic = IsPublicMethod(name);
  // Example: a public method called with only InData gets [InData, Empty, 0]; with no argument,
  // [Empty, Empty, 0]. Two or more arguments are passed as given.
  if (record.isPublic && args.size() <= 1) {
    args.resize(3);
    args[2] = Variant(0);
  }
  // record.args is the parameter array as the call left it, so by-reference outputs such as
  // OutData are read from it.
  auto result = object_->CallMethod(name, ParamArray(std::move(args)));
  record.status = result.status;
  record.value = std::move(result.result);
  record.args = std::move(result.params);
  record.exception = std::move(result.exception);
  // An unknown name is still dispatched, so status and value are the object's own answer; only the
  // detail is made here.
  if (object_->FindMethod(name) < 0) {
    std::string closest;
    for (const std::string& n : ClosestMethodNames(object_->Methods(), name))
      closest += (closest.empty() ? "" : ", ") + n;
    record.detail = "the driver has no method " + Quoted(name) + "; the closest: " + closest +
                    " (feliks methods lists them all)";
  } else if (!record.Succeeded()) {
    record.detail = object_->LastResultDetail();
  }
  return record;
}

std::vector<CallRecord> HostSession::Attach(const std::string& deviceId) {
  std::vector<CallRecord> records;
  // Open is tried only when Init succeeded, so a failed Init leaves a single record.
  records.push_back(Call("Init", {Variant(manager_), Variant(std::string())}));
  if (!records.back().Succeeded()) return records;
  records.push_back(Call("Open", {Variant(deviceId), Variant(std::string())}));
  return records;
}

namespace {

// Column 0 ID, 1 value, 2 type name, ... one row per setting.
VariantArray SettingsTable(HostSession& session) {
  // With no arguments the public "GetSettings" gets [Empty, Empty, 0], and its table comes back in
  // args[1].
  CallRecord current = session.Call("GetSettings", {});
  try {
    if (current.Succeeded() && current.args.size() > 1) {
      // OutData must be a 1-D array whose element 0 is the 2-D table; AsArray throws VariantError
      // on any other shape, which is caught below.
      const VariantArray& table = current.args[1].AsArray().At(0).AsArray();
      // At least three columns are needed because callers read the ID (0), value (1) and type name
      // (2).
      if (table.Dims() == 2 && table.Bound(0).count >= 3) return table;
    }
  } catch (const VariantError&) {
  }
  throw HostError("the driver did not give its settings table");
}

}  // namespace

std::optional<Variant> HostSession::SettingValue(std::string_view id) {
  const VariantArray table = SettingsTable(*this);
  // Rows are taken from 0, the lower bound BuildSettingsTable gives; the first case-insensitive
  // match wins.
  for (std::int32_t row = 0; row < table.Bound(1).count; ++row) {
    if (text::EqualsNoCase(table.At(0, row).ToString(), id)) return table.At(1, row);
  }
  return std::nullopt;
}

CallRecord HostSession::ApplySettings(const std::vector<SettingAssignment>& settings) {
  const VariantArray table = SettingsTable(*this);
  const std::int32_t rows = table.Bound(1).count;
  // Two columns (ID, value) and one row per assignment, in the order given.
  VariantArray update = VariantArray::Make2D(2, static_cast<std::int32_t>(settings.size()));
  for (std::size_t i = 0; i < settings.size(); ++i) {
    const SettingAssignment& s = settings[i];
    std::int32_t row = 0;
    while (row < rows && !text::EqualsNoCase(table.At(0, row).ToString(), s.id)) ++row;
    // An unknown ID aborts before SetSettings, listing every ID the driver reported.
    if (row == rows) {
      std::string known;
      for (std::int32_t r = 0; r < rows; ++r) known += (r ? ", " : "") + table.At(0, r).ToString();
      throw HostError("the driver has no setting " + Quoted(s.id) + "; its settings: " + known);
    }
    Variant value;
    // The mask is refused whether it came as a JSON value or as command-line text.
    if (s.value ? IsMask(*s.value) : s.text == framework::kMaskedValue)
      throw MaskedValueError(s.id);
    try {
      const std::string type = table.At(2, row).ToString();
      // A given value is used as it is; text is converted by the type name in column 2.
      value = s.value ? *s.value : SettingValueFromText(type, s.text);
      // A Boolean reads the same from --setting, --settings and a scenario: true, false, 1, 0
      // (as text too); anything else is refused rather than read as off.
      if (s.value && type == "Boolean") value = BooleanSettingValue(*s.value);
    } catch (const HostError& e) {
      // Conversion errors are prefixed with the setting's ID.
      throw HostError("setting " + Quoted(s.id) + ": " + e.what());
    }
    const auto r = static_cast<std::int32_t>(i);
    // The ID is written as the driver spells it, not as the user typed it.
    update.At(0, r) = table.At(0, row);
    update.At(1, r) = std::move(value);
  }
  // The update is wrapped in a one-element list, the same shape "GetSettings" hands out.
  std::vector<Variant> inData{Variant(std::move(update))};
  CallRecord applied = Call("SetSettings", {Variant(VariantArray::FromList(std::move(inData)))});
  if (!applied.Succeeded()) {
    // The message shows OutData when the call gave back at least two arguments, else the call's
    // value.
    throw HostError("SetSettings failed: " +
                    VariantToJsonText(applied.args.size() > 1 ? applied.args[1] : applied.value));
  }
  return applied;
}

}  // namespace feliks::host
