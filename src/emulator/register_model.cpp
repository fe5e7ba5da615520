/*
 * Implements the register's message dispatch, its programmable tables and the checks and text
 * formatting that the handlers share. Execute checks a message's length and connection password,
 * applies any injected error, ends a report in progress and then finds the command code in a
 * static table of member handlers. Table cells live in one map keyed by (table, row, field).
 * FindField checks a key against fixed layouts, FindCell narrows that by this register's header
 * and footer counts and its model, and ReadField and WriteField go through FindCell before they
 * touch the map. Register time is the injected or local clock plus an offset kept in the state.
 */
#include "register_model.h"

#include <ctime>

#include "core/text.h"
#include "register_errors.h"

namespace feliks::emu {

// Cells of the programmable tables: which rows and fields exist and what they hold.
enum class FieldKind { kByte, kBcd, kText };
// One range of a table: rows 1..rows and fields firstField..lastField, all of one kind; table 2
// needs three ranges so that field 55 alone is BCD.
struct CellLayout {
  int table;
  int rows;
  int firstField;
  int lastField;
  FieldKind kind;
  std::size_t size;  // bytes; text fields are one printed line wide
};

namespace {

using namespace std::chrono;

constexpr std::uint8_t kAnswerPrefix = 0x55;
constexpr std::uint8_t kCmdGetState = 0x3F;
constexpr std::uint8_t kCmdGetStateCode = 0x45;
constexpr std::uint8_t kCmdGetDeviceType = 0xA5;
// Refusals of the device type command are padded with zeros to this length, so the answer keeps
// its own layout.
constexpr std::size_t kDeviceTypeAnswerMin = 12;

const ModelInfo kModels[] = {
    {ModelKind::kFeliksRMK, "ФЕЛИКС РМК", "rmk", 24, false},
    {ModelKind::kFeliks80K, "ФЕЛИКС - 80К", "80k", 40, true},
};

// Where the computer's local time stands from UTC. std::localtime is not re-entrant; it runs
// only while a model is built, on the thread that builds it.
seconds LocalUtcOffset() {
  const std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);
  if (local == nullptr) return seconds{0};
  // The local civil time is rebuilt as if it were UTC, so subtracting the true instant gives the
  // offset: local 15:00 when UTC is 12:00 yields +3 h.
  const sys_days day = year{local->tm_year + 1900} / (local->tm_mon + 1) / local->tm_mday;
  const sys_seconds localAsUtc =
      day + hours{local->tm_hour} + minutes{local->tm_min} + seconds{local->tm_sec};
  return localAsUtc - time_point_cast<seconds>(system_clock::from_time_t(now));
}

constexpr CellLayout kFields[] = {
    {2, 1, 1, 54, FieldKind::kByte, 1},                 // general options
    {2, 1, 55, 55, FieldKind::kBcd, 1},                 // printed line length
    {2, 1, 56, 64, FieldKind::kByte, 1},                // general options
    {3, kOperators, 1, 1, FieldKind::kBcd, 4},          // operator password
    {3, kOperators, 2, 2, FieldKind::kText, 0},         // operator name
    {6, kHeaderFooterRows, 1, 1, FieldKind::kText, 0},  // header (1..10) and footer (11..20)
    {7, kDepartments, 1, 1, FieldKind::kText, 0},       // department name
    {8, kDepartments, 1, 1, FieldKind::kBcd, 2},        // department tax rate, % x 100
};
constexpr int kLineLengthField = 55;

// The layout of the cell, or the register's error for a table, row or field that does not exist.
std::uint8_t FindField(int table, int row, int field, const CellLayout*& layout) {
  // The error depends on how far a key got: table 3 row 31 matches the table but no row, so
  // kWrongRow; table 2 row 1 field 65 matches a row but no field, so kWrongField.
  bool tableKnown = false;
  bool rowKnown = false;
  for (const CellLayout& f : kFields) {
    if (f.table != table) continue;
    tableKnown = true;
    if (row < 1 || row > f.rows) continue;
    rowKnown = true;
    if (field >= f.firstField && field <= f.lastField) {
      layout = &f;
      return regerr::kOk;
    }
  }
  if (!tableKnown) return regerr::kWrongTable;
  return rowKnown ? regerr::kWrongField : regerr::kWrongRow;
}

// Text cells are stored in code page 866, one byte per character, so byte counts equal character
// counts.
Bytes TextCell(std::string_view utf8) {
  const std::string oem = text::Utf8ToCp866(utf8);
  return Bytes(oem.begin(), oem.end());
}

}  // namespace

Kopecks Receipt::Paid() const {
  Kopecks sum = 0;
  for (Kopecks p : paid) sum += p;
  return sum;
}

const ModelInfo& DescribeModel(ModelKind kind) {
  for (const ModelInfo& m : kModels)
    if (m.kind == kind) return m;
  // An unknown kind falls back to the first model instead of failing.
  return kModels[0];
}

std::optional<ModelKind> ParseModel(std::string_view alias) {
  for (const ModelInfo& m : kModels)
    if (text::EqualsNoCase(alias, m.alias)) return m.kind;
  return std::nullopt;
}

Bytes ErrorAnswer(std::uint8_t error) {
  return {kAnswerPrefix, error};
}

RegisterModel::RegisterModel(ModelKind model, Clock clock)
    : FTape(DescribeModel(model).lineWidth), FClock(std::move(clock)) {
  FState.model = model;
  // Without an injected clock the register runs on local civil time, with the offset taken once
  // here; a later change of the computer's zone is not picked up.
  if (!FClock) {
    const seconds offset = LocalUtcOffset();
    FClock = [offset] { return system_clock::now() + offset; };
  }
  LoadDefaults();
}

void RegisterModel::LoadDefaults() {
  // Operator N has the password N, as a register comes from the factory; 29 and 30 are the
  // senior cashier and the administrator, the only ones allowed into the Z and programming modes.
  for (int n = 1; n <= kOperators; ++n) {
    FTables[{3, n, 1}] = EncodeBcd(n, 4);
    const std::string name = n == kOperators       ? "АДМИНИСТРАТОР"
                             : n == kOperators - 1 ? "СТ. КАССИР"
                                                   : Concat({"КАССИР ", std::to_string(n)});
    FTables[{3, n, 2}] = TextCell(name);
  }
  for (int n = 1; n <= kDepartments; ++n) {
    FTables[{7, n, 1}] = TextCell(Concat({"ОТДЕЛ ", std::to_string(n)}));
    FTables[{8, n, 1}] = EncodeBcd(0, 2);
  }
  FTables[{6, 1, 1}] = TextCell("ДОБРО ПОЖАЛОВАТЬ!");
  FTables[{6, 11, 1}] = TextCell("СПАСИБО ЗА ПОКУПКУ!");
}

// Stored cells are left as they are; ReadField cuts or pads text cells to the new width.
void RegisterModel::SetModel(ModelKind model) {
  FState.model = model;
  FTape.SetWidth(DescribeModel(model).lineWidth);
}

SysTime RegisterModel::Now() const {
  return FClock() + FState.clockOffset;
}

// Only the offset is stored, so the register clock keeps running with the injected one;
// duration_cast truncates the difference to whole seconds.
void RegisterModel::SetNow(SysTime registerTime) {
  FState.clockOffset = duration_cast<seconds>(registerTime - FClock());
}

// A new injection for the same code replaces the old one; times 0 is never counted down, so it
// lasts until ClearInjectedErrors.
void RegisterModel::InjectError(std::uint8_t code, std::uint8_t error, int times) {
  FInjected[code] = Injected{error, times};
}

std::optional<Bytes> RegisterModel::Execute(std::span<const std::uint8_t> message) {
  if (message.size() < 3) return ErrorAnswer(regerr::kWrongLength);
  const std::uint8_t code = message[2];
  const Data data = message.subspan(3);
  auto refuse = [code](std::uint8_t error) {
    // The device type answer carries its error byte first and is never shorter than 12 bytes.
    if (code != kCmdGetDeviceType) return ErrorAnswer(error);
    Bytes answer(kDeviceTypeAnswerMin, 0);
    answer[0] = error;
    return answer;
  };
  // The password is checked before injected errors, so a wrong password wins over any injection.
  if (message[0] != FState.connectPassword[0] || message[1] != FState.connectPassword[1])
    return refuse(regerr::kWrongPassword);
  if (auto it = FInjected.find(code); it != FInjected.end()) {
    const std::uint8_t error = it->second.error;
    // Only positive counts are decremented, and the entry is erased at zero: with times 2, two
    // messages are refused and the third runs normally.
    if (it->second.times > 0 && --it->second.times == 0) FInjected.erase(it);
    return refuse(error);
  }
  // A report in progress ends before the register takes anything but a state query.
  if (FState.submode != 0 && code != kCmdGetStateCode && code != kCmdGetState) {
    while (FState.submode != 0) FinishReportStage();
  }
  // The first row with the code runs; a handler that returns empty bytes means that no reply is
  // sent.
  for (const CommandRow& row : Commands()) {
    if (row.code != code) continue;
    Bytes answer = (this->*row.handler)(data);
    if (answer.empty()) return std::nullopt;  // the beep: nothing goes back
    return answer;
  }
  return refuse(regerr::kModelCannot);
}

std::span<const RegisterModel::CommandRow> RegisterModel::Commands() {
  static const CommandRow kRows[] = {
      {0x45, &RegisterModel::StateCode},      {0x3F, &RegisterModel::StateRecord},
      {0x4D, &RegisterModel::CashInDrawer},   {0x9D, &RegisterModel::Version},
      {0xA5, &RegisterModel::DeviceType},     {0x56, &RegisterModel::EnterMode},
      {0x52, &RegisterModel::ExitMode},       {0x91, &RegisterModel::ReadRegister},
      {0x50, &RegisterModel::WriteTable},     {0x46, &RegisterModel::ReadTable},
      {0x64, &RegisterModel::SetDate},        {0x4B, &RegisterModel::SetTime},
      {0x47, &RegisterModel::Beep},           {0x9A, &RegisterModel::OpenShift},
      {0x92, &RegisterModel::OpenReceipt},    {0x48, &RegisterModel::SaleItem},
      {0x57, &RegisterModel::ReturnItem},     {0x4C, &RegisterModel::PrintLine},
      {0x43, &RegisterModel::Discount},       {0x99, &RegisterModel::Payment},
      {0x4A, &RegisterModel::CloseReceipt},   {0x59, &RegisterModel::CancelReceipt},
      {0x49, &RegisterModel::CashIn},         {0x4F, &RegisterModel::CashOut},
      {0x6C, &RegisterModel::PrintHeader},    {0x73, &RegisterModel::PrintFooter},
      {0xC2, &RegisterModel::Barcode},        {0x75, &RegisterModel::Cut},
      {0x80, &RegisterModel::OpenDrawer},     {0x67, &RegisterModel::XReport},
      {0x5A, &RegisterModel::ZReport},        {0xAC, &RegisterModel::ReportByDates},
      {0xAD, &RegisterModel::ReportByShifts}, {0xAA, &RegisterModel::ShiftJournal},
  };
  return kRows;
}

std::uint8_t RegisterModel::FindCell(int table, int row, int field,
                                     const CellLayout*& layout) const {
  // The fixed layout is checked first, so its errors take priority over this register's limits
  // below.
  if (std::uint8_t error = FindField(table, row, field, layout)) return error;
  if (table == 6) {
    const bool footer = row > kHeaderFooterLines;
    const int line = footer ? row - kHeaderFooterLines : row;
    if (line > (footer ? FState.footerLines : FState.headerLines)) return regerr::kWrongRow;
  }
  // On a model without a cutter, reads and writes of fields 24 and 40 are both refused as a wrong
  // field.
  if (table == 2 && !Model().hasCutter)
    for (int f : kCutterOptionFields)
      if (field == f) return regerr::kWrongField;
  return regerr::kOk;
}

std::optional<Bytes> RegisterModel::ReadField(int table, int row, int field) const {
  const CellLayout* layout = nullptr;
  if (FindCell(table, row, field, layout) != regerr::kOk) return std::nullopt;
  if (layout->table == 2 && field == kLineLengthField)
    return EncodeBcd(FState.lineLengthCell > 0 ? FState.lineLengthCell : Model().lineWidth, 1);
  Bytes value;
  if (auto it = FTables.find({table, row, field}); it != FTables.end()) value = it->second;
  // Text is padded to the line width, and cut to it if it was stored under a wider model.
  if (layout->kind == FieldKind::kText) {
    value.resize(Model().lineWidth, 0);  // a text cell reads back padded with 0x00
  } else if (value.size() != layout->size) {
    value.assign(layout->size, 0);
  }
  return value;
}

std::uint8_t RegisterModel::WriteField(int table, int row, int field,
                                       std::span<const std::uint8_t> value) {
  const CellLayout* layout = nullptr;
  if (std::uint8_t error = FindCell(table, row, field, layout)) return error;
  Bytes stored(value.begin(), value.end());
  switch (layout->kind) {
    case FieldKind::kByte:
      if (value.size() != 1) return regerr::kWrongLength;
      break;
    case FieldKind::kBcd:
      if (value.size() != layout->size) return regerr::kWrongLength;
      // The BCD value must have exactly the layout size and must decode, so a tax rate takes two
      // bytes and a password four.
      if (!DecodeBcd(value)) return regerr::kWrongFormat;
      // The printed line is as wide as the printer head, whatever is written here.
      if (layout->table == 2 && field == kLineLengthField) return regerr::kOk;
      break;
    case FieldKind::kText:
      // The text ends at the first 0x00; a single 0x00 clears the cell.
      for (std::size_t i = 0; i < stored.size(); ++i)
        if (stored[i] == 0) {
          stored.resize(i);
          break;
        }
      // The length is checked after the cut: on a 24-character model, 30 bytes with a 0x00 at
      // index 10 store 10 bytes.
      if (stored.size() > Model().lineWidth) return regerr::kWrongLength;
      break;
  }
  FTables[{table, row, field}] = std::move(stored);
  return regerr::kOk;
}

std::uint8_t RegisterModel::CellError(int table, int row, int field) const {
  const CellLayout* layout = nullptr;
  return FindCell(table, row, field, layout);
}

// Each BCD byte becomes two hex digits, high nibble first; a row outside table 3 gives an empty
// string, and an unwritten cell gives all zeros.
std::string RegisterModel::OperatorPassword(int number) const {
  static const char kHex[] = "0123456789ABCDEF";
  std::string digits;
  if (auto value = ReadField(3, number, 1))
    for (std::uint8_t b : *value) {
      digits += kHex[b >> 4];
      digits += kHex[b & 0x0F];
    }
  return digits;
}

namespace {
// Stops at the first 0x00, which drops the read padding, then converts 866 to UTF-8; a missing
// cell gives empty text.
std::string CellText(const std::optional<Bytes>& cell) {
  if (!cell) return {};
  std::string oem;
  for (std::uint8_t b : *cell) {
    if (b == 0) break;
    oem += static_cast<char>(b);
  }
  return text::Cp866ToUtf8(oem);
}
}  // namespace

std::string RegisterModel::DepartmentName(int number) const {
  return CellText(ReadField(7, number, 1));
}

std::string RegisterModel::HeaderFooterLine(int row) const {
  return CellText(ReadField(6, row, 1));
}

std::uint8_t RegisterModel::RequireMode(std::uint8_t mode) const {
  return FState.mode == mode ? regerr::kOk : regerr::kNotInThisMode;
}

std::uint8_t RegisterModel::RequirePaper() const {
  return FState.paperOut ? regerr::kNoPaper : regerr::kOk;
}

std::uint8_t RegisterModel::RequireShiftWithin24h() const {
  // The limit is strict, so a shift open exactly 24 hours still passes; when no shift is open
  // there is no limit.
  if (FState.shiftOpen && Now() - FState.shiftOpenedAt > hours{24}) return regerr::kShiftOver24h;
  return regerr::kOk;
}

std::uint8_t RegisterModel::RequireNoReceipt() const {
  return FState.receipt.type == 0 ? regerr::kOk : regerr::kReceiptOpen;
}

void RegisterModel::OpenShiftNow() {
  FState.shiftOpen = true;
  // The opening is stamped in register time, the clock that RequireShiftWithin24h compares
  // against.
  FState.shiftOpenedAt = Now();
  FState.shift = ShiftTotals{};
}

std::string Concat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out.append(p);
  return out;
}

// The sign comes first, then whole units and two fraction digits: -12345 gives "-123.45" and 5
// gives "0.05".
std::string FormatMoney(Kopecks amount) {
  const bool negative = amount < 0;
  if (negative) amount = -amount;
  const int cents = static_cast<int>(amount % 100);
  const char fraction[] = {'.', static_cast<char>('0' + cents / 10),
                           static_cast<char>('0' + cents % 10)};
  return Concat({negative ? "-" : "", std::to_string(amount / 100), std::string_view(fraction, 3)});
}

// For non-negative values, trailing zeros of the fraction are dropped: 1500 gives "1.5", 1050
// gives "1.05" (padded to "050", then trimmed) and 2000 gives "2".
std::string FormatQuantity(std::int64_t thousandths) {
  std::string out = std::to_string(thousandths / 1000);
  if (const std::int64_t frac = thousandths % 1000) {
    std::string digits = std::to_string(frac);
    digits.insert(0, 3 - digits.size(), '0');
    while (digits.back() == '0') digits.pop_back();
    out += '.';
    out += digits;
  }
  return out;
}

}  // namespace feliks::emu
