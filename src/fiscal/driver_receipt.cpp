// Receipts: a fiscal receipt registered on the register, or a non-fiscal printout of the same
// receipt laid out by the driver.
#include <array>

#include "core/result_codes.h"
#include "core/text.h"
#include "fiscal/driver.h"
#include "fiscal/layout.h"
#include "fiscal/register_session.h"

namespace feliks::fiscal {
namespace {

constexpr std::uint8_t kRegistrationMode = 1;
constexpr std::uint8_t kSaleReceipt = 1;
constexpr std::uint8_t kReturnReceipt = 2;
constexpr std::uint8_t kDiscountLastItem = 1;
constexpr std::uint8_t kDiscountAmount = 1;
constexpr std::uint8_t kClosingPaymentType = 1;
// The register's payment types: 1 cash and three others (the setting
// "PaymentTypeNameConformity" names them).
constexpr std::int32_t kPaymentTypes = 4;

// A number for a one-byte wire field. A value that does not fit is not cut to its low byte
// (department 257 would become department 1): it is sent as 0xFF, which the command object
// refuses before anything reaches the register.
std::uint8_t WireByte(std::int32_t value) {
  return value >= 0 && value <= 0xFF ? static_cast<std::uint8_t>(value) : 0xFF;
}

// Every value of a fiscal receipt that travels as a number must fit its wire field; checked
// before the first command, so a receipt the register cannot take exactly is never begun.
// Answers the first value that does not fit, with its place, or empty when all fit. Rows are
// counted from 0 as the host's tables are read, whatever their bounds.
struct Misfit {
  int code = rc::kOk;
  std::string where;
};

Misfit WireMisfit(const Receipt& receipt, bool useTaxes) {
  const auto item = [](std::size_t row, int column) {
    return "ItemTable row " + std::to_string(row) + ", column " + std::to_string(column) + ": ";
  };
  for (std::size_t r = 0; r < receipt.Items.size(); ++r) {
    const ItemRow& it = receipt.Items[r];
    const std::int32_t department = useTaxes ? it.TaxGroup : it.Department;
    if (!device::AmountFitsWire(it.Price) || it.Price.scaled < 0) {
      return {rc::kBadParameters,
              item(r, 4) + "the price must lie between 0 and the register's largest amount"};
    }
    if (!device::QuantityFitsWire(it.Quantity)) {
      return {rc::kBadParameters,
              item(r, 5) + "the quantity must lie between 0 and the register's largest quantity"};
    }
    if (department < 0 || department > device::kMaxDepartment) {
      return {rc::kBadParameters,
              item(r, useTaxes ? 10 : 3) + (useTaxes ? "the tax group" : "the department") +
                  " must lie between 0 and " + std::to_string(device::kMaxDepartment) + ", got " +
                  std::to_string(department)};
    }
    if (!device::AmountFitsWire(it.DiscountAmount)) {
      return {rc::kBadParameters,
              item(r, 7) + "the discount is beyond the register's largest amount"};
    }
  }
  for (std::size_t r = 0; r < receipt.Payments.size(); ++r) {
    const PaymentRow& payment = receipt.Payments[r];
    if (payment.Amount.scaled == 0) continue;  // not sent
    const std::string row = "PaymentTable row " + std::to_string(r);
    if (!device::AmountFitsWire(payment.Amount) || payment.Amount.scaled < 0) {
      return {rc::kBadParameters,
              row + ", column 1: the amount must lie between 0 and the register's largest amount"};
    }
    if (payment.Type < 1 || payment.Type > kPaymentTypes) {
      return {rc::kPaymentOutOfRange, row + ", column 0: the payment type must lie between 1 and " +
                                          std::to_string(kPaymentTypes) + ", got " +
                                          std::to_string(payment.Type)};
    }
  }
  return {};
}

}  // namespace

int TDriver::PrintCentered(std::string_view line) {
  return FDevice->PrintString(CenterText(line, FLineLen));
}

int TDriver::PrintReceipt(const Receipt& receipt, DocumentResult& doc,
                          std::string& resultDescription) {
  resultDescription.clear();
  const device::TFeliksRMK::Operation operation(*FDevice);
  // The printout's date is only printed text (two-digit year): any calendar date prints. A
  // value that names none was replaced by now, which the log records.
  if (!receipt.Common.Fiscal && !receipt.Common.ReceiptDateNote.empty()) {
    try {
      WriteLog("PrintReceipt",
               "Дата чека (элемент 11 общих параметров) не является датой: " +
                   receipt.Common.ReceiptDateNote + "; напечатаны текущие дата и время",
               1);
    } catch (const std::exception&) {
      // A host that cannot take the log line does not stop the printout.
    }
  }
  if (receipt.Common.Fiscal) {
    if (Misfit misfit = WireMisfit(receipt, GetSettingValueBool("UseTaxes"));
        misfit.code != rc::kOk) {
      SetResultDetail(std::move(misfit.where));
      return misfit.code;
    }
  }
  // A printout moves no receipt number: only a fiscal receipt settles a remembered one.
  bool registered = false;
  std::optional<OleDate> began;
  if (receipt.Common.Fiscal) {
    if (int code = SettleUnresolvedReceipt(&receipt.InDataDigest, registered, &began);
        code != rc::kOk)
      return code;
  }
  if (registered) {
    // The host retries a sale the register did print: its numbers, nothing printed again.
    RegisterSession session(*FDevice);
    session.LeaveModeAtEnd();  // the receipt's mode was left alone when it answered 3011
    session.Finish();
    ReadFiscalParams(doc);
    if (began) doc.RecDate = *began;  // the receipt's date, not the retry's
    return rc::kOk;
  }
  if (int code = FDevice->CancelReceipt(); code != rc::kOk) return code;
  return receipt.Common.Fiscal ? PrintFiscalReceipt(receipt, doc)
                               : PrintNonFiscalReceipt(receipt, doc);
}

int TDriver::PrintFiscalReceipt(const Receipt& receipt, DocumentResult& doc) {
  const bool useTaxes = GetSettingValueBool("UseTaxes");
  RegisterSession session(*FDevice);
  int code = session.EnterMode(kRegistrationMode);
  if (code != rc::kOk) return code;
  // The number the receipt will carry: it tells later whether a receipt whose closing answer
  // was lost has been printed.
  int numberBefore = 0;
  int dayNumber = 0;
  int documentNumber = 0;
  OleDate began;
  if (code = FDevice->GetFiscalParams(dayNumber, numberBefore, documentNumber, began);
      code != rc::kOk)
    return code;

  session.ReceiptMayBeOpen();
  code = FDevice->OpenReceipt(receipt.Common.IsReturn() ? kReturnReceipt : kSaleReceipt);
  if (code == rc::kOk && !receipt.Common.HeaderText.empty()) {
    code = PrintCentered(receipt.Common.HeaderText);
  }
  for (const ItemRow& item : receipt.Items) {
    if (code != rc::kOk) break;
    const std::int32_t department = useTaxes ? item.TaxGroup : item.Department;
    code = FDevice->RegisterItem(item.Name, item.Price, item.Quantity, WireByte(department));
    if (code == rc::kOk && item.DiscountAmount.scaled != 0) {
      code = FDevice->Discount(kDiscountLastItem, kDiscountAmount, item.DiscountAmount);
    }
  }
  for (const PaymentRow& payment : receipt.Payments) {
    if (code != rc::kOk) break;
    if (payment.Amount.scaled == 0) continue;
    Currency balance;
    Currency change;
    code = FDevice->PayReceipt(WireByte(payment.Type), payment.Amount, balance, change);
    if (code == rc::kOk && balance.scaled <= 0) break;  // paid in full: later rows are not sent
  }
  if (code == rc::kOk && !receipt.Common.ExtraText.empty()) {
    code = PrintCentered(receipt.Common.ExtraText);
  }
  if (code != rc::kOk) return code;  // the session cancels the receipt

  code = FDevice->CloseReceipt(kClosingPaymentType, Currency{});
  if (device::IsLinkFailure(code)) {
    bool printed = false;
    code = ResolveLostClose(code, numberBefore, printed);
    if (printed) session.ReceiptClosed();
    if (code == rc::kReceiptOutcomeUnknown) {
      session.LeaveRegisterAlone();
      UnsettledRecord record;
      record.kind = UnsettledRecord::Kind::kReceipt;
      record.numberBefore = numberBefore;
      record.digest = receipt.InDataDigest;
      record.began = began;
      KeepUnsettled(std::move(record));
    }
  } else if (code == rc::kOk) {
    session.ReceiptClosed();
  }
  if (code == rc::kOk) ReadFiscalParams(doc);
  return code;
}

int TDriver::ResolveLostClose(int closeCode, int numberBefore, bool& printed) {
  printed = false;
  for (int attempt = 0; attempt < kOutcomeReadAttempts; ++attempt) {
    device::TECRState state;
    if (FDevice->GetECRState(state) != rc::kOk) continue;
    // Still open: the register did not close it; the receipt is cancelled like any failure.
    if (state.RecState != 0) return closeCode;
    // Closed and numbered: the register printed it. The number only moves when a receipt is
    // closed, never when one is cancelled.
    if (state.RecNumber != numberBefore) {
      printed = true;
      return rc::kOk;
    }
    return closeCode;  // no receipt open and none printed: nothing to cancel, nothing printed
  }
  return rc::kReceiptOutcomeUnknown;
}

int TDriver::SettleUnresolvedReceipt(const std::uint64_t* digest, bool& registered,
                                     std::optional<OleDate>* began) {
  registered = false;
  const std::optional<UnsettledRecord> pending = Unsettled();
  if (!pending) return rc::kOk;
  if (pending->kind == UnsettledRecord::Kind::kCash) {
    // A receipt or a shift's end moves the drawer.
    return ForgetUnsettled() ? rc::kOk : RecordStuck();
  }
  int number = 0;
  int dayNumber = 0;
  if (int code = FDevice->GetRecDayNums(number, dayNumber); code != rc::kOk) return code;
  if (!ForgetUnsettled()) return RecordStuck();
  // The number moves only when a receipt is closed: by one, that receipt was printed.
  registered =
      digest != nullptr && *digest == pending->digest && number == pending->numberBefore + 1;
  if (registered && began != nullptr) *began = pending->began;
  return rc::kOk;
}

int TDriver::PrintNonFiscalReceipt(const Receipt& receipt, DocumentResult& doc) {
  RegisterSession session(*FDevice);
  session.LeaveModeAtEnd();
  FDevice->ExitMode();
  const CommonParameters& common = receipt.Common;
  int code =
      PrintCentered(common.IsReturn() ? "-------- ВОЗВРАТ -------" : "-------- ПРОДАЖА -------");
  if (code == rc::kOk && !common.HeaderText.empty()) code = PrintCentered(common.HeaderText);
  for (const ItemRow& item : receipt.Items) {
    if (code != rc::kOk) break;
    code = PrintNonFiscalItem(item);
  }
  const Locale& locale = GetLocale();
  if (code == rc::kOk && !common.ExtraText.empty()) code = PrintCentered(common.ExtraText);
  if (code == rc::kOk) code = FDevice->PrintString(std::string(FLineLen, '-'));
  if (code == rc::kOk) {
    code = FDevice->PrintString(
        JustifyText("ИТОГО", FormatAmount(common.Total, locale), FLineLen, '.'));
  }
  if (code == rc::kOk) code = FDevice->PrintString("ОПЛАТА:");
  for (const PaymentRow& payment : receipt.Payments) {
    if (code != rc::kOk) break;
    if (payment.Amount.scaled == 0) continue;
    code = FDevice->PrintString(
        JustifyText(payment.Name, FormatAmount(payment.Amount, locale), FLineLen, '.'));
  }
  if (code == rc::kOk) code = PrintNonFiscalTail(receipt);
  if (code != rc::kOk) {
    // A failed receipt of either kind ends with a cancel; it touches the register only when a
    // receipt is open there, and its answer never replaces the first failure.
    FDevice->CancelReceipt();
    return code;
  }
  ReadFiscalParams(doc);
  return rc::kOk;
}

int TDriver::PrintNonFiscalItem(const ItemRow& item) {
  const Locale& locale = GetLocale();
  int code = FDevice->PrintString(item.Name);
  if (code == rc::kOk) {
    code = PrintCentered(FormatQuantity(item.Quantity, locale) + "*...." +
                         FormatAmount(item.Price, locale));
  }
  if (code == rc::kOk) {
    const double sum = static_cast<double>(item.Price.scaled) / 10000.0 * item.Quantity;
    code = FDevice->PrintString(
        JustifyText(std::to_string(item.Department), FormatMoney(sum, locale), FLineLen, '.'));
  }
  if (code == rc::kOk && item.DiscountAmount.scaled != 0) {
    const std::string label = (item.DiscountAmount.scaled > 0 ? "СКИДКА " : "НАДБАВКА ") +
                              FormatAmount(item.DiscountPercent, locale) + "%";
    code = FDevice->PrintString(
        JustifyText(label, FormatAmount(item.DiscountAmount, locale), FLineLen, '.'));
  }
  return code;
}

int TDriver::PrintNonFiscalTail(const Receipt& receipt) {
  const CommonParameters& common = receipt.Common;
  int code = FDevice->PrintString(common.TrailerText);
  if (code == rc::kOk) {
    code = FDevice->PrintString(
        JustifyText("КАССИР " + common.CashierName, "ККМ N " + FECRSerialNum, FLineLen, ' '));
  }
  if (code == rc::kOk) {
    code = FDevice->PrintString(FormatReceiptDate(common.ReceiptDate) + "   ЧЕК" +
                                std::to_string(common.ReceiptNumber));
  }
  if (code == rc::kOk) code = FeedLines(5);
  FDevice->Cut();
  return code;
}

}  // namespace feliks::fiscal
