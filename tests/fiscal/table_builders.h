// Host tables as the host builds them: two-dimensional arrays indexed [column, row], and the
// one-dimensional common parameters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
  std::int32_t type = 1;
  double amount = 0;
  std::string name = "Наличными";
};

inline Currency Money(double roubles) {
  return Currency{static_cast<std::int64_t>(roubles * 10000 + (roubles < 0 ? -0.5 : 0.5))};
}

inline Variant ItemTable(const std::vector<Item>& items, std::int32_t columns = 19) {
  VariantArray table = VariantArray::Make2D(columns, static_cast<std::int32_t>(items.size()));
  for (std::int32_t r = 0; r < static_cast<std::int32_t>(items.size()); ++r) {
    const Item& it = items[static_cast<std::size_t>(r)];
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
    for (std::int32_t c = 0; c < columns && c < 11; ++c) table.At(c, r) = cells[c];
  }
  return Variant(std::move(table));
}

inline Variant PaymentTable(const std::vector<Payment>& payments, std::int32_t columns = 5) {
  VariantArray table = VariantArray::Make2D(columns, static_cast<std::int32_t>(payments.size()));
  for (std::int32_t r = 0; r < static_cast<std::int32_t>(payments.size()); ++r) {
    const Payment& p = payments[static_cast<std::size_t>(r)];
    if (columns > 0) table.At(0, r) = Variant(p.type);
    if (columns > 1) table.At(1, r) = Variant(Money(p.amount));
    if (columns > 3) table.At(3, r) = Variant(p.name);
  }
  return Variant(std::move(table));
}

struct Common {
  std::int32_t kind = 0;  // 0 sale
  bool fiscal = true;
  double total = 0;
  std::string header;
  std::string extra;
  std::int32_t number = 0;
  OleDate date = MakeOleDate(2026, 12, 12, 10, 30, 0);
  std::optional<Variant> dateCell;  // element 11 as it stands, instead of `date`
  std::string trailer;
  std::string cashier;
};

inline Variant CommonParams(const Common& c, std::int32_t elements = 19) {
  std::vector<Variant> v(static_cast<std::size_t>(elements));
  const Variant values[] = {
      Variant(c.kind),         Variant(c.fiscal),        Variant(std::int32_t{0}),
      Variant(Money(c.total)), Variant(Money(c.total)),  Variant(""),
      Variant(c.header),       Variant(c.extra),         Variant(std::int32_t{0}),
      Variant(c.number),       Variant(std::int32_t{0}), c.dateCell.value_or(Variant(c.date)),
      Variant(c.trailer),      Variant(c.cashier)};
  for (std::size_t i = 0; i < v.size() && i < std::size(values); ++i) v[i] = values[i];
  return Variant(VariantArray::FromList(std::move(v)));
}

inline Variant List(std::vector<Variant> values) {
  return Variant(VariantArray::FromList(std::move(values)));
}

// InData that every driver must refuse with 1004 before it touches the register.
struct ShapeCase {
  const char* method;
  Variant in;
};

inline std::vector<ShapeCase> BadShapes() {
  const Variant table = ItemTable({{"Товар", 1, 1, 1}});
  const Variant pays = PaymentTable({{1, 1}});
  const Variant common = CommonParams({});
  const Variant oneD = List({Variant(1)});
  return {
      {"PrintReceipt", Variant()},
      {"PrintReceipt", Variant("таблица")},
      {"PrintReceipt", List({table, pays})},
      {"PrintReceipt", List({table, pays, Variant(5)})},
      {"PrintReceipt", List({oneD, pays, common})},                // items one-dimensional
      {"PrintReceipt", List({table, pays, table})},                // common two-dimensional
      {"PrintReceipt", List({table, pays, CommonParams({}, 1)})},  // no fiscal flag
      {"PrintReceipt", List({ItemTable({{"Товар", 1, 1, 1}}, 8), pays, common})},
      {"PrintReceipt", List({ItemTable({{"Товар", 1, 1, 1}}, 9), pays, common})},  // no col 9
      {"PrintReceipt", List({table, PaymentTable({{1, 1}}, 1), common})},
      {"PrintReceipt", List({table, pays, CommonParams({}, 3)})},
      {"Encash", List({Variant("1"), Variant(5.0)})},  // type not ordinal
      {"Encash", List({Variant(1), Variant("5")})},    // sum not numeric
      {"Encash", List({Variant(1)})},
      {"Encash", List({Variant(1), Variant(1e300)})},  // no currency holds it
      {"SetDateTime", List({Variant(45000.0)})},       // a double is not a date
      {"SetDateTime", Variant()},
      {"PrintText", List({Variant(5)})},
      {"PrintTemplateDocument", List({oneD, Variant(1)})},
      {"PrintTemplateDocument", List({oneD, Variant("1"), Variant(0)})},
      {"UploadTemplate", List({Variant(1), Variant(2), oneD})},
      {"DownloadTemplate", List({Variant(1.5)})},
      {"PrintExtReport", Variant()},
      {"PrintExtReport", List({Variant(3), Variant("не дата")})},
      {"PrintEGAISSubReport", List({Variant("1"), Variant("2"), Variant(3), Variant("4")})},
      {"PrintEGAISSubReport",
       List({Variant("1"), Variant("2"), Variant("три"), Variant("4"), Variant("5")})},
      {"OpenDay", List({Variant(oneD)})},
  };
}

}  // namespace feliks::fiscal::testing
