/*
 * Turns the host's variant arrays into receipt data, and hashes any variant into a 64-bit digest.
 * InDataDigest walks a variant recursively with FNV-1a and tags each value with its kind.
 * ReadReceipt checks that the item and payment tables are two-dimensional, then reads the common
 * parameters, each item row and each payment row in the order of the second dimension, and stops
 * at the first refusal. Each row reader takes its required cells through a RequiredReader, which
 * refuses with rc::kBadParameters and a single detail line. It then takes its optional cells
 * through an OptionalReader, which falls back to defaults. The FieldDoc tables describe the same
 * columns to the host.
 */
#include "fiscal/host_tables.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>

#include "core/ole_date.h"
#include "core/result_codes.h"
#include "core/text.h"
#include "framework/result_detail.h"

namespace feliks::fiscal {

namespace {

// 64-bit FNV-1a over the bytes of a canonical encoding.
class Fnv1a {
 public:
  // Each byte is XORed in before the multiply by the FNV 64-bit prime, which is the order of the
  // 1a variant.
  void Bytes(const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
      hash_ ^= p[i];
      hash_ *= 0x100000001B3ULL;
    }
  }
  // Hashes the object representation of v, so a digest depends on the platform's byte order and
  // type sizes; a double 0.0 and -0.0 hash differently.
  template <class T>
  void Value(T v) {
    Bytes(&v, sizeof v);
  }
  std::uint64_t Hash() const { return hash_; }

 private:
  // Starts from the FNV 64-bit offset basis, so input of no bytes hashes to this value.
  std::uint64_t hash_ = 0xCBF29CE484222325ULL;
};

void Digest(const Variant& v, Fnv1a& h) {
  // The kind goes in first, so an Int16 5 and an Int32 5 give different digests; Empty, Null and
  // Dispatch values feed only their kind, so any two Dispatch values hash alike.
  h.Value(static_cast<std::uint16_t>(v.Kind()));
  switch (v.Kind()) {
    case VarKind::Empty:
    case VarKind::Null:
    case VarKind::Dispatch:
      break;
    case VarKind::Int16:
      h.Value(v.AsInt16());
      break;
    case VarKind::Int32:
      h.Value(v.AsInt32());
      break;
    case VarKind::Single:
      h.Value(v.AsSingle());
      break;
    case VarKind::Double:
      h.Value(v.AsDouble());
      break;
    case VarKind::Currency:
      h.Value(v.AsCurrency().scaled);
      break;
    case VarKind::Date:
      h.Value(v.AsDate().days);
      break;
    case VarKind::String:
      // The length before the bytes keeps neighbouring strings apart: an array of "ab" and "c"
      // feeds different bytes than one of "a" and "bc".
      h.Value(v.AsString().size());
      h.Bytes(v.AsString().data(), v.AsString().size());
      break;
    case VarKind::Bool:
      h.Value(v.AsBool());
      break;
    case VarKind::Byte:
      h.Value(v.AsByte());
      break;
    case VarKind::Array: {
      const VariantArray& a = v.AsArray();
      // The dimensions and every bound go in before the elements, so the same elements laid out in
      // a different shape feed different bytes.
      h.Value(a.Dims());
      for (const ArrayBound& b : a.Bounds()) {
        h.Value(b.lower);
        h.Value(b.count);
      }
      for (const Variant& e : a.Elements()) Digest(e, h);
      break;
    }
  }
}

}  // namespace

// Each call starts a fresh hasher, so equal variants always give the same digest within one build.
std::uint64_t InDataDigest(const Variant& value) {
  Fnv1a h;
  Digest(value, h);
  return h.Hash();
}
namespace {

// A cell of a table, by column (and row for 2-D tables); nullptr when it lies outside.
const Variant* Cell(const VariantArray& table, std::int32_t column, std::int32_t row) {
  // A 1-D table is indexed by column alone and the row is ignored; a 2-D table is indexed by
  // (column, row), the first dimension being the columns.
  if (table.Dims() == 1) {
    const std::array<std::int32_t, 1> at{column};
    return table.Contains(at) ? &table.At(column) : nullptr;
  }
  const std::array<std::int32_t, 2> at{column, row};
  return table.Contains(at) ? &table.At(column, row) : nullptr;
}

// A table's name and shape for the detail of a refusal.
struct TableShape {
  const char* name;            // "ItemTable"
  std::int32_t requiredCells;  // columns (elements) 0 .. requiredCells - 1 must exist
};

// The detail of a table whose first dimension lacks a required column; empty when it has them.
std::string MissingColumns(const VariantArray& table, const TableShape& shape) {
  const ArrayBound columns = table.Bound(0);
  const char* what = table.Dims() == 1 ? "elements" : "columns";
  // A table whose first index is above 0 lacks column 0 outright: lower bound 1 with 12 columns is
  // refused as starting at 1.
  if (columns.lower > 0 && columns.count > 0) {
    return std::string(shape.name) + ": " + what + " from 0 are needed, the first given is " +
           std::to_string(columns.lower);
  }
  // Indices 0 .. given - 1 are there.
  const std::int64_t given = columns.count == 0 ? 0 : std::int64_t{columns.lower} + columns.count;
  if (given >= shape.requiredCells) return {};
  return std::string(shape.name) + ": " +
         framework::DetailTooFew(shape.requiredCells, what, std::max<std::int64_t>(given, 0));
}

// Required cells: present and converting by the variant rules, or 1004 with the first fault's
// place in `detail`.
class RequiredReader {
 public:
  RequiredReader(const VariantArray& table, std::int32_t row, const Locale& locale,
                 const TableShape& shape, std::string* detail)
      : table_(table), row_(row), locale_(locale), shape_(shape), detail_(detail) {
    // The shape is checked before any cell is read, so a short table is reported by its shape
    // rather than by its first missing cell.
    if (std::string missing = MissingColumns(table, shape); !missing.empty()) Refuse(missing);
  }

  bool Ok() const { return ok_; }

  // Every accessor returns its fallback after a refusal, so a caller can read all its columns and
  // test Ok once.
  std::string Text(std::int32_t column) {
    return Read(
        column, "a string", [&](const Variant& v) { return v.ToString(locale_); }, std::string());
  }
  std::int32_t Int(std::int32_t column) {
    return Read(
        column, "an integer", [&](const Variant& v) { return v.ToInt(locale_); }, 0);
  }
  Currency Curr(std::int32_t column) {
    return Read(
        column, "a number", [&](const Variant& v) { return v.ToCurrency(locale_); }, Currency{});
  }
  double Dbl(std::int32_t column) {
    return Read(
        column, "a number", [&](const Variant& v) { return v.ToDouble(locale_); }, 0.0);
  }
  bool Bool(std::int32_t column) {
    return Read(
        column, "a Boolean", [&](const Variant& v) { return v.ToBool(locale_); }, false);
  }

 private:
  std::string Place(std::int32_t column) const {
    if (table_.Dims() == 1) return std::string(shape_.name) + " element " + std::to_string(column);
    return std::string(shape_.name) + " row " + std::to_string(row_) + ", column " +
           std::to_string(column);
  }
  // Only the first fault is told: the rest of the row may follow from it.
  void Refuse(std::string detail) {
    // ok_ is cleared even when detail is null, and a later fault never overwrites the first
    // detail.
    if (ok_ && detail_ != nullptr) *detail_ = std::move(detail);
    ok_ = false;
  }

  template <class Convert, class T>
  T Read(std::int32_t column, std::string_view needed, Convert convert, T fallback) {
    // A cell outside the bounds, such as one in a row outside the second dimension, is reported as
    // missing.
    const Variant* cell = Cell(table_, column, row_);
    if (cell == nullptr) {
      Refuse(Place(column) + ": missing");
      return fallback;
    }
    try {
      return convert(*cell);
    } catch (const std::exception&) {
      Refuse(Place(column) + ": " + framework::DetailNeeded(needed, *cell, locale_));
      return fallback;
    }
  }

  // The table, the locale and the shape are held by reference and must outlive the reader; detail
  // may be null, and then only Ok reports the fault.
  const VariantArray& table_;
  std::int32_t row_;
  const Locale& locale_;
  const TableShape& shape_;
  std::string* detail_;
  bool ok_ = true;
};

// ItemTable needs columns 0 to 9, PaymentTable needs 0 and 1, and CommonParameters needs elements
// 0 to 4.
constexpr TableShape kItemTable{"ItemTable", 10};
constexpr TableShape kPaymentTable{"PaymentTable", 2};
constexpr TableShape kCommonParameters{"CommonParameters", 5};

// The detail of a table with the wrong number of dimensions; 1004 always.
int WrongDimensions(const VariantArray& table, const TableShape& shape, std::int32_t needed,
                    std::string* detail) {
  // A null detail only skips the message; the code is still rc::kBadParameters.
  if (detail != nullptr) {
    *detail = std::string(shape.name) + ": a " + std::to_string(needed) +
              "-dimensional array is needed, got a " + std::to_string(table.Dims()) +
              "-dimensional array";
  }
  return rc::kBadParameters;
}

// Optional cells: the default unless the cell exists, is not Empty or Null and is of the kind.
class OptionalReader {
 public:
  OptionalReader(const VariantArray& table, std::int32_t row, const Locale& locale)
      : table_(table), row_(row), locale_(locale) {}

  std::int32_t Int(std::int32_t column, std::int32_t fallback) const {
    const Variant* cell = Usable(column);
    // Only ordinal kinds are converted, so a string holding digits gives the fallback, not its
    // number.
    if (cell == nullptr || !cell->IsOrdinal()) return fallback;
    return Convert(
        *cell, [&](const Variant& v) { return v.ToInt(locale_); }, fallback);
  }
  Currency Curr(std::int32_t column, Currency fallback) const {
    const Variant* cell = Usable(column);
    if (cell == nullptr || !cell->IsNumeric()) return fallback;
    return Convert(
        *cell, [&](const Variant& v) { return v.ToCurrency(locale_); }, fallback);
  }
  std::string Text(std::int32_t column) const {
    const Variant* cell = Usable(column);
    // Only a string cell is taken, as it is; any other kind gives an empty string without
    // conversion.
    return cell != nullptr && cell->IsString() ? cell->AsString() : std::string();
  }
  OleDate Date(std::int32_t column, OleDate fallback) const {
    const Variant* cell = Usable(column);
    // Only a Date-kind cell counts, and it is taken without a range check; CalendarDate is the one
    // that checks the range.
    return cell != nullptr && cell->Kind() == VarKind::Date ? cell->AsDate() : fallback;
  }
  // A date that names a calendar day, else `fallback`; a cell that was there but named none
  // leaves a note saying what it held.
  OleDate CalendarDate(std::int32_t column, OleDate fallback, std::string& note) const {
    const Variant* cell = Usable(column);
    // A missing, Empty or Null cell gives the fallback and leaves the note untouched, so the
    // caller clears the note first.
    if (cell == nullptr) return fallback;
    if (cell->Kind() == VarKind::Date && IsOleDateInRange(cell->AsDate())) return cell->AsDate();
    if (cell->Kind() == VarKind::Date) {
      const double days = cell->AsDate().days;
      note = std::isnan(days)   ? "дата NaN"
             : std::isinf(days) ? "бесконечная дата"
                                : "дата вне календаря";
    } else if (cell->IsString()) {
      // At most 40 characters of the text are quoted in the note.
      note = "текст \"" + text::Left(cell->AsString(), 40) + "\"";
    } else {
      // Any other kind is noted by its kind's numeric value.
      note = "значение типа " + std::to_string(static_cast<int>(cell->Kind()));
    }
    return fallback;
  }

 private:
  const Variant* Usable(std::int32_t column) const {
    const Variant* cell = Cell(table_, column, row_);
    // Empty and Null count as absent, so they always take the default.
    return cell == nullptr || cell->IsEmptyOrNull() ? nullptr : cell;
  }
  // A cell of the right kind can still overflow (a currency beyond the 32-bit range asked as
  // an integer): the default then, as for a cell of the wrong kind.
  template <class Fn, class T>
  static T Convert(const Variant& cell, Fn fn, T fallback) {
    try {
      return fn(cell);
    } catch (const std::exception&) {
      return fallback;
    }
  }

  const VariantArray& table_;
  std::int32_t row_;
  const Locale& locale_;
};

}  // namespace

namespace {

using framework::FieldDoc;

// What each reader below takes from its table, column by column. Keep in step with the readers:
// host_tables_test checks every required column here is one the reader refuses to go without.
constexpr FieldDoc kItemColumns[] = {
    {"Name", "String", true, "", "item name"},
    {"Column1", "String", false, "\"\"", "not used"},
    {"Column2", "String", false, "\"\"", "not used"},
    {"Department", "Integer", true, "", "department number"},
    {"Price", "Currency", true, "", "price"},
    {"Quantity", "Double", true, "", "quantity"},
    {"Column6", "String", false, "\"\"", "not used"},
    {"DiscountAmount", "Currency", true, "",
     "discount on the line: positive a discount, negative a surcharge, 0 none"},
    {"DiscountPercent", "Currency", true, "", "discount percentage (printed only)"},
    {"Sum", "Currency", true, "", "read, not used"},
    {"TaxGroup", "Integer", false, "-1",
     "tax group; sent as the department when \"UseTaxes\" is on"},
    {"Column11", "Currency", false, "0", "read, not used"},
    {"Column12", "Currency", false, "0", "not used"},
    {"TaxGroup2", "Integer", false, "-1", "second tax group; checked against the tax limits only"},
    {"Column14", "Currency", false, "0", "not used"},
    {"Column15", "Currency", false, "0", "not used"},
    {"Column16", "String", false, "\"\"", "not used"},
    {"Column17", "String", false, "\"\"", "not used"},
    {"Column18", "String", false, "\"\"", "not used"},
};
// Columns 0 and 1 are the required ones, matching the two cells ReadPaymentRow reads through
// RequiredReader.
constexpr FieldDoc kPaymentColumns[] = {
    {"Type", "Integer", true, "", "payment type number, sent to the register as it is"},
    {"Amount", "Currency", true, "", "amount; rows of 0 are skipped"},
    {"Column2", "String", false, "\"\"", "not used"},
    {"Name", "String", false, "\"\"", "payment name, printed on non-fiscal receipts"},
    {"Column4", "String", false, "\"\"", "not used"},
};
// Elements 0, 1, 3 and 4 are required, as ReadCommonParameters reads them; ReadFiscalFlag converts
// only element 1 but still refuses a table of fewer than five elements.
constexpr FieldDoc kCommonElements[] = {
    {"ReceiptKind", "Integer", true, "", "0 a sale, any other value a return"},
    {"Fiscal", "Boolean", true, "",
     "true: a fiscal receipt; false: a non-fiscal printout of the same receipt"},
    {"Element2", "Integer", false, "0", "not used"},
    {"Element3", "Currency", true, "", "read, not used"},
    {"Total", "Currency", true, "", "receipt total, printed on non-fiscal receipts"},
    {"Element5", "String", false, "\"\"", "not used"},
    {"HeaderText", "String", false, "\"\"", "a line printed right after the receipt header"},
    {"ExtraText", "String", false, "\"\"",
     "a line printed before the total (non-fiscal) or after the payments (fiscal)"},
    {"Element8", "Integer", false, "0", "not used"},
    {"ReceiptNumber", "Integer", false, "0", "receipt number printed on non-fiscal receipts"},
    {"Element10", "Integer", false, "0", "not used"},
    {"ReceiptDate", "Date", false, "now", "date and time printed on non-fiscal receipts"},
    {"TrailerText", "String", false, "\"\"", "trailer line of non-fiscal receipts"},
    {"CashierName", "String", false, "\"\"", "cashier name printed on non-fiscal receipts"},
};

}  // namespace

// Each returns a span over a static table, which stays valid for the whole run.
std::span<const framework::FieldDoc> ItemTableColumns() {
  return kItemColumns;
}
std::span<const framework::FieldDoc> PaymentTableColumns() {
  return kPaymentColumns;
}
std::span<const framework::FieldDoc> CommonParameterElements() {
  return kCommonElements;
}

int ReadItemRow(const VariantArray& table, std::int32_t rowIndex, ItemRow& row,
                const Locale& locale, std::string* detail) {
  // Refused before any cell is read, so a 1-D item table never reaches the column checks.
  if (table.Dims() != 2) return WrongDimensions(table, kItemTable, 2, detail);
  RequiredReader required(table, rowIndex, locale, kItemTable, detail);
  row.Name = required.Text(0);
  row.Department = required.Int(3);
  row.Price = required.Curr(4);
  row.Quantity = required.Dbl(5);
  row.DiscountAmount = required.Curr(7);
  row.DiscountPercent = required.Curr(8);
  required.Curr(9);  // read, not used: the column must still be there
  // Optional columns are read only once every required one has converted.
  if (!required.Ok()) return rc::kBadParameters;
  const OptionalReader optional(table, rowIndex, locale);
  // Falls back to -1 when the tax group cell is absent, Empty, Null, not ordinal or outside the
  // integer range.
  row.TaxGroup = optional.Int(10, -1);
  row.TaxGroup2 = optional.Int(13, -1);
  return rc::kOk;
}

int ReadPaymentRow(const VariantArray& table, std::int32_t rowIndex, PaymentRow& row,
                   const Locale& locale, std::string* detail) {
  if (table.Dims() != 2) return WrongDimensions(table, kPaymentTable, 2, detail);
  RequiredReader required(table, rowIndex, locale, kPaymentTable, detail);
  row.Type = required.Int(0);
  row.Amount = required.Curr(1);
  if (!required.Ok()) return rc::kBadParameters;
  // An absent or non-string name gives an empty string and never refuses the row.
  row.Name = OptionalReader(table, rowIndex, locale).Text(3);
  return rc::kOk;
}

int ReadFiscalFlag(const VariantArray& params, bool& fiscal, const Locale& locale,
                   std::string* detail) {
  if (params.Dims() != 1) return WrongDimensions(params, kCommonParameters, 1, detail);
  // The whole shape is checked here already: the first refusal names all that is needed.
  RequiredReader required(params, 0, locale, kCommonParameters, detail);
  // Only the flag is converted here; a bad ReceiptKind or Total is refused later, by
  // ReadCommonParameters.
  fiscal = required.Bool(1);
  return required.Ok() ? rc::kOk : rc::kBadParameters;
}

int ReadCommonParameters(const VariantArray& params, CommonParameters& common, const Locale& locale,
                         std::string* detail) {
  if (params.Dims() != 1) return WrongDimensions(params, kCommonParameters, 1, detail);
  RequiredReader required(params, 0, locale, kCommonParameters, detail);
  common.ReceiptKind = required.Int(0);
  common.Fiscal = required.Bool(1);
  required.Curr(3);  // read, not used
  common.Total = required.Curr(4);
  if (!required.Ok()) return rc::kBadParameters;
  const OptionalReader optional(params, 0, locale);
  common.HeaderText = optional.Text(6);
  common.ExtraText = optional.Text(7);
  common.ReceiptNumber = optional.Int(9, 0);
  // Cleared here because CalendarDate writes a note only for a cell that is present but names no
  // calendar day.
  common.ReceiptDateNote.clear();
  // LocalNow() is evaluated on every call, even when the cell holds a valid date.
  common.ReceiptDate = optional.CalendarDate(11, LocalNow(), common.ReceiptDateNote);
  common.TrailerText = optional.Text(12);
  common.CashierName = optional.Text(13);
  return rc::kOk;
}

int ReadReceipt(const VariantArray& items, const VariantArray& payments, const VariantArray& common,
                Receipt& receipt, const Locale& locale, std::string* detail) {
  // Both dimension checks come before the common parameters, so a wrong-shaped table is reported
  // ahead of any fault in CommonParameters.
  if (items.Dims() != 2) return WrongDimensions(items, kItemTable, 2, detail);
  if (payments.Dims() != 2) return WrongDimensions(payments, kPaymentTable, 2, detail);
  // On a refusal the receipt keeps what was read so far, so Common may be set and Items
  // part-filled.
  if (int code = ReadCommonParameters(common, receipt.Common, locale, detail); code != rc::kOk) {
    return code;
  }
  // Rows run over the second dimension from its lower bound; a table with no rows gives an empty
  // list without a refusal.
  const ArrayBound itemRows = items.Bound(1);
  receipt.Items.clear();
  receipt.Items.reserve(static_cast<std::size_t>(itemRows.count));
  // The end is 64-bit so that lower plus count cannot overflow, as with lower 2147483647 and one
  // row.
  const std::int64_t itemEnd = std::int64_t{itemRows.lower} + itemRows.count;
  for (std::int64_t r = itemRows.lower; r < itemEnd; ++r) {
    ItemRow row;
    // Each row checks the dimensions and the column shape again, and the first refusing row ends
    // the whole read with its detail.
    if (int code = ReadItemRow(items, static_cast<std::int32_t>(r), row, locale, detail);
        code != rc::kOk)
      return code;
    receipt.Items.push_back(std::move(row));
  }
  const ArrayBound paymentRows = payments.Bound(1);
  receipt.Payments.clear();
  const std::int64_t paymentEnd = std::int64_t{paymentRows.lower} + paymentRows.count;
  // Payment rows with an amount of 0 are read and kept here like any other.
  for (std::int64_t r = paymentRows.lower; r < paymentEnd; ++r) {
    PaymentRow row;
    if (int code = ReadPaymentRow(payments, static_cast<std::int32_t>(r), row, locale, detail);
        code != rc::kOk)
      return code;
    receipt.Payments.push_back(std::move(row));
  }
  return rc::kOk;
}

}  // namespace feliks::fiscal
