// The host's receipt tables, unpacked. The host passes them as variant arrays: two-dimensional
// tables are indexed [column, row] (the first dimension picks the column), the common
// parameters are one-dimensional. A required cell must exist and convert by the variant rules;
// an optional cell takes its default when its column lies beyond the table, when it is Empty or
// Null, or when it is not of the expected kind.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/locale.h"
#include "core/variant.h"
#include "framework/method_doc.h"

namespace feliks::fiscal {

struct ItemRow {
  std::string Name;             // column 0
  std::int32_t Department = 0;  // column 3
  Currency Price;               // column 4
  double Quantity = 0;          // column 5
  Currency DiscountAmount;      // column 7: > 0 discount, < 0 surcharge
  Currency DiscountPercent;     // column 8, printed only
  std::int32_t TaxGroup = -1;   // column 10
  std::int32_t TaxGroup2 = -1;  // column 13, checked against the tax limits only
};

struct PaymentRow {
  std::int32_t Type = 0;  // column 0, sent as it is
  Currency Amount;        // column 1; rows of 0 are skipped
  std::string Name;       // column 3, printed on non-fiscal receipts
};

struct CommonParameters {
  std::int32_t ReceiptKind = 0;    // element 0: 0 sale, anything else return
  bool Fiscal = false;             // element 1
  Currency Total;                  // element 4
  std::string HeaderText;          // element 6
  std::string ExtraText;           // element 7
  std::int32_t ReceiptNumber = 0;  // element 9
  OleDate ReceiptDate;             // element 11, now by default
  // When element 11 held something that names no calendar date (NaN, an infinity, a number
  // beyond the calendar, text, another kind) and now was taken instead: what was there, for the
  // log. Empty when the element was a date, or Empty/Null/missing.
  std::string ReceiptDateNote;
  std::string TrailerText;  // element 12
  std::string CashierName;  // element 13
  bool IsReturn() const { return ReceiptKind != 0; }
};

struct Receipt {
  CommonParameters Common;
  std::vector<ItemRow> Items;
  std::vector<PaymentRow> Payments;
  std::uint64_t InDataDigest = 0;  // of the host's InData as it came (InDataDigest)
};

// The columns of the three tables as the readers below read them, for the host's reference
// (a column's position is its index in the span).
std::span<const framework::FieldDoc> ItemTableColumns();
std::span<const framework::FieldDoc> PaymentTableColumns();
std::span<const framework::FieldDoc> CommonParameterElements();

// A digest of a variant's kind and value, arrays with their bounds and every element: equal
// values give equal digests, whatever locale or defaults the readers above apply later.
std::uint64_t InDataDigest(const Variant& value);

// Each reader answers 0 or 1004 (a required cell missing or not converting, or a table of the
// wrong shape); on 1004 `detail`, when given, names the first fault's place and what was wrong
// ("ItemTable row 2, column 4: a number is needed, got "52,90"", "ItemTable: at least 10
// columns, 9 given"). `rowIndex` is the host's index of the row (the table's own bounds); the
// detail counts rows and columns the same way.
int ReadItemRow(const VariantArray& table, std::int32_t rowIndex, ItemRow& row,
                const Locale& locale, std::string* detail = nullptr);
int ReadPaymentRow(const VariantArray& table, std::int32_t rowIndex, PaymentRow& row,
                   const Locale& locale, std::string* detail = nullptr);
int ReadCommonParameters(const VariantArray& params, CommonParameters& common, const Locale& locale,
                         std::string* detail = nullptr);
// Element 1 of the common parameters alone (the fiscal flag), read before anything else.
int ReadFiscalFlag(const VariantArray& params, bool& fiscal, const Locale& locale,
                   std::string* detail = nullptr);

// The whole receipt: the common parameters, every item row and every payment row, from the
// three arrays already checked to be 2-D, 2-D and 1-D. Answers 0 or 1004.
int ReadReceipt(const VariantArray& items, const VariantArray& payments, const VariantArray& common,
                Receipt& receipt, const Locale& locale, std::string* detail = nullptr);

}  // namespace feliks::fiscal
