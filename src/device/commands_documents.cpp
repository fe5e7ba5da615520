// Documents: shift, receipts with items, discounts and payments, cash in and out, printed
// lines, header and footer, barcodes, cutting and the drawer.
#include <limits>
#include <optional>

#include "core/result_codes.h"
#include "core/text.h"
#include "device/bcd.h"
#include "device/feliks_rmk.h"
#include "device/protocol.h"
#include "device/register_errors.h"

namespace feliks::device {

namespace {

constexpr std::uint8_t kSale = 1, kReturn = 2;
constexpr std::size_t kAmountBytes = 5, kQuantityBytes = 5, kPercentBytes = 3;
constexpr std::uint8_t kDiscountPercent = 0;
constexpr std::uint8_t kMinPaymentType = 1, kMaxPaymentType = 4;
constexpr std::string_view kOpenShiftText = "НУЛЕВОЙ ЧЕК";
// EAN: the register computes the check digit itself; the data ends with '>'.
constexpr char kEanEnd = '>';
constexpr std::uint8_t kEan13Type = 0x00, kEan8Type = 0x01;
constexpr std::uint8_t kQrPrintBlock = 0x05;  // block number 0: print what was sent

// Command data that starts with the 0x00 byte most document commands carry.
ByteString Lead() {
  return ByteString(1, '\0');
}

// Printed line: the first 42 characters, control characters dealt with, code page 866.
ByteString PrintedLine(std::string_view textValue) {
  return text::Utf8ToCp866(SanitizeText(text::Left(textValue, kMaxPrintLine)));
}

// The size of a signed amount; nothing for the one value whose size has no Currency.
std::optional<Currency> Magnitude(Currency value) {
  if (value.scaled == std::numeric_limits<std::int64_t>::min()) return std::nullopt;
  return Currency{value.scaled < 0 ? -value.scaled : value.scaled};
}

std::size_t QrBlocks(std::string_view utf8) {
  // A multiple of 32 bytes (0 included) ends with an empty block.
  return utf8.size() / kQrBlockBytes + 1;
}

}  // namespace

bool AmountFitsWire(Currency amount) {
  const std::optional<Currency> size = Magnitude(amount);
  std::int32_t hundredths = 0;
  return size && AmountToHundredths(*size, hundredths);
}

bool QuantityFitsWire(double quantity) {
  std::int32_t thousandths = 0;
  return QuantityToThousandths(quantity, thousandths);
}

bool QrDataFitsWire(std::string_view utf8) {
  return QrBlocks(utf8) <= kMaxQrBlocks;
}

int TFeliksRMK::OpenDay() {
  ByteString data = Lead();
  data += text::Utf8ToCp866(kOpenShiftText);
  return RunChecked(Cmd::kOpenShift, data);
}

int TFeliksRMK::OpenReceipt(std::uint8_t RecType) {
  FRecType = RecType == kSale ? kSale : kReturn;
  ByteString data = Lead();
  data.push_back(static_cast<char>(FRecType));
  const int r = RunChecked(Cmd::kOpenReceipt, data);
  if (r != 0) FRecType = 0;
  return r;
}

int TFeliksRMK::RegisterItem(std::string_view Name, Currency Price, double Quantity,
                             std::uint8_t Department) {
  if (FRecType == 0) return RegisterResult(RegisterError::kReceiptClosed);
  ByteString data = Lead();
  std::int32_t thousandths = 0;
  if (!EncodeAmount(Price, kAmountBytes, data) || !QuantityToThousandths(Quantity, thousandths) ||
      !EncodeBcd(thousandths, kQuantityBytes, data) || Department > kMaxDepartment)
    return rc::kBadParameters;  // nothing printed, nothing registered
  if (FRecType == kSale) data.push_back(static_cast<char>(ToBcdByte(Department)));
  if (FPrintItemName) {
    if (const int r = RunChecked(Cmd::kPrintLine, PrintedLine(Name)); r != 0) return r;
  }
  return RunChecked(FRecType == kSale ? Cmd::kSaleItem : Cmd::kReturnItem, data);
}

int TFeliksRMK::Discount(std::uint8_t Range, std::uint8_t DiscType, Currency Value) {
  if (Value.scaled == 0) return 0;
  ByteString data = Lead();
  data.push_back(static_cast<char>(Range));
  data.push_back(static_cast<char>(DiscType));
  data.push_back(Value.scaled > 0 ? '\0' : '\1');
  const std::optional<Currency> size = Magnitude(Value);
  if (!size ||
      !EncodeAmount(*size, DiscType == kDiscountPercent ? kPercentBytes : kAmountBytes, data))
    return rc::kBadParameters;
  return RunChecked(Cmd::kDiscount, data);
}

int TFeliksRMK::PayReceipt(std::uint8_t PaymentType, Currency Summ, Currency& Balance,
                           Currency& Change) {
  Balance = Change = Currency{};
  if (PaymentType < kMinPaymentType || PaymentType > kMaxPaymentType) return rc::kPaymentOutOfRange;
  ByteString data = Lead();
  data.push_back(static_cast<char>(ToBcdByte(PaymentType)));
  if (!EncodeAmount(Summ, kAmountBytes, data)) return rc::kBadParameters;
  if (const int r = RunChecked(Cmd::kPayment, data); r != 0) return r;
  if (FResponse.size() < 12) return rc::kProtocolError;
  Balance = HundredthsToCurrency(BCDToInt(FResponse.substr(2, 5)));
  Change = HundredthsToCurrency(BCDToInt(FResponse.substr(7, 5)));
  return 0;
}

int TFeliksRMK::CloseReceipt(std::uint8_t PaymentType, Currency Summ) {
  ByteString data = Lead();
  data.push_back(static_cast<char>(ToBcdByte(PaymentType)));
  if (PaymentType > 99 || !EncodeAmount(Summ, kAmountBytes, data)) return rc::kBadParameters;
  const int r = RunChecked(Cmd::kCloseReceipt, data);
  if (r == 0) FRecType = 0;
  return r;
}

int TFeliksRMK::CancelReceipt() {
  if (const int r = RunStateRecord(); r != 0) return r;
  constexpr std::size_t kRecStateOffset = 22;
  if (FResponse[kRecStateOffset] != '\0') {
    // Only the transport result counts: the register may answer with any code here.
    if (const int r = RunCommand(Cmd::kCancelReceipt); r != 0) return r;
  }
  FRecType = 0;
  return 0;
}

int TFeliksRMK::Encash(Currency Summ) {
  if (Summ.scaled == 0) return 0;
  ByteString data = Lead();
  const std::optional<Currency> size = Magnitude(Summ);
  if (!size || !EncodeAmount(*size, kAmountBytes, data)) return rc::kBadParameters;
  return RunChecked(Summ.scaled > 0 ? Cmd::kCashIn : Cmd::kCashOut, data);
}

int TFeliksRMK::PrintString(std::string_view Text) {
  return RunChecked(Cmd::kPrintLine, PrintedLine(Text));
}

int TFeliksRMK::PrintHeader() {
  return RunChecked(Cmd::kPrintHeader);
}

int TFeliksRMK::PrintFooter() {
  return RunChecked(Cmd::kPrintFooter);
}

int TFeliksRMK::PrintBarcode(TBarcodeType BarcodeType, std::string_view Data) {
  return BarcodeType == btQR ? PrintQRBarcode(Data) : PrintEANBarcode(BarcodeType, Data);
}

int TFeliksRMK::PrintEANBarcode(TBarcodeType BarcodeType, std::string_view Data) {
  const bool ean13 = BarcodeType == btEAN13;
  const std::size_t length = ean13 ? 13 : 8;
  if (text::Length(Data) != length) return rc::kBadParameters;
  ByteString data(1, static_cast<char>(ean13 ? kEan13Type : kEan8Type));
  data += text::Utf8ToCp866(text::Left(Data, length - 1));  // the check digit is not sent
  data.push_back(kEanEnd);
  return RunChecked(Cmd::kBarcode, data);
}

int TFeliksRMK::PrintQRBarcode(std::string_view Data) {
  // Data is already UTF-8.
  const std::size_t blocks = QrBlocks(Data);
  // Block numbers take the high four bits: a 16th block would read as the print instruction.
  if (blocks > kMaxQrBlocks) return rc::kBadParameters;
  for (std::size_t i = 1; i <= blocks; ++i) {
    ByteString block(1, static_cast<char>((i * 16 + 5) % 256));
    block += Data.substr((i - 1) * kQrBlockBytes, kQrBlockBytes);
    block.resize(1 + kQrBlockBytes, '\0');  // PadWithZeros
    if (const int r = RunChecked(Cmd::kBarcode, block); r != 0) return r;
  }
  ByteString print(1, static_cast<char>(kQrPrintBlock));
  print.append(kQrBlockBytes, '\0');
  return RunChecked(Cmd::kBarcode, print);
}

int TFeliksRMK::Cut() {
  return FModel == devFeliks80K ? RunChecked(Cmd::kCut) : 0;
}

int TFeliksRMK::OpenDrawer() {
  return RunChecked(Cmd::kOpenDrawer);
}

}  // namespace feliks::device
