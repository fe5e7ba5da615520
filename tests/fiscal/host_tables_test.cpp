/*
 * Tests the readers that turn the host's variant tables into receipt data. ReadItemRow and
 * ReadPaymentRow take one row of a two-dimensional table, ReadCommonParameters takes a
 * one-dimensional array, and ReadReceipt takes all three at once. Every call gets the Russian
 * locale, so amounts given as text use a comma. A missing or unconvertible required cell answers
 * rc::kBadParameters, while optional cells fall back to defaults. The last test ties the published
 * column descriptions to what the readers really require.
 */
#include "fiscal/host_tables.h"

#include <gtest/gtest.h>

#include <functional>
#include <span>

#include "core/result_codes.h"
#include "table_builders.h"

namespace feliks::fiscal {
namespace {

using namespace testing;

// Shared by every reader call, and the reason "12,50" below parses as a price.
const Locale kRu = Locale::Russian();

TEST(HostTables, ReadsAFullReceipt) {
  // Item fields in order, as the checks below show: name, department, price, quantity, discount
  // amount, discount percent, tax group. A payment is type, amount, name.
  const Variant items = ItemTable({{"Хлеб", 2, 10.5, 2, 1, 5, 3}, {"Молоко", 1, 70, 1}});
  const Variant payments = PaymentTable({{1, 50, "Наличными"}, {4, 70, "Картой"}});
  Common c;
  // Kind 1 is what makes IsReturn true below.
  c.kind = 1;
  c.total = 91;
  c.header = "Магазин";
  c.number = 17;
  c.cashier = "Иванова";
  Receipt receipt;
  ASSERT_EQ(
      ReadReceipt(items.AsArray(), payments.AsArray(), CommonParams(c).AsArray(), receipt, kRu),
      rc::kOk);
  ASSERT_EQ(receipt.Items.size(), 2u);
  const ItemRow& bread = receipt.Items[0];
  EXPECT_EQ(bread.Name, "Хлеб");
  EXPECT_EQ(bread.Department, 2);
  EXPECT_EQ(bread.Price, Money(10.5));
  EXPECT_DOUBLE_EQ(bread.Quantity, 2);
  EXPECT_EQ(bread.DiscountAmount, Money(1));
  EXPECT_EQ(bread.DiscountPercent, Money(5));
  EXPECT_EQ(bread.TaxGroup, 3);
  EXPECT_EQ(bread.TaxGroup2, -1);  // column 13 empty
  ASSERT_EQ(receipt.Payments.size(), 2u);
  EXPECT_EQ(receipt.Payments[1].Type, 4);
  EXPECT_EQ(receipt.Payments[1].Amount, Money(70));
  EXPECT_EQ(receipt.Payments[1].Name, "Картой");
  EXPECT_TRUE(receipt.Common.IsReturn());
  EXPECT_TRUE(receipt.Common.Fiscal);
  EXPECT_EQ(receipt.Common.Total, Money(91));
  EXPECT_EQ(receipt.Common.HeaderText, "Магазин");
  EXPECT_EQ(receipt.Common.ReceiptNumber, 17);
  EXPECT_EQ(receipt.Common.CashierName, "Иванова");
  // c sets no date, so this is the date CommonParams writes when none is given.
  EXPECT_EQ(receipt.Common.ReceiptDate, MakeOleDate(2026, 12, 12, 10, 30, 0));
}

// One item row, changed by `edit`, and what reading it must answer.
struct ItemCase {
  const char* what;
  std::function<void(VariantArray&)> edit;
  int code;
  std::int32_t taxGroup = -1;
};

TEST(HostTables, ItemRowRequiredAndOptionalCells) {
  // The edits touch column 0 (name), 3 (department), 4 (price), 5 (quantity) and 10 (tax group).
  // Only an integer in column 10 is kept; text, Null or a Boolean there reads as -1 without
  // failing the row.
  const ItemCase cases[] = {
      {"all present", [](VariantArray&) {}, rc::kOk, 7},
      {"price as text in the locale's format",
       [](VariantArray& t) { t.At(4, 0) = Variant("12,50"); }, rc::kOk, 7},
      {"name as a number converts", [](VariantArray& t) { t.At(0, 0) = Variant(42); }, rc::kOk, 7},
      {"price Null", [](VariantArray& t) { t.At(4, 0) = Variant::Null(); }, rc::kBadParameters},
      {"quantity not a number", [](VariantArray& t) { t.At(5, 0) = Variant("много"); },
       rc::kBadParameters},
      {"department an array",
       [](VariantArray& t) { t.At(3, 0) = Variant(VariantArray::FromList({Variant(1)})); },
       rc::kBadParameters},
      {"department beyond 32 bits", [](VariantArray& t) { t.At(3, 0) = Variant(1e12); },
       rc::kBadParameters},
      {"tax group as text falls back", [](VariantArray& t) { t.At(10, 0) = Variant("7"); }, rc::kOk,
       -1},
      {"tax group Null falls back", [](VariantArray& t) { t.At(10, 0) = Variant::Null(); }, rc::kOk,
       -1},
      {"tax group Boolean is ordinal", [](VariantArray& t) { t.At(10, 0) = Variant(true); },
       rc::kOk, -1},
  };
  for (const ItemCase& c : cases) {
    // A tax group of 7 lets the cases tell a kept value from the -1 fallback.
    Item item{"Товар", 1, 12.5, 1};
    item.tax = 7;
    Variant table = ItemTable({item});
    c.edit(table.AsArray());
    ItemRow row;
    EXPECT_EQ(ReadItemRow(table.AsArray(), 0, row, kRu), c.code) << c.what;
    if (c.code == rc::kOk) {
      EXPECT_EQ(row.TaxGroup, c.taxGroup) << c.what;
    }
  }
}

TEST(HostTables, ItemColumnsUpToNineMustExist) {
  const Item item{"Товар", 1, 1, 1};
  ItemRow row;
  // Column 9 is read although unused: a table of nine columns is refused.
  EXPECT_EQ(ReadItemRow(ItemTable({item}, 9).AsArray(), 0, row, kRu), rc::kBadParameters);
  // Ten columns end at column 9, so the row reads; the tax group column is absent and falls back
  // to -1.
  EXPECT_EQ(ReadItemRow(ItemTable({item}, 10).AsArray(), 0, row, kRu), rc::kOk);
  EXPECT_EQ(row.TaxGroup, -1);
}

TEST(HostTables, RowsFollowTheTablesOwnBounds) {
  // Rows 5..6 and columns 0..18: the reader walks the second dimension's bounds.
  VariantArray table({ArrayBound{0, 19}, ArrayBound{5, 2}});
  const Variant source = ItemTable({{"А", 1, 1, 1}, {"Б", 2, 2, 2}});
  for (std::int32_t c = 0; c < 19; ++c) {
    for (std::int32_t r = 0; r < 2; ++r) table.At(c, r + 5) = source.AsArray().At(c, r);
  }
  Receipt receipt;
  ASSERT_EQ(
      ReadReceipt(table, PaymentTable({}).AsArray(), CommonParams({}).AsArray(), receipt, kRu),
      rc::kOk);
  ASSERT_EQ(receipt.Items.size(), 2u);
  EXPECT_EQ(receipt.Items[1].Name, "Б");
  // A table whose columns start at 1 has no column 0: the name is missing.
  VariantArray shifted({ArrayBound{1, 19}, ArrayBound{0, 1}});
  ItemRow row;
  EXPECT_EQ(ReadItemRow(shifted, 0, row, kRu), rc::kBadParameters);
}

TEST(HostTables, PaymentRows) {
  PaymentRow row;
  // Two columns are enough: the name falls back to empty and the amount reads as the 0 given. A
  // one-column table lacks a required cell and is refused.
  EXPECT_EQ(ReadPaymentRow(PaymentTable({{2, 0, "x"}}, 2).AsArray(), 0, row, kRu), rc::kOk);
  EXPECT_EQ(row.Name, "");  // column 3 absent
  EXPECT_EQ(row.Amount, Money(0));
  EXPECT_EQ(ReadPaymentRow(PaymentTable({{2, 5}}, 1).AsArray(), 0, row, kRu), rc::kBadParameters);
  Variant table = PaymentTable({{2, 5}});
  table.AsArray().At(3, 0) = Variant(12);  // a name that is not a string: empty
  EXPECT_EQ(ReadPaymentRow(table.AsArray(), 0, row, kRu), rc::kOk);
  EXPECT_EQ(row.Name, "");
}

TEST(HostTables, CommonParameters) {
  CommonParameters common;
  // Five elements, 0 to 4, hold everything required; the header and the receipt number default to
  // empty and 0.
  EXPECT_EQ(ReadCommonParameters(CommonParams({}, 5).AsArray(), common, kRu), rc::kOk);
  EXPECT_EQ(common.HeaderText, "");
  EXPECT_EQ(common.ReceiptNumber, 0);
  EXPECT_EQ(ReadCommonParameters(CommonParams({}, 4).AsArray(), common, kRu),
            rc::kBadParameters);  // the total (element 4) is required

  Variant params = CommonParams({});
  params.AsArray().At(9) = Variant(3.0);       // a double is not ordinal: default 0
  params.AsArray().At(11) = Variant("вчера");  // not a date: now
  params.AsArray().At(1) = Variant("True");    // converts by the variant rules
  // Taken before the read so that the fallback "now" for the date can be bounded from below; only
  // whole days are compared.
  const OleDate before = LocalNow();
  ASSERT_EQ(ReadCommonParameters(params.AsArray(), common, kRu), rc::kOk);
  EXPECT_EQ(common.ReceiptNumber, 0);
  EXPECT_GE(common.ReceiptDate.days, before.days);
  EXPECT_TRUE(common.Fiscal);
  // Text that the variant rules cannot turn into a Boolean fails the whole read.
  params.AsArray().At(1) = Variant("может быть");
  EXPECT_EQ(ReadCommonParameters(params.AsArray(), common, kRu), rc::kBadParameters);
}

// The column descriptions the reference shows are the readers' own: a column described as
// required is one the reader refuses to go without (Null in it answers 1004), and one described
// as optional reads with Null in it.
TEST(HostTables, ColumnDescriptionsMatchTheReaders) {
  // columns is the published description of a table, table is a complete valid sample, and read is
  // the reader returning its result code.
  struct TableCase {
    const char* what;
    std::span<const framework::FieldDoc> columns;
    Variant table;
    std::function<int(const VariantArray&)> read;
  };
  const TableCase tables[] = {
      {"ItemTable", ItemTableColumns(), ItemTable({{"Товар", 1, 12.5, 1}}),
       [](const VariantArray& t) {
         ItemRow row;
         return ReadItemRow(t, 0, row, kRu);
       }},
      {"PaymentTable", PaymentTableColumns(), PaymentTable({{1, 12.5, "Наличными"}}),
       [](const VariantArray& t) {
         PaymentRow row;
         return ReadPaymentRow(t, 0, row, kRu);
       }},
      {"CommonParameters", CommonParameterElements(), CommonParams({}),
       [](const VariantArray& t) {
         CommonParameters common;
         return ReadCommonParameters(t, common, kRu);
       }},
  };
  for (const TableCase& c : tables) {
    const VariantArray& full = c.table.AsArray();
    ASSERT_EQ(c.read(full), rc::kOk) << c.what;
    // Every described column must exist in the sample, or the edit below would address a cell
    // outside the table.
    ASSERT_LE(c.columns.size(), static_cast<std::size_t>(full.Bound(0).count)) << c.what;
    for (std::size_t i = 0; i < c.columns.size(); ++i) {
      VariantArray edited = full;
      const auto column = static_cast<std::int32_t>(i);
      // Item and payment tables are blanked in row 0 of the column; the common parameters are a
      // one-dimensional array, blanked by element.
      if (edited.Dims() == 2) {
        edited.At(column, 0) = Variant::Null();
      } else {
        edited.At(column) = Variant::Null();
      }
      EXPECT_EQ(c.read(edited), c.columns[i].required ? rc::kBadParameters : rc::kOk)
          << c.what << " column " << i << " " << c.columns[i].name;
    }
  }
}

}  // namespace
}  // namespace feliks::fiscal
