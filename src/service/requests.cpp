/*
 * Turns the parsed JSON body of a document request into one DocumentCall: the driver method to
 * run, its positional input data, and which register counter can later tell whether a document
 * whose answer was lost was registered. Small readers (Text, Flag, Integer, Money, Amount,
 * Quantity, Date, List) each take one field by name. Each falls back when the field is absent and
 * throws RequestError through Bad, with a path such as "items[2].price", when the kind or range is
 * wrong. MapReceipt also sums lines and payments in kopecks, so a receipt the register would stop
 * at its closing command is refused before anything is queued.
 */
#include "service/requests.h"

#include <cmath>

#include "device/feliks_rmk.h"
#include "host/variant_json.h"
#include "service/json_field.h"

namespace feliks::service {
namespace {

using nlohmann::json;

// Every reader's failure goes through here, so each error text has the form "<field path>: <what
// was expected>", with `where` being either empty or a prefix ending in ".".
[[noreturn]] void Bad(const std::string& where, const std::string& what) {
  throw RequestError(where + ": " + what);
}

// An absent field yields `fallback`; a present one must be a JSON string, and any other kind
// throws.
std::string Text(const json& o, const char* name, const std::string& where,
                 std::string fallback = {}) {
  const json* v = Field(o, name);
  if (v == nullptr) return fallback;
  if (!v->is_string()) Bad(where + name, "a text expected");
  return v->get<std::string>();
}

bool Flag(const json& o, const char* name, const std::string& where, bool fallback) {
  const json* v = Field(o, name);
  if (v == nullptr) return fallback;
  if (!v->is_boolean()) Bad(where + name, "true or false expected");
  return v->get<bool>();
}

// The range is checked on the long long before narrowing, so the cast at the end never changes the
// value. When `required` is set, `fallback` is never returned. Example: an absent department gives
// 1, while 0..kMaxDepartment is accepted when it is given.
std::int32_t Integer(const json& o, const char* name, const std::string& where,
                     std::int32_t fallback, std::int32_t min, std::int32_t max,
                     bool required = false) {
  const json* v = Field(o, name);
  if (v == nullptr) {
    if (required) Bad(where + name, "required");
    return fallback;
  }
  if (!v->is_number_integer()) Bad(where + name, "an integer expected");
  const auto n = v->get<long long>();
  if (n < min || n > max)
    Bad(where + name, std::to_string(min) + ".." + std::to_string(max) + " expected");
  return static_cast<std::int32_t>(n);
}

// Money: a JSON number or a decimal text ("12.34"), at most four decimals.
Variant Money(const json& o, const char* name, const std::string& where, bool required) {
  // Absent and not required gives an empty Variant, which callers such as Amount and the receipt's
  // "total" keep as "not given".
  const json* v = Field(o, name);
  if (v == nullptr) {
    if (required) Bad(where + name, "required");
    return Variant();
  }
  if (!v->is_number() && !v->is_string()) Bad(where + name, "a number or a decimal text expected");
  try {
    // The value is wrapped as {"currency": v} so that the shared host conversion decides which
    // forms and how many decimals pass. Its error is rethrown as this field's RequestError.
    return host::VariantFromJson(json{{"currency", *v}});
  } catch (const host::VariantJsonError&) {
    Bad(where + name, "a number or a decimal text expected");
  }
}

// The register's largest amount, as the error names it.
constexpr const char* kLargestAmount = "21474836.47";

// Money the register takes as an amount: not negative unless `signedAmount`, and within what
// its wire field carries. Checked here so that the register never opens a document that one
// of its values would make it refuse halfway.
Variant Amount(const json& o, const char* name, const std::string& where, bool required,
               bool signedAmount = false) {
  // An empty Variant (an optional amount left out) skips both checks. Discounts pass
  // `signedAmount`, so a negative discount is accepted here.
  Variant v = Money(o, name, where, required);
  if (v.IsEmpty()) return v;
  const Currency c = v.ToCurrency();
  if (!signedAmount && c.scaled < 0) Bad(where + name, "0 or more expected");
  if (!device::AmountFitsWire(c)) {
    Bad(where + name, std::string("at most ") + kLargestAmount + " in size expected");
  }
  return v;
}

Variant Quantity(const json& o, const char* name, const std::string& where) {
  const json* v = Field(o, name);
  // An absent quantity counts as one.
  if (v == nullptr) return Variant(1.0);
  if (!v->is_number()) Bad(where + name, "a number expected");
  const double q = v->get<double>();
  // The negated comparison refuses zero and negative quantities in one test, before the wire-size
  // check.
  if (!(q > 0) || !device::QuantityFitsWire(q)) {
    Bad(where + name, "a positive number up to 2147483.647 expected");
  }
  return Variant(q);
}

// Local calendar time "YYYY-MM-DD" or "YYYY-MM-DDTHH:MM:SS".
Variant Date(const json& o, const char* name, const std::string& where, bool required) {
  const json* v = Field(o, name);
  if (v == nullptr) {
    if (required) Bad(where + name, "required");
    return Variant();
  }
  if (!v->is_string()) Bad(where + name, "a date \"YYYY-MM-DD[THH:MM:SS]\" expected");
  std::string s = v->get<std::string>();
  // A bare day "YYYY-MM-DD" (10 characters) gets midnight appended, so the host conversion only
  // ever sees the full form.
  if (s.size() == 10) s += "T00:00:00";
  try {
    return host::VariantFromJson(json{{"date", s}});
  } catch (const host::VariantJsonError&) {
    Bad(where + name, "a date \"YYYY-MM-DD[THH:MM:SS]\" expected");
  }
}

const json& List(const json& o, const char* name, bool required) {
  // A function-local static is returned for an absent list, so the caller can bind a reference
  // that outlives this call. The error path is the bare name because lists are read only at the
  // top level.
  static const json kEmpty = json::array();
  const json* v = Field(o, name);
  if (v == nullptr) {
    if (required) Bad(name, "required");
    return kEmpty;
  }
  if (!v->is_array()) Bad(name, "a list expected");
  return *v;
}

void OnlyKnownFields(const json& o, std::initializer_list<const char*> names,
                     const std::string& where) {
  // The first key that is not in `names` throws, so a misspelt field is refused rather than
  // ignored.
  for (const auto& [name, value] : o.items()) {
    bool known = false;
    for (const char* n : names) known = known || name == n;
    if (!known) Bad(where + name, "unknown field");
  }
}

// The item table: columns [0 name, 3 department, 4 price, 5 quantity, 6 amount, 7 discount
// amount, 8 discount percent, 10 tax group], one row per item, indexed [column, row].
constexpr std::int32_t kItemColumns = 14;
constexpr std::int32_t kPaymentTypes = 4;  // 1 cash, 2..4 the register's other payment types

// Formats a signed kopeck count for error texts. 1234 gives "12.34". -5 gives "-0.05": the
// magnitude is 5, the cents "5" are padded to "05", and the units are 0.
std::string Kopecks(std::int64_t kopecks) {
  const std::int64_t size = kopecks < 0 ? -kopecks : kopecks;
  std::string cents = std::to_string(size % 100);
  if (cents.size() < 2) cents.insert(0, "0");
  return (kopecks < 0 ? "-" : "") + std::to_string(size / 100) + "." + cents;
}
constexpr std::int32_t kPaymentColumns = 4;
constexpr std::int32_t kCommonElements = 14;

DocumentCall MapReceipt(const json& body) {
  // "key" is allowed here even though it never reaches the call.
  OnlyKnownFields(body,
                  {"key", "type", "fiscal", "items", "payments", "total", "header", "text",
                   "footer", "cashier", "number", "date"},
                  "");
  const std::string type = Text(body, "type", "", "sale");
  if (type != "sale" && type != "return") Bad("type", "\"sale\" or \"return\" expected");
  const bool fiscal = Flag(body, "fiscal", "", true);
  const json& items = List(body, "items", true);
  if (items.empty()) Bad("items", "at least one item expected");
  if (items.size() > 1000) Bad("items", "at most 1000 items");
  const json& payments = List(body, "payments", false);
  if (payments.size() > 100) Bad("payments", "at most 100 payments");

  // One column per field position and one row per item; cells not set below stay empty Variants.
  VariantArray itemTable =
      VariantArray::Make2D(kItemColumns, static_cast<std::int32_t>(items.size()));
  std::int64_t due = 0;  // kopecks
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string where = "items[" + std::to_string(i) + "].";
    const json& it = items[i];
    if (!it.is_object()) Bad("items[" + std::to_string(i) + "]", "an object expected");
    OnlyKnownFields(
        it, {"name", "price", "quantity", "department", "discount", "discountPercent", "tax"},
        where);
    const auto r = static_cast<std::int32_t>(i);
    itemTable.At(0, r) = Variant(Text(it, "name", where));
    itemTable.At(3, r) = Variant(Integer(it, "department", where, 1, 0, device::kMaxDepartment));
    const Variant price = Amount(it, "price", where, true);
    const Variant quantity = Quantity(it, "quantity", where);
    const Variant discount = Amount(it, "discount", where, false, true);
    itemTable.At(4, r) = price;
    itemTable.At(5, r) = quantity;
    itemTable.At(7, r) = discount;
    itemTable.At(8, r) = Amount(it, "discountPercent", where, false, true);
    // The tax group is written only when it is given, so an absent one leaves column 10 empty
    // rather than 0.
    if (Field(it, "tax") != nullptr)
      itemTable.At(10, r) = Variant(Integer(it, "tax", where, 0, 0, device::kMaxDepartment));
    // The line's amount in kopecks, as the register rounds it, and what the receipt is due.
    const double line =
        std::round(static_cast<double>(price.ToCurrency().scaled) / 100.0 * quantity.ToDouble());
    // The currency's scaled value divided by 100 gives kopecks, so it counts ten-thousandths.
    // Example: price 12.34 (scaled 123400) × quantity 1.5 gives 1851 kopecks. The limit of
    // 2147483647 kopecks is kLargestAmount.
    if (!(line <= 2147483647.0)) {
      Bad(where + "quantity",
          std::string("price × quantity at most ") + kLargestAmount + " expected");
    }
    // The discount is truncated to whole kopecks. A negative discount makes `off` negative and
    // raises what is due; a discount above the line's amount is refused.
    const std::int64_t off = discount.IsEmpty() ? 0 : discount.ToCurrency().scaled / 100;
    if (off > static_cast<std::int64_t>(line)) {
      Bad(where + "discount", "at most the line's amount (price × quantity) expected");
    }
    due += static_cast<std::int64_t>(line) - off;
  }
  VariantArray paymentTable =
      VariantArray::Make2D(kPaymentColumns, static_cast<std::int32_t>(payments.size()));
  std::int64_t paid = 0, paidNonCash = 0;  // kopecks
  for (std::size_t i = 0; i < payments.size(); ++i) {
    const std::string where = "payments[" + std::to_string(i) + "].";
    const json& p = payments[i];
    if (!p.is_object()) Bad("payments[" + std::to_string(i) + "]", "an object expected");
    OnlyKnownFields(p, {"type", "amount", "name"}, where);
    const auto r = static_cast<std::int32_t>(i);
    // "type" is required, so the fallback 1 is never used. Only 1..kPaymentTypes passes, and
    // amounts may not be negative.
    const std::int32_t kind = Integer(p, "type", where, 1, 1, kPaymentTypes, true);
    const Variant amount = Amount(p, "amount", where, true);
    paymentTable.At(0, r) = Variant(kind);
    paymentTable.At(1, r) = amount;
    paymentTable.At(3, r) = Variant(Text(p, "name", ""));
    // Payments are summed in kopecks like the lines, and only type 1 is left out of the non-cash
    // sum.
    const std::int64_t kopecks = amount.ToCurrency().scaled / 100;
    paid += kopecks;
    if (kind != 1) paidNonCash += kopecks;
  }
  // What the register refuses at the closing command, after it printed the items: a payment
  // below the total, card payments over it, a return paid back beyond it. A kopeck a line is
  // left to the register's rounding.
  const std::int64_t slack = static_cast<std::int64_t>(items.size());
  // The checks run only when payments are given and the receipt is fiscal. Example with three
  // items due 1000 kopecks: paid 998 passes (998 + 3 ≥ 1000), while paid 996 is refused.
  if (!payments.empty() && fiscal) {
    if (paid + slack < due) {
      Bad("payments", "the payments (" + Kopecks(paid) + ") are below the receipt's total (" +
                          Kopecks(due) + ")");
    }
    if (paidNonCash > due + slack) {
      Bad("payments", "the payments other than cash (" + Kopecks(paidNonCash) +
                          ") are over the receipt's total (" + Kopecks(due) + ")");
    }
    if (type == "return" && paid > due + slack) {
      Bad("payments",
          "a return pays back at most its total (" + Kopecks(due) + "), not " + Kopecks(paid));
    }
  }
  // Positions not set below stay empty Variants. "total" is passed through as given and is never
  // compared with `due`.
  std::vector<Variant> common(kCommonElements);
  common[0] = Variant(std::int32_t{type == "sale" ? 0 : 1});
  common[1] = Variant(fiscal);
  common[4] = Amount(body, "total", "", false);
  common[6] = Variant(Text(body, "header", ""));
  common[7] = Variant(Text(body, "text", ""));
  // "number" accepts 0..999999 and is 0 when absent.
  common[9] = Variant(Integer(body, "number", "", 0, 0, 999999));
  common[11] = Date(body, "date", "", false);
  common[12] = Variant(Text(body, "footer", ""));
  common[13] = Variant(Text(body, "cashier", ""));
  DocumentCall call;
  call.kind = "receipt";
  call.method = "PrintReceipt";
  // The driver gets one list of three, in this order: the item table, the payment table, and the
  // common list.
  call.inData = Variant(
      VariantArray::FromList({Variant(std::move(itemTable)), Variant(std::move(paymentTable)),
                              Variant(VariantArray::FromList(std::move(common)))}));
  // A non-fiscal copy moves no counter: its lost answer cannot be settled.
  call.counter = fiscal ? Counter::kReceipt : Counter::kNone;
  call.fiscal = fiscal;
  return call;
}

}  // namespace

// Accepts 1..128 characters from '!' to '~'. A space, control characters and any byte above '~'
// are refused.
bool IsValidKey(const std::string& key) {
  if (key.empty() || key.size() > 128) return false;
  for (char c : key) {
    if (c <= ' ' || c > '~') return false;
  }
  return true;
}

std::string CanonicalBody(const std::string& registerId, const std::string& kind,
                          const json& body) {
  // The key is erased from a copy, so a request that gives its key in the Idempotency-Key header
  // and one that gives it as the "key" field compare equal. nlohmann's default object keeps its
  // keys sorted, so the dump has a fixed key order. The register id and kind prefix keeps equal
  // bodies on different registers or routes apart.
  json copy = body;
  copy.erase("key");
  return registerId + " " + kind + " " + copy.dump();
}

DocumentCall MapDocument(const std::string& kind, const json& body) {
  // Every kind needs an object body; the receipt's own field checks live in MapReceipt.
  if (!body.is_object()) throw RequestError("body: a JSON object expected");
  if (kind == "receipt") return MapReceipt(body);
  DocumentCall call;
  call.kind = kind;
  if (kind == "text") {
    OnlyKnownFields(body, {"key", "text", "noCut"}, "");
    const json* t = Field(body, "text");
    // The text is required and must be a string; the call is marked non-fiscal.
    if (t == nullptr || !t->is_string()) Bad("text", "a text expected");
    call.method = "PrintText";
    call.fiscal = false;
    call.inData = Variant(VariantArray::FromList(
        {Variant(t->get<std::string>()), Variant(Flag(body, "noCut", "", false))}));
  } else if (kind == "open-shift") {
    OnlyKnownFields(body, {"key", "cashierId", "cashier"}, "");
    // The counter stays kNone for an opened shift, so a lost answer of this kind stays unknown.
    call.method = "OpenDay";
    call.inData = Variant(VariantArray::FromList(
        {Variant(Text(body, "cashierId", "")), Variant(Text(body, "cashier", ""))}));
  } else if (kind == "x-report") {
    // Only "key" is allowed, and inData stays an empty Variant.
    OnlyKnownFields(body, {"key"}, "");
    call.method = "PrintXReport";
  } else if (kind == "z-report") {
    OnlyKnownFields(body, {"key"}, "");
    call.method = "PrintZReport";
    call.counter = Counter::kShift;
  } else if (kind == "cash") {
    OnlyKnownFields(body, {"key", "direction", "amount"}, "");
    const std::string direction = Text(body, "direction", "");
    if (direction != "in" && direction != "out") Bad("direction", "\"in\" or \"out\" expected");
    const Variant amount = Money(body, "amount", "", true);
    // The amount must be above zero and fit the wire. The direction goes to the driver as 1 for
    // "in" and 0 for "out", and cashDelta carries the same sum with the drawer's sign.
    const Currency sum = amount.ToCurrency();
    if (sum.scaled <= 0) Bad("amount", "a positive amount expected");
    if (!device::AmountFitsWire(sum)) {
      Bad("amount", std::string("at most ") + kLargestAmount + " expected");
    }
    call.method = "Encash";
    call.inData =
        Variant(VariantArray::FromList({Variant(std::int32_t{direction == "in" ? 1 : 0}), amount}));
    call.counter = Counter::kCash;
    call.cashDelta = direction == "in" ? sum : Currency{-sum.scaled};
  } else if (kind == "report") {
    OnlyKnownFields(body, {"key", "by", "from", "to", "shift"}, "");
    const std::string by = Text(body, "by", "");
    call.method = "PrintExtReport";
    if (by == "dates") {
      const Variant from = Date(body, "from", "", true);
      const Variant to = Date(body, "to", "", true);
      // Both dates must lie in the register's range, and `to` may equal `from` but not precede it.
      // The list's first element is what tells the by-dates form from the by-shifts form.
      if (!device::IsRegisterDate(from.AsDate())) Bad("from", "a date in 2000..2099 expected");
      if (!device::IsRegisterDate(to.AsDate())) Bad("to", "a date in 2000..2099 expected");
      if (to.AsDate().days < from.AsDate().days) Bad("to", "not before \"from\" expected");
      call.inData = Variant(VariantArray::FromList({Variant(std::int32_t{12}), from, to}));
    } else if (by == "shifts") {
      // Both shift numbers are required and start at 1. The by-shifts list keeps two empty slots
      // where the by-dates form has its dates.
      const std::int32_t from = Integer(body, "from", "", 0, 1, device::kMaxShiftNumber, true);
      const std::int32_t to = Integer(body, "to", "", 0, 1, device::kMaxShiftNumber, true);
      if (to < from) Bad("to", "not below \"from\" expected");
      call.inData = Variant(VariantArray::FromList(
          {Variant(std::int32_t{13}), Variant(), Variant(), Variant(from), Variant(to)}));
    } else {
      Bad("by", "\"dates\" or \"shifts\" expected");
    }
  } else {
    // Any route kind other than the seven handled above ends here.
    throw RequestError("no such document kind: " + kind);
  }
  return call;
}

}  // namespace feliks::service
