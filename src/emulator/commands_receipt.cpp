// The shift, receipts (items, discounts, payments, close, cancel) and cash in and out.
#include <limits>

#include "core/text.h"
#include "register_errors.h"
#include "register_model.h"

namespace feliks::emu {
namespace {

// Prices, quantities, sums and payments are five BCD bytes, so a receipt total and its payments
// are held at or below MaxBcd(5).
constexpr std::size_t kAmountBytes = 5;
// Receipt types; a Receipt whose type is 0 counts as no open receipt in every check below.
constexpr std::uint8_t kSale = 1;
constexpr std::uint8_t kReturn = 2;
// Discount type byte: a percentage in hundredths or a sum in kopecks.
constexpr std::uint8_t kPercent = 0;
constexpr std::uint8_t kAmount = 1;

std::string_view PaymentName(int type) {
  static const std::string_view kNames[] = {"", "НАЛИЧНЫМИ", "КРЕДИТОМ", "ТАРОЙ",
                                            "ПЛАТЕЖНОЙ КАРТОЙ"};
  // Type 0 and out-of-range types give an empty name.
  return type >= 1 && type <= kPaymentTypes ? kNames[type] : "";
}

// Half-up division of a non-negative product, as the register rounds sums to the kopeck.
std::int64_t DivideRounded(std::int64_t value, std::int64_t divisor) {
  // Only right for non-negative values: 12345 / 1000 gives 12, while 12500 / 1000 gives 13.
  return (value + divisor / 2) / divisor;
}

// Only for one-byte fields, whose values fit an int.
std::optional<int> DecodeSmall(std::span<const std::uint8_t> bytes) {
  const auto v = DecodeBcd(bytes);
  if (!v) return std::nullopt;
  return static_cast<int>(*v);
}

}  // namespace

Bytes RegisterModel::OpenShift(Data data) {
  // The data is a leading byte then optional code page 866 text printed under the head; empty data
  // is refused.
  if (data.empty()) return ErrorAnswer(regerr::kWrongLength);
  if (std::uint8_t e = RequireMode(1)) return ErrorAnswer(e);
  if (std::uint8_t e = RequireNoReceipt()) return ErrorAnswer(e);
  if (std::uint8_t e = RequireShiftWithin24h()) return ErrorAnswer(e);
  // Opening a shift that is already open is a mode error.
  if (FState.shiftOpen) return ErrorAnswer(regerr::kNotInThisMode);
  if (std::uint8_t e = RequirePaper()) return ErrorAnswer(e);
  // The shift is opened before the head, and the printed number is lastClosedShift + 1.
  OpenShiftNow();
  PrintDocumentHead("ОТКРЫТИЕ СМЕНЫ");
  ++FState.documentNumber;
  FTape.PrintPair("СМЕНА", std::to_string(FState.lastClosedShift + 1));
  const std::string oem(data.begin() + 1, data.end());
  if (!oem.empty()) FTape.PrintCentered(text::Cp866ToUtf8(oem));
  FTape.Print("");
  return ErrorAnswer(regerr::kOk);
}

// Two bytes: the first is not read, the second is the type. The receipt number comes from
// nextReceiptNumber, which only CloseReceipt advances, so a cancelled receipt's number is reused.
Bytes RegisterModel::OpenReceipt(Data data) {
  if (data.size() != 2) return ErrorAnswer(regerr::kWrongLength);
  if (std::uint8_t e = RequireMode(1)) return ErrorAnswer(e);
  if (std::uint8_t e = RequireNoReceipt()) return ErrorAnswer(e);
  const std::uint8_t type = data[1];
  if (type != kSale && type != kReturn) return ErrorAnswer(regerr::kWrongFormat);
  if (std::uint8_t e = RequirePaper()) return ErrorAnswer(e);
  if (std::uint8_t e = RequireShiftWithin24h()) return ErrorAnswer(e);
  // The first receipt of the day opens the shift by itself.
  if (!FState.shiftOpen) OpenShiftNow();
  // Replacing the whole Receipt clears totals, payments and flags left by the last receipt.
  FState.receipt = Receipt{};
  FState.receipt.type = type;
  FState.receipt.number = FState.nextReceiptNumber;
  PrintDocumentHead(type == kSale ? "ПРОДАЖА" : "ВОЗВРАТ ПРОДАЖИ");
  FTape.PrintPair(Concat({"ЧЕК ", std::to_string(FState.receipt.number)}),
                  Concat({"СМЕНА ", std::to_string(FState.lastClosedShift + 1)}));
  return ErrorAnswer(regerr::kOk);
}

Bytes RegisterModel::ItemCommon(Data data, std::uint8_t receiptType) {
  // Sale items are 12 bytes: leading byte, price in kopecks (5 BCD bytes), quantity in thousandths
  // (5 BCD bytes), department (1 BCD byte); return items have no department and count as
  // department 1.
  const std::size_t expected = receiptType == kSale ? 12 : 11;
  if (data.size() != expected) return ErrorAnswer(regerr::kWrongLength);
  if (std::uint8_t e = RequireMode(1)) return ErrorAnswer(e);
  Receipt& r = FState.receipt;
  if (r.type == 0) return ErrorAnswer(regerr::kReceiptClosed);
  // An item of the other kind names which receipt is open.
  if (r.type != receiptType)
    return ErrorAnswer(r.type == kSale ? regerr::kSaleReceiptOpen : regerr::kReturnReceiptOpen);
  if (r.paymentStarted) return ErrorAnswer(regerr::kNotInThisMode);
  if (std::uint8_t e = RequirePaper()) return ErrorAnswer(e);
  const auto price = DecodeBcd(data.subspan(1, kAmountBytes));
  const auto quantity = DecodeBcd(data.subspan(1 + kAmountBytes, kAmountBytes));
  if (!price) return ErrorAnswer(regerr::kWrongPrice);
  if (!quantity || *quantity == 0) return ErrorAnswer(regerr::kWrongQuantity);
  int department = 1;
  if (receiptType == kSale) {
    const auto d = DecodeSmall(data.subspan(11, 1));
    if (!d || *d < 1 || *d > kDepartments) return ErrorAnswer(regerr::kWrongDepartment);
    department = *d;
  }
  // Quantity is nonzero here, so the division is defined and the product below cannot overflow
  // int64.
  if (*price > std::numeric_limits<std::int64_t>::max() / *quantity)
    return ErrorAnswer(regerr::kMultiplyOverflow);
  // With price 1999 and quantity 1500 (1.5), 2998500 / 1000 rounds half-up to 2999.
  const Kopecks sum = DivideRounded(*price * *quantity, 1000);
  // Written as a subtraction so the check itself cannot overflow.
  if (sum > MaxBcd(kAmountBytes) - r.total) return ErrorAnswer(regerr::kReceiptTotalOverflow);
  r.total += sum;
  ++r.items;
  r.lastWasItem = true;
  // lastItemSum is the base a following last-item discount uses.
  r.lastItemSum = sum;
  FTape.PrintPair(Concat({"  ", FormatQuantity(*quantity), " X ", FormatMoney(*price)}),
                  Total(sum));
  // Department 1 adds no line.
  if (department != 1) FTape.Print(Concat({"  ", DepartmentName(department)}));
  return ErrorAnswer(regerr::kOk);
}

Bytes RegisterModel::SaleItem(Data data) {
  return ItemCommon(data, kSale);
}
Bytes RegisterModel::ReturnItem(Data data) {
  return ItemCommon(data, kReturn);
}

Bytes RegisterModel::Discount(Data data) {
  // 0x00, range (0 receipt, 1 last item), type (0 percent x 100, 1 kopecks), sign (0 discount,
  // 1 markup), size (3 bytes for a percentage, 5 for an amount).
  if (data.size() < 4) return ErrorAnswer(regerr::kWrongLength);
  const std::uint8_t range = data[1];
  const std::uint8_t type = data[2];
  const std::uint8_t sign = data[3];
  if (range > 1 || type > kAmount || sign > 1) return ErrorAnswer(regerr::kWrongFormat);
  // Four fixed bytes plus 3 for a percentage or 5 for a sum.
  if (data.size() != (type == kPercent ? 7u : 9u)) return ErrorAnswer(regerr::kWrongLength);
  if (std::uint8_t e = RequireMode(1)) return ErrorAnswer(e);
  Receipt& r = FState.receipt;
  if (r.type == 0) return ErrorAnswer(regerr::kReceiptClosed);
  // No discount before the first item or once payment has begun.
  if (r.paymentStarted || r.items == 0) return ErrorAnswer(regerr::kDiscountNotAllowed);
  // Every discount clears lastWasItem, so a second last-item discount in a row is refused.
  if (range == 1 && !r.lastWasItem) return ErrorAnswer(regerr::kRepeatDiscount);
  const auto size = DecodeBcd(data.subspan(4));
  if (!size || *size == 0) return ErrorAnswer(regerr::kWrongDiscount);
  const Kopecks base = range == 1 ? r.lastItemSum : r.total;
  // 10000 is 100 percent; a discount may not exceed it, a markup may.
  if (type == kPercent && sign == 0 && *size > 10000) return ErrorAnswer(regerr::kWrongDiscount);
  // Base 2999 with 1050 (10.50 percent) gives (3148950 + 5000) / 10000 = 315.
  const Kopecks amount = type == kPercent ? DivideRounded(base * *size, 10000) : *size;
  if (sign == 0 && amount > base) return ErrorAnswer(regerr::kWrongDiscount);
  if (sign == 1 && amount > MaxBcd(kAmountBytes) - r.total)
    return ErrorAnswer(regerr::kReceiptTotalOverflow);
  const Kopecks delta = sign == 0 ? -amount : amount;
  r.total += delta;
  if (range == 1) r.lastItemSum += delta;
  r.lastWasItem = false;
  std::string label = sign == 0 ? "СКИДКА" : "НАДБАВКА";
  if (type == kPercent) label += Concat({" ", FormatMoney(*size), "%"});
  FTape.PrintPair(label, Total(delta));
  return ErrorAnswer(regerr::kOk);
}

// Returns an error code and leaves the receipt untouched when refused. Non-cash types (2 and up),
// this payment included, may not exceed the total, so only cash can create change; ИТОГ prints
// once, before the first payment.
std::uint8_t RegisterModel::AddPayment(int type, Kopecks amount) {
  Receipt& r = FState.receipt;
  if (amount > MaxBcd(kAmountBytes) - r.Paid()) return regerr::kPaymentsOverflow;
  Kopecks nonCash = amount;
  for (int t = 2; t <= kPaymentTypes; ++t) nonCash += r.paid[t];
  if (type != 1 && nonCash > r.total) return regerr::kNonCashOverTotal;
  // A return gives money back: no change, so no more than the receipt.
  if (r.type == kReturn && r.Paid() + amount > r.total) return regerr::kNonCashOverTotal;
  if (!r.paymentStarted) FTape.PrintPair("ИТОГ", Total(r.total));
  r.paymentStarted = true;
  r.lastWasItem = false;
  r.paid[type] += amount;
  FTape.PrintPair(std::string(PaymentName(type)), Total(amount));
  return regerr::kOk;
}

// Shared by Payment and CloseReceipt: seven bytes, a leading byte, a one-byte BCD payment type and
// a five-byte BCD amount; type and amount are written only on success.
std::uint8_t RegisterModel::ReadPaymentRequest(Data data, int& type, Kopecks& amount) const {
  if (data.size() != 7) return regerr::kWrongLength;
  if (std::uint8_t e = RequireMode(1)) return e;
  if (FState.receipt.type == 0) return regerr::kReceiptClosed;
  const auto typeField = DecodeSmall(data.subspan(1, 1));
  if (!typeField || *typeField < 1 || *typeField > kPaymentTypes) return regerr::kWrongPaymentType;
  const auto amountField = DecodeBcd(data.subspan(2, kAmountBytes));
  if (!amountField) return regerr::kWrongPrice;
  type = static_cast<int>(*typeField);
  amount = *amountField;
  return regerr::kOk;
}

// The answer adds the balance still due and the change, five BCD bytes each: total 2999 paid with
// 5000 cash gives balance 0 and change 2001.
Bytes RegisterModel::Payment(Data data) {
  int type = 0;
  Kopecks amount = 0;
  if (std::uint8_t e = ReadPaymentRequest(data, type, amount)) return ErrorAnswer(e);
  // Zero is refused here because CloseReceipt gives a zero amount its own meaning.
  if (amount == 0) return ErrorAnswer(regerr::kWrongPrice);
  Receipt& r = FState.receipt;
  if (std::uint8_t e = AddPayment(type, amount)) return ErrorAnswer(e);
  const Kopecks paid = r.Paid();
  Bytes answer = ErrorAnswer(regerr::kOk);
  const Bytes balance = EncodeBcd(paid < r.total ? r.total - paid : 0, kAmountBytes);
  const Bytes change = EncodeBcd(paid > r.total ? paid - r.total : 0, kAmountBytes);
  answer.insert(answer.end(), balance.begin(), balance.end());
  answer.insert(answer.end(), change.begin(), change.end());
  return answer;
}

Bytes RegisterModel::CloseReceipt(Data data) {
  int type = 0;
  Kopecks amount = 0;
  if (std::uint8_t e = ReadPaymentRequest(data, type, amount)) return ErrorAnswer(e);
  Receipt& r = FState.receipt;
  // Closing with nothing paid and no amount means "paid exactly, by this type".
  const Kopecks closing = (amount == 0 && r.Paid() == 0) ? r.total : amount;
  // A cash return can pay out no more than the drawer holds.
  if (r.type == kReturn && type == 1 && r.paid[1] + closing > FState.cashInDrawer)
    return ErrorAnswer(regerr::kNoCashForPayout);
  if (r.Paid() + closing < r.total) return ErrorAnswer(regerr::kPaymentsBelowTotal);
  // A zero amount after earlier payments adds nothing; the second case still prints ИТОГ and a
  // payment line for a zero-total receipt closed with zero.
  if (closing > 0 || !r.paymentStarted) {
    if (std::uint8_t e = AddPayment(type, closing)) return ErrorAnswer(e);
  }
  // Not negative: the check above ensures payments reach the total before this point.
  const Kopecks change = r.Paid() - r.total;  // only cash exceeds the total
  if (change > 0) FTape.PrintPair("СДАЧА", Total(change));
  ShiftTotals& s = FState.shift;
  if (r.type == kSale) {
    s.sales += r.total;
    for (int t = 1; t <= kPaymentTypes; ++t) s.salesByPayment[t] += r.paid[t];
    // Change leaves the cash column, so the per-type sums match what the register kept.
    s.salesByPayment[1] -= change;
    ++s.saleReceipts;
    // The drawer gains the cash taken minus the change given.
    FState.cashInDrawer += r.paid[1] - change;
    FState.grandTotal += r.total;
  } else {
    s.returns += r.total;
    for (int t = 1; t <= kPaymentTypes; ++t) s.returnsByPayment[t] += r.paid[t];
    ++s.returnReceipts;
    FState.cashInDrawer -= r.paid[1];
  }
  // Only closing advances the receipt number; closing and cancelling both advance the document
  // number.
  ++FState.nextReceiptNumber;
  ++FState.documentNumber;
  // The reset sets type 0, which ends the receipt for every check.
  FState.receipt = Receipt{};
  PrintFooterRows();
  FTape.Print("");
  return ErrorAnswer(regerr::kOk);
}

// Allowed in any mode; drops the receipt without touching shift sums, drawer or receipt number,
// and only counts the cancellation.
Bytes RegisterModel::CancelReceipt(Data) {
  if (FState.receipt.type == 0) return ErrorAnswer(regerr::kReceiptClosed);
  FState.receipt = Receipt{};
  ++FState.shift.cancelledReceipts;
  ++FState.documentNumber;
  FTape.PrintCentered("ЧЕК АННУЛИРОВАН");
  FTape.Print("");
  return ErrorAnswer(regerr::kOk);
}

Bytes RegisterModel::Encash(Data data, bool in) {
  // Six bytes: a leading byte and a five-byte BCD amount; cash in keeps the drawer within seven
  // BCD bytes, cash out may not exceed the drawer.
  if (data.size() != 6) return ErrorAnswer(regerr::kWrongLength);
  if (std::uint8_t e = RequireMode(1)) return ErrorAnswer(e);
  if (std::uint8_t e = RequireNoReceipt()) return ErrorAnswer(e);
  if (std::uint8_t e = RequireShiftWithin24h()) return ErrorAnswer(e);
  const auto amount = DecodeBcd(data.subspan(1, kAmountBytes));
  if (!amount || *amount == 0) return ErrorAnswer(regerr::kWrongPrice);
  if (in && *amount > MaxBcd(7) - FState.cashInDrawer) return ErrorAnswer(regerr::kCashOverflow);
  if (!in && *amount > FState.cashInDrawer) return ErrorAnswer(regerr::kNoCashForPayout);
  if (std::uint8_t e = RequirePaper()) return ErrorAnswer(e);
  // As with a receipt, moving cash opens the shift when none is open.
  if (!FState.shiftOpen) OpenShiftNow();
  FState.cashInDrawer += in ? *amount : -*amount;
  (in ? FState.shift.cashIn : FState.shift.cashOut) += *amount;
  PrintDocumentHead(in ? "ВНЕСЕНИЕ" : "ВЫПЛАТА");
  ++FState.documentNumber;
  FTape.PrintPair("СУММА", Total(*amount));
  FTape.PrintPair("В КАССЕ", Total(FState.cashInDrawer));
  FTape.Print("");
  return ErrorAnswer(regerr::kOk);
}

Bytes RegisterModel::CashIn(Data data) {
  return Encash(data, true);
}
Bytes RegisterModel::CashOut(Data data) {
  return Encash(data, false);
}

}  // namespace feliks::emu
