#include "fiscal/host_tables.h"

#include <array>
#include <cmath>
#include <exception>

#include "core/ole_date.h"
#include "core/result_codes.h"
#include "core/text.h"

namespace feliks::fiscal {

namespace {

// 64-bit FNV-1a over the bytes of a canonical encoding.
class Fnv1a {
 public:
  void Bytes(const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
      hash_ ^= p[i];
      hash_ *= 0x100000001B3ULL;
    }
  }
  template <class T>
  void Value(T v) {
    Bytes(&v, sizeof v);
  }
  std::uint64_t Hash() const { return hash_; }

 private:
  std::uint64_t hash_ = 0xCBF29CE484222325ULL;
};

void Digest(const Variant& v, Fnv1a& h) {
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

std::uint64_t InDataDigest(const Variant& value) {
  Fnv1a h;
  Digest(value, h);
  return h.Hash();
}
namespace {

// A cell of a table, by column (and row for 2-D tables); nullptr when it lies outside.
const Variant* Cell(const VariantArray& table, std::int32_t column, std::int32_t row) {
  if (table.Dims() == 1) {
    const std::array<std::int32_t, 1> at{column};
    return table.Contains(at) ? &table.At(column) : nullptr;
  }
  const std::array<std::int32_t, 2> at{column, row};
  return table.Contains(at) ? &table.At(column, row) : nullptr;
}

// Required cells: present and converting by the variant rules, or 1004.
class RequiredReader {
 public:
  RequiredReader(const VariantArray& table, std::int32_t row, const Locale& locale)
      : table_(table), row_(row), locale_(locale) {}

  bool Ok() const { return ok_; }

  std::string Text(std::int32_t column) {
    return Read(
        column, [&](const Variant& v) { return v.ToString(locale_); }, std::string());
  }
  std::int32_t Int(std::int32_t column) {
    return Read(
        column, [&](const Variant& v) { return v.ToInt(locale_); }, 0);
  }
  Currency Curr(std::int32_t column) {
    return Read(
        column, [&](const Variant& v) { return v.ToCurrency(locale_); }, Currency{});
  }
  double Dbl(std::int32_t column) {
    return Read(
        column, [&](const Variant& v) { return v.ToDouble(locale_); }, 0.0);
  }
  bool Bool(std::int32_t column) {
    return Read(
        column, [&](const Variant& v) { return v.ToBool(locale_); }, false);
  }

 private:
  template <class Convert, class T>
  T Read(std::int32_t column, Convert convert, T fallback) {
    const Variant* cell = Cell(table_, column, row_);
    if (cell == nullptr) {
      ok_ = false;
      return fallback;
    }
    try {
      return convert(*cell);
    } catch (const std::exception&) {
      ok_ = false;
      return fallback;
    }
  }

  const VariantArray& table_;
  std::int32_t row_;
  const Locale& locale_;
  bool ok_ = true;
};

// Optional cells: the default unless the cell exists, is not Empty or Null and is of the kind.
class OptionalReader {
 public:
  OptionalReader(const VariantArray& table, std::int32_t row, const Locale& locale)
      : table_(table), row_(row), locale_(locale) {}

  std::int32_t Int(std::int32_t column, std::int32_t fallback) const {
    const Variant* cell = Usable(column);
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
    return cell != nullptr && cell->IsString() ? cell->AsString() : std::string();
  }
  OleDate Date(std::int32_t column, OleDate fallback) const {
    const Variant* cell = Usable(column);
    return cell != nullptr && cell->Kind() == VarKind::Date ? cell->AsDate() : fallback;
  }
  // A date that names a calendar day, else `fallback`; a cell that was there but named none
  // leaves a note saying what it held.
  OleDate CalendarDate(std::int32_t column, OleDate fallback, std::string& note) const {
    const Variant* cell = Usable(column);
    if (cell == nullptr) return fallback;
    if (cell->Kind() == VarKind::Date && IsOleDateInRange(cell->AsDate())) return cell->AsDate();
    if (cell->Kind() == VarKind::Date) {
      const double days = cell->AsDate().days;
      note = std::isnan(days)   ? "дата NaN"
             : std::isinf(days) ? "бесконечная дата"
                                : "дата вне календаря";
    } else if (cell->IsString()) {
      note = "текст \"" + text::Left(cell->AsString(), 40) + "\"";
    } else {
      note = "значение типа " + std::to_string(static_cast<int>(cell->Kind()));
    }
    return fallback;
  }

 private:
  const Variant* Usable(std::int32_t column) const {
    const Variant* cell = Cell(table_, column, row_);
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

int ReadItemRow(const VariantArray& table, std::int32_t rowIndex, ItemRow& row,
                const Locale& locale) {
  if (table.Dims() != 2) return rc::kBadParameters;
  RequiredReader required(table, rowIndex, locale);
  row.Name = required.Text(0);
  row.Department = required.Int(3);
  row.Price = required.Curr(4);
  row.Quantity = required.Dbl(5);
  row.DiscountAmount = required.Curr(7);
  row.DiscountPercent = required.Curr(8);
  required.Curr(9);  // read, not used: the column must still be there
  if (!required.Ok()) return rc::kBadParameters;
  const OptionalReader optional(table, rowIndex, locale);
  row.TaxGroup = optional.Int(10, -1);
  row.TaxGroup2 = optional.Int(13, -1);
  return rc::kOk;
}

int ReadPaymentRow(const VariantArray& table, std::int32_t rowIndex, PaymentRow& row,
                   const Locale& locale) {
  if (table.Dims() != 2) return rc::kBadParameters;
  RequiredReader required(table, rowIndex, locale);
  row.Type = required.Int(0);
  row.Amount = required.Curr(1);
  if (!required.Ok()) return rc::kBadParameters;
  row.Name = OptionalReader(table, rowIndex, locale).Text(3);
  return rc::kOk;
}

int ReadFiscalFlag(const VariantArray& params, bool& fiscal, const Locale& locale) {
  if (params.Dims() != 1) return rc::kBadParameters;
  RequiredReader required(params, 0, locale);
  fiscal = required.Bool(1);
  return required.Ok() ? rc::kOk : rc::kBadParameters;
}

int ReadCommonParameters(const VariantArray& params, CommonParameters& common,
                         const Locale& locale) {
  if (params.Dims() != 1) return rc::kBadParameters;
  RequiredReader required(params, 0, locale);
  common.ReceiptKind = required.Int(0);
  common.Fiscal = required.Bool(1);
  required.Curr(3);  // read, not used
  common.Total = required.Curr(4);
  if (!required.Ok()) return rc::kBadParameters;
  const OptionalReader optional(params, 0, locale);
  common.HeaderText = optional.Text(6);
  common.ExtraText = optional.Text(7);
  common.ReceiptNumber = optional.Int(9, 0);
  common.ReceiptDateNote.clear();
  common.ReceiptDate = optional.CalendarDate(11, LocalNow(), common.ReceiptDateNote);
  common.TrailerText = optional.Text(12);
  common.CashierName = optional.Text(13);
  return rc::kOk;
}

int ReadReceipt(const VariantArray& items, const VariantArray& payments, const VariantArray& common,
                Receipt& receipt, const Locale& locale) {
  if (items.Dims() != 2 || payments.Dims() != 2) return rc::kBadParameters;
  if (int code = ReadCommonParameters(common, receipt.Common, locale); code != rc::kOk) {
    return code;
  }
  const ArrayBound itemRows = items.Bound(1);
  receipt.Items.clear();
  receipt.Items.reserve(static_cast<std::size_t>(itemRows.count));
  const std::int64_t itemEnd = std::int64_t{itemRows.lower} + itemRows.count;
  for (std::int64_t r = itemRows.lower; r < itemEnd; ++r) {
    ItemRow row;
    if (int code = ReadItemRow(items, static_cast<std::int32_t>(r), row, locale); code != rc::kOk)
      return code;
    receipt.Items.push_back(std::move(row));
  }
  const ArrayBound paymentRows = payments.Bound(1);
  receipt.Payments.clear();
  const std::int64_t paymentEnd = std::int64_t{paymentRows.lower} + paymentRows.count;
  for (std::int64_t r = paymentRows.lower; r < paymentEnd; ++r) {
    PaymentRow row;
    if (int code = ReadPaymentRow(payments, static_cast<std::int32_t>(r), row, locale);
        code != rc::kOk)
      return code;
    receipt.Payments.push_back(std::move(row));
  }
  return rc::kOk;
}

}  // namespace feliks::fiscal
