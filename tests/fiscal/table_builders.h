// Host tables as the host builds them: two-dimensional arrays indexed [column, row], and the
// one-dimensional common parameters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/locale.h"
#include "core/ole_date.h"
#include "core/variant.h"

namespace feliks::fiscal::testing {

// The fiscal host methods, in the order the host sees their identifiers.
inline constexpr const char* kFiscalMethods[] = {"OpenDay",
                                                 "PrintReceipt",
                                                 "Encash",
                                                 "PrintXReport",
                                                 "PrintExtReport",
                                                 "PrintZReport",
                                                 "PrintTemplateDocument",
                                                 "GetCountersInfo",
                                                 "GetLastDocInfo",
                                                 "OpenDrawer",
                                                 "GetFPStateInfo",
                                                 "GetDateTime",
                                                 "SetDateTime",
                                                 "PrintText",
                                                 "UploadTemplate",
                                                 "DownloadTemplate",
                                                 "OpenCheck",
                                                 "CancelCheck",
                                                 "PrintEGAISSubReport"};

// Builds the host's InData for the fiscal methods from plain structs: item and payment tables
// become two-dimensional Variant arrays indexed (column, row), and the common parameters become a
// one-dimensional list. Money turns rouble amounts into the fixed-point Currency that the monetary
// cells carry. Each builder takes a column or element count, so a test can make a table shorter
// than the driver accepts; cells beyond the builder's layout keep their default Variant. BadShapes
// combines these builders into malformed inputs, each paired with the text its refusal must give.
struct Item {
  std::string name;
  std::int32_t department = 1;
  double price = 0;  // in roubles
  double quantity = 1;
  double discount = 0;
  double percent = 0;
  std::int32_t tax = -1;
};

struct Payment {
  // Written to column 0 of the payment table.
  std::int32_t type = 1;
  double amount = 0;
  std::string name = "Наличными";
};

// Four decimal places with rounding half away from zero: 52.9 becomes 529000, and -1.23456 becomes
// -12346.
inline Currency Money(double roubles) {
  return Currency{static_cast<std::int64_t>(roubles * 10000 + (roubles < 0 ? -0.5 : 0.5))};
}

inline Variant ItemTable(const std::vector<Item>& items, std::int32_t columns = 19) {
  // Make2D takes the column count first, matching At(column, row).
  VariantArray table = VariantArray::Make2D(columns, static_cast<std::int32_t>(items.size()));
  for (std::int32_t r = 0; r < static_cast<std::int32_t>(items.size()); ++r) {
    const Item& it = items[static_cast<std::size_t>(r)];
    // Columns 0 to 10 in order: name, two empty strings, department, price, quantity, an empty
    // string, discount, percent, a zero amount and tax.
    const Variant cells[] = {Variant(it.name),
                             Variant(""),
                             Variant(""),
                             Variant(it.department),
                             Variant(Money(it.price)),
                             Variant(it.quantity),
                             Variant(""),
                             Variant(Money(it.discount)),
                             Variant(Money(it.percent)),
                             Variant(Money(0)),
                             Variant(it.tax)};
    // The c < 11 bound stops at the last cell built, so columns past 10 keep their default, and a
    // table given 8 or 9 columns loses its trailing cells.
    for (std::int32_t c = 0; c < columns && c < 11; ++c) table.At(c, r) = cells[c];
  }
  return Variant(std::move(table));
}

inline Variant PaymentTable(const std::vector<Payment>& payments, std::int32_t columns = 5) {
  VariantArray table = VariantArray::Make2D(columns, static_cast<std::int32_t>(payments.size()));
  for (std::int32_t r = 0; r < static_cast<std::int32_t>(payments.size()); ++r) {
    const Payment& p = payments[static_cast<std::size_t>(r)];
    // Each cell is set only if its column exists, so a one-column table holds just the type;
    // column 2 and columns past 3 are never filled.
    if (columns > 0) table.At(0, r) = Variant(p.type);
    if (columns > 1) table.At(1, r) = Variant(Money(p.amount));
    if (columns > 3) table.At(3, r) = Variant(p.name);
  }
  return Variant(std::move(table));
}

struct Common {
  // Element 0 of the common parameters.
  std::int32_t kind = 0;  // 0 sale
  bool fiscal = true;
  double total = 0;
  std::string header;
  std::string extra;
  std::int32_t number = 0;
  // Element 11 unless dateCell is set.
  OleDate date = MakeOleDate(2026, 12, 12, 10, 30, 0);
  // Lets a test put any Variant, such as a string or a double, where the date goes.
  std::optional<Variant> dateCell;  // element 11 as it stands, instead of `date`
  std::string trailer;
  std::string cashier;
};

inline Variant CommonParams(const Common& c, std::int32_t elements = 19) {
  // Elements past the fourteen values below stay default, and a smaller count cuts the list off,
  // as in the cases with 1 and 3 elements.
  std::vector<Variant> v(static_cast<std::size_t>(elements));
  // The total fills both element 3 and element 4, while elements 2, 8 and 10 are fixed integer
  // zeros.
  const Variant values[] = {
      Variant(c.kind),         Variant(c.fiscal),        Variant(std::int32_t{0}),
      Variant(Money(c.total)), Variant(Money(c.total)),  Variant(""),
      Variant(c.header),       Variant(c.extra),         Variant(std::int32_t{0}),
      Variant(c.number),       Variant(std::int32_t{0}), c.dateCell.value_or(Variant(c.date)),
      Variant(c.trailer),      Variant(c.cashier)};
  for (std::size_t i = 0; i < v.size() && i < std::size(values); ++i) v[i] = values[i];
  return Variant(VariantArray::FromList(std::move(v)));
}

// Wraps the values as a one-dimensional array, the shape InData itself takes.
inline Variant List(std::vector<Variant> values) {
  return Variant(VariantArray::FromList(std::move(values)));
}

// InData that every driver must refuse with 1004 before it touches the register, and what the
// detail of the refusal must say (the place and what was wrong).
struct ShapeCase {
  // The host method's name, as in kFiscalMethods.
  const char* method;
  Variant in;
  // The expected text of the refusal: where the problem is and what was given there.
  const char* detail;
};

inline std::vector<ShapeCase> BadShapes() {
  // Brace order follows Item's fields: the name, then department, price and quantity, each 1;
  // Payment's {1, 1} is type 1 with amount 1.
  const Variant table = ItemTable({{"Товар", 1, 1, 1}});
  const Variant pays = PaymentTable({{1, 1}});
  const Variant common = CommonParams({});
  const Variant oneD = List({Variant(1)});
  // Builds a full, otherwise valid InData with one item cell replaced; three rows are built so
  // that row 2 exists.
  const auto itemCell = [&](std::int32_t row, std::int32_t column, Variant value) {
    Variant items = ItemTable({{"Товар", 1, 1, 1}, {"Товар", 1, 1, 1}, {"Товар", 1, 1, 1}});
    // The table is changed in place through AsArray, with the column before the row.
    items.AsArray().At(column, row) = std::move(value);
    return List({items, pays, common});
  };
  // Two payment rows, so row 1 can be replaced.
  const auto paymentCell = [&](std::int32_t row, std::int32_t column, Variant value) {
    Variant payments = PaymentTable({{1, 1}, {1, 1}});
    payments.AsArray().At(column, row) = std::move(value);
    return List({table, payments, common});
  };
  // Replaces element `element` of a full common parameter list; elements 0, 1 and 4 are the ones
  // tested.
  const auto commonElement = [&](std::int32_t element, Variant value) {
    Variant params = CommonParams({});
    params.AsArray().At(element) = std::move(value);
    return List({table, pays, params});
  };
  std::vector<ShapeCase> cases{
      {"PrintReceipt", Variant(), "InData: missing"},
      {"PrintReceipt", Variant("таблица"), "InData: an array is needed, got \"таблица\""},
      {"PrintReceipt", List({table, pays}), "InData element 2 (CommonParameters): missing"},
      {"PrintReceipt", List({table, pays, Variant(5)}),
       "InData element 2 (CommonParameters): an array is needed, got Integer 5"},
      {"PrintReceipt", List({oneD, pays, common}),
       "ItemTable: a 2-dimensional array is needed, got a 1-dimensional array"},
      {"PrintReceipt", List({table, pays, table}),
       "CommonParameters: a 1-dimensional array is needed, got a 2-dimensional array"},
      {"PrintReceipt", List({table, pays, CommonParams({}, 1)}),
       "CommonParameters: at least 5 elements, 1 given"},
      {"PrintReceipt", List({ItemTable({{"Товар", 1, 1, 1}}, 8), pays, common}),
       "ItemTable: at least 10 columns, 8 given"},
      {"PrintReceipt", List({ItemTable({{"Товар", 1, 1, 1}}, 9), pays, common}),
       "ItemTable: at least 10 columns, 9 given"},
      {"PrintReceipt", List({table, PaymentTable({{1, 1}}, 1), common}),
       "PaymentTable: at least 2 columns, 1 given"},
      {"PrintReceipt", List({table, pays, CommonParams({}, 3)}),
       "CommonParameters: at least 5 elements, 3 given"},
      {"PrintReceipt", itemCell(2, 4, Variant("52,90руб")),
       "ItemTable row 2, column 4: a number is needed, got \"52,90руб\""},
      {"PrintReceipt", itemCell(1, 5, Variant("abc")),
       "ItemTable row 1, column 5: a number is needed, got \"abc\""},
      {"PrintReceipt", itemCell(0, 3, Variant(NullValue{})),
       "ItemTable row 0, column 3: an integer is needed, got Null"},
      {"PrintReceipt", itemCell(2, 0, Variant(NullValue{})),
       "ItemTable row 2, column 0: a string is needed, got Null"},
      {"PrintReceipt", itemCell(0, 7, Variant(1e300)),
       "ItemTable row 0, column 7: a number within range is needed, got Double"},
      {"PrintReceipt", paymentCell(1, 1, Variant("много")),
       "PaymentTable row 1, column 1: a number is needed, got \"много\""},
      {"PrintReceipt", paymentCell(0, 0, Variant(NullValue{})),
       "PaymentTable row 0, column 0: an integer is needed, got Null"},
      {"PrintReceipt", commonElement(1, Variant("да")),
       "CommonParameters element 1: a Boolean is needed, got \"да\""},
      {"PrintReceipt", commonElement(0, Variant("продажа")),
       "CommonParameters element 0: an integer is needed, got \"продажа\""},
      {"PrintReceipt", commonElement(4, Variant(NullValue{})),
       "CommonParameters element 4: a number is needed, got Null"},
      {"Encash", List({Variant("1"), Variant(5.0)}),
       "InData element 0 (EncashmentType): an integer is needed, got \"1\""},
      {"Encash", List({Variant(1), Variant("5")}),
       "InData element 1 (Sum): a number is needed, got \"5\""},
      {"Encash", List({Variant(1), Variant("52,90")}),
       "InData element 1 (Sum): a number is needed, got \"52,90\" (use a dot for the decimals: "
       "\"52.90\")"},
      {"Encash", List({Variant(1)}), "InData element 1 (Sum): missing"},
      {"Encash", List({Variant(1), Variant(1e300)}),
       "InData element 1 (Sum): a number within range is needed, got Double"},
      {"SetDateTime", List({Variant(45000.0)}),
       "InData element 0 (FPDate): a date is needed, got Double 45000"},
      {"SetDateTime", Variant(), "InData: missing"},
      {"PrintText", List({Variant(5)}),
       "InData element 0 (Text): a string is needed, got Integer 5"},
      {"PrintTemplateDocument", List({oneD, Variant(1)}), "InData element 2: missing"},
      {"PrintTemplateDocument", List({oneD, Variant("1"), Variant(0)}),
       "InData element 1 (template number): an integer is needed, got \"1\""},
      {"UploadTemplate", List({Variant(1), Variant(2), oneD}),
       "InData element 1 (template description): a string is needed, got Integer 2"},
      {"DownloadTemplate", List({Variant(1.5)}),
       "InData element 0 (template number): an integer is needed, got Double 1"},
      {"PrintExtReport", Variant(), "InData: missing"},
      {"PrintExtReport", List({Variant(3), Variant("не дата")}),
       "InData element 1 (BeginDate): a date is needed, got \"не дата\""},
      {"PrintEGAISSubReport", List({Variant("1"), Variant("2"), Variant(3), Variant("4")}),
       "InData element 4 (Footprint): missing"},
      {"PrintEGAISSubReport",
       List({Variant("1"), Variant("2"), Variant("три"), Variant("4"), Variant("5")}),
       "InData element 2 (RecNum): an integer is needed, got \"три\""},
      {"OpenDay", List({Variant(oneD)}),
       "InData element 0 (CashierID): a string is needed, got a 1-dimensional array"},
  };
  // Table cells are read in the process's regional format: where the decimal separator is a
  // comma (a Russian Windows), "52,90" is an amount, not a mistake.
  if (SystemLocale().decimalSeparator == '.') {
    // The comma amount is a mistake only under a dot locale, where the refusal adds the hint to
    // use a dot.
    cases.push_back({"PrintReceipt", paymentCell(1, 1, Variant("52,90")),
                     "PaymentTable row 1, column 1: a number is needed, got \"52,90\" (use a dot "
                     "for the decimals: \"52.90\")"});
  }
  // The list's length depends on the locale, so a caller has to go through all of it rather than
  // count on a size.
  return cases;
}

}  // namespace feliks::fiscal::testing
