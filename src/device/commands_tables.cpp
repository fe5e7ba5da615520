// The register's programmable tables: fields by type and the wrappers for header and footer
// lines, operators, departments with their tax rates and the general options.
#include <cmath>
#include <cstdio>

#include "core/locale.h"
#include "core/result_codes.h"
#include "core/text.h"
#include "device/bcd.h"
#include "device/feliks_rmk.h"
#include "device/protocol.h"

namespace feliks::device {

namespace {

// Table numbers and fields (numbers as sent).
constexpr std::uint8_t kOptionsTable = 2, kOptionsRow = 1;
// The password and name columns match the operator-field check used by Trace and RunCommand to
// mask operator passwords.
constexpr std::uint8_t kOperatorsTable = 3, kOperatorPasswordField = 1, kOperatorNameField = 2;
constexpr std::uint8_t kHeaderFooterTable = 6, kHeaderFooterField = 1;
constexpr std::uint8_t kDepartmentNameTable = 7, kDepartmentTaxTable = 8;
constexpr std::uint8_t kDepartmentField = 1;
constexpr std::uint16_t kMaxRow = 255;  // a row travels as 0x00 and one byte
// Eight digits fill the four BCD bytes that SetOperator asks SetFieldAsHex for.
constexpr std::size_t kOperatorPasswordDigits = 8;

// A percentage in the given decimal separator ("18,00"); nothing when it is not a number.
std::optional<Currency> ParsePercent(std::string_view textValue, char separator) {
  const std::string t = text::Trim(textValue);
  if (t.empty()) return Currency{};
  std::int64_t units = 0, fraction = 0, fractionScale = 1;
  bool seenSeparator = false, seenDigit = false;
  for (char c : t) {
    if (c == separator && !seenSeparator) {
      seenSeparator = true;
    } else if (c >= '0' && c <= '9') {
      seenDigit = true;
      if (!seenSeparator) {
        units = units * 10 + (c - '0');
        // The cap rejects absurd values and keeps units * 10000 far inside int64.
        if (units > 1000000) return std::nullopt;
      } else if (fractionScale < 10000) {
        fraction = fraction * 10 + (c - '0');
        fractionScale *= 10;
      }
    } else {
      return std::nullopt;
    }
  }
  // A lone separator such as "," is not a number.
  if (!seenDigit) return std::nullopt;
  return Currency{units * 10000 + fraction * (10000 / fractionScale)};
}

}  // namespace

int TFeliksRMK::WriteField(std::uint8_t Table, std::uint16_t Row, std::uint8_t Col,
                           std::string_view value) {
  // A row above 255 is refused before anything is sent, since only one row byte goes on the wire
  // after the 0x00.
  if (Row > kMaxRow) return rc::kBadParameters;
  // Table, 0x00, row, column, value; after the two password bytes and the code this puts the table
  // at message byte 3 and the column at byte 6, where the operator-password check looks.
  ByteString data{static_cast<char>(Table), '\0', static_cast<char>(Row), static_cast<char>(Col)};
  data.append(value);
  return RunChecked(Cmd::kWriteTableField, data);
}

int TFeliksRMK::ReadField(std::uint8_t Table, std::uint16_t Row, std::uint8_t Col) {
  if (Row > kMaxRow) return rc::kBadParameters;
  const ByteString data{static_cast<char>(Table), '\0', static_cast<char>(Row),
                        static_cast<char>(Col)};
  return RunChecked(Cmd::kReadTableField, data);
}

int TFeliksRMK::SetFieldAsByte(std::uint8_t Table, std::uint8_t Row, std::uint8_t Col,
                               std::uint8_t Value) {
  return WriteField(Table, Row, Col, ByteString(1, static_cast<char>(Value)));
}

int TFeliksRMK::SetFieldAsCurrency(std::uint8_t Table, std::uint16_t Row, std::uint8_t Col,
                                   Currency Value) {
  ByteString value;
  // Two BCD bytes; an amount EncodeAmount cannot fit is refused and nothing is written.
  if (!EncodeAmount(Value, 2, value)) return rc::kBadParameters;
  return WriteField(Table, Row, Col, value);
}

int TFeliksRMK::SetFieldAsHex(std::uint8_t Table, std::uint16_t Row, std::uint8_t Col,
                              std::string_view Value, std::uint8_t Size) {
  return WriteField(Table, Row, Col, StrToBCD(Value, Size));
}

int TFeliksRMK::SetFieldAsStr(std::uint8_t Table, std::uint16_t Row, std::uint8_t Col,
                              std::string_view Value) {
  // Cleaned as printed text: a table text is printed on every receipt, and a zero byte would end
  // the field early.
  const std::string clean = SanitizeText(Value);
  // Text that is empty after cleaning is written as a single zero byte; otherwise it is cut to
  // FLineLen characters and sent in CP866.
  const ByteString value =
      clean.empty() ? ByteString(1, '\0') : text::Utf8ToCp866(text::Left(clean, FLineLen));
  return WriteField(Table, Row, Col, value);
}

int TFeliksRMK::GetFieldAsByte(std::uint8_t Table, std::uint8_t Row, std::uint8_t Col,
                               std::uint8_t& Value) {
  Value = 0;
  if (const int r = ReadField(Table, Row, Col); r != 0) return r;
  // The field value starts after the answer's two-byte head.
  if (FResponse.size() < 3) return rc::kProtocolError;
  Value = static_cast<std::uint8_t>(FResponse[2]);
  return 0;
}

int TFeliksRMK::GetFieldAsCurrency(std::uint8_t Table, std::uint16_t Row, std::uint8_t Col,
                                   Currency& Value) {
  Value = Currency{};
  if (const int r = ReadField(Table, Row, Col); r != 0) return r;
  if (FResponse.size() < 4) return rc::kProtocolError;
  Value = HundredthsToCurrency(BCDToInt(FResponse.substr(2, 2)));
  return 0;
}

int TFeliksRMK::GetFieldAsHex(std::uint8_t Table, std::uint16_t Row, std::uint8_t Col,
                              std::string& Value) {
  Value.clear();
  if (const int r = ReadField(Table, Row, Col); r != 0) return r;
  // An answer with no value bytes gives an empty string and still returns success.
  if (FResponse.size() >= 3) Value = BCDToStr(FResponse.substr(2));
  return 0;
}

int TFeliksRMK::GetFieldAsStr(std::uint8_t Table, std::uint16_t Row, std::uint8_t Col,
                              std::string& Value) {
  Value.clear();
  if (const int r = ReadField(Table, Row, Col); r != 0) return r;
  // As with hex fields, a bare header counts as an empty field, not an error.
  if (FResponse.size() < 3) return 0;
  std::string_view raw(FResponse);
  raw = raw.substr(2);
  // Text ends at the first zero byte, or at the end of the answer when there is none.
  raw = raw.substr(0, raw.find('\0'));
  Value = text::Cp866ToUtf8(raw);
  return 0;
}

int TFeliksRMK::SetHeaderFooter(std::uint8_t Num, std::string_view Text) {
  return SetFieldAsStr(kHeaderFooterTable, Num, kHeaderFooterField, Text);
}

int TFeliksRMK::GetHeaderFooter(std::uint8_t Num, std::string& Text) {
  return GetFieldAsStr(kHeaderFooterTable, Num, kHeaderFooterField, Text);
}

int TFeliksRMK::SetOperator(std::uint8_t Num, std::string_view Name, std::string_view Password) {
  // The password is cut to eight characters and written first; if that write fails, the name is
  // not written.
  const int r = SetFieldAsHex(kOperatorsTable, Num, kOperatorPasswordField,
                              Password.substr(0, kOperatorPasswordDigits), 4);
  if (r != 0) return r;
  return SetFieldAsStr(kOperatorsTable, Num, kOperatorNameField, text::Left(Name, FLineLen));
}

int TFeliksRMK::GetOperator(std::uint8_t Num, std::string& Name, std::string& Password) {
  Name.clear();
  const int r = GetFieldAsHex(kOperatorsTable, Num, kOperatorPasswordField, Password);
  if (r != 0) return r;
  return GetFieldAsStr(kOperatorsTable, Num, kOperatorNameField, Name);
}

int TFeliksRMK::SetSection(std::uint8_t Num, std::string_view Name, std::string_view Tax) {
  // The rate uses the system decimal separator, the same one GetSection writes back.
  const auto rate = ParsePercent(Tax, SystemLocale().decimalSeparator);
  if (!rate) return rc::kBadParameters;  // a mistyped rate is not silently written as 0 %
  // The tax rate goes before the name, so a refused rate leaves the name untouched.
  const int r = SetFieldAsCurrency(kDepartmentTaxTable, Num, kDepartmentField, *rate);
  if (r != 0) return r;
  return SetFieldAsStr(kDepartmentNameTable, Num, kDepartmentField, text::Left(Name, FLineLen));
}

int TFeliksRMK::GetSection(std::uint8_t Num, std::string& Name, std::string& Tax) {
  Tax.clear();
  int r = GetFieldAsStr(kDepartmentNameTable, Num, kDepartmentField, Name);
  // The name is cut to the line width even when the read failed, in which case it is empty.
  Name = text::Left(Name, FLineLen);
  if (r != 0) return r;
  Currency rate;
  r = GetFieldAsCurrency(kDepartmentTaxTable, Num, kDepartmentField, rate);
  if (r != 0) return r;
  // The stored value is scaled by 10000; dividing by 100 gives hundredths, so 185000 becomes 1850
  // and is printed as "18", the separator, then "50".
  const std::int64_t hundredths = rate.scaled / 100;
  Tax = std::to_string(hundredths / 100) + SystemLocale().decimalSeparator;
  const int cents = static_cast<int>(hundredths % 100);
  Tax += static_cast<char>('0' + cents / 10);
  Tax += static_cast<char>('0' + cents % 10);
  return 0;
}

int TFeliksRMK::SetCommonValueBool(std::uint8_t Num, bool Value) {
  return SetFieldAsByte(kOptionsTable, kOptionsRow, Num, Value ? 1 : 0);
}

int TFeliksRMK::GetCommonValueBool(std::uint8_t Num, bool& Value) {
  std::uint8_t b = 0;
  const int r = GetFieldAsByte(kOptionsTable, kOptionsRow, Num, b);
  // Set even when the read fails, when b is still 0 and Value becomes false.
  Value = b != 0;
  return r;
}

int TFeliksRMK::SetCommonValueByte(std::uint8_t Num, std::uint8_t Value) {
  return SetFieldAsByte(kOptionsTable, kOptionsRow, Num, Value);
}

int TFeliksRMK::GetCommonValueByte(std::uint8_t Num, std::uint8_t& Value) {
  return GetFieldAsByte(kOptionsTable, kOptionsRow, Num, Value);
}

}  // namespace feliks::device
