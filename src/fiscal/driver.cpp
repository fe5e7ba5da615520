// TDriver: settings, connection, device information, result texts and the small shared steps
// (fiscal numbers after a document, feeding paper).
#include "fiscal/driver.h"

#include <chrono>
#include <cstdlib>

#include "core/ole_date.h"
#include "core/result_codes.h"
#include "device/register_errors.h"
#include "fiscal/layout.h"
#include "fiscal/settings_page.h"
#include "framework/kept_file.h"
#include "settingsui/common_settings.h"

namespace feliks::fiscal {

using framework::dtBoolean;
using framework::dtNumber;
using framework::dtString;

namespace {

// The driver's fixed identity for the host's equipment catalogue.
constexpr std::string_view kModelID = "{6F3A1C52-8E4B-4D7A-9C21-5B0E7D3F2A14}";

// The wire trace ("COMM" lines between a call's two lines of the debug log) is for support:
// on when the environment variable FELIKS_TRACE is set to anything but "" or "0".
bool WireTraceRequested() {
  const char* value = std::getenv("FELIKS_TRACE");
  return value != nullptr && *value != '\0' && std::string_view(value) != "0";
}

}  // namespace

// Seconds since 1970 UTC by the computer's clock: a record written by one process is judged by
// another.
std::int64_t SystemSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

TDriver::TDriver() : FWallClock(&SystemSeconds) {}

TDriver::TDriver(device::SerialLine& line) : FLine(&line), FWallClock(&SystemSeconds) {}

TDriver::~TDriver() = default;

framework::ObjectPtr<TDriver> CreateDriver() {
  return framework::CreateObject<TDriver>();
}

framework::ObjectPtr<TDriver> CreateDriver(device::SerialLine& line) {
  return framework::CreateObject<TDriver>(line);
}

device::TDeviceModel TDriver::Model() const {
  return FDevice ? FDevice->Model() : device::devUnknown;
}

void TDriver::DeclareSettings() {
  TBaseFR::DeclareSettings();
  const SettingDeclaration settings[] = {
      {"OperatorPassword", dtString, Variant("30"), "Пароль оператора", "Пароль оператора ФР"},
      {"ConnectPassword", dtString, Variant("0000"), "Пароль связи", "Пароль для связи с ФР"},
      {"PortNumber", dtNumber, Variant(std::int32_t{1}), "Порт", "Номер порта RS232"},
      {"BaudRate", dtNumber, Variant(std::int32_t{115200}), "Скорость", "Скорость обмена"},
      {"PaymentTypeNameConformity", dtString,
       Variant("1=Наличными;2=Кредитом;3=Тарой;4=Платежной картой"),
       "Соответствие наименований видов оплат",
       // "нименований" is the system's own spelling: keep it.
       "Соответствие нименований видов оплат их номерам. Строка типа "
       "\"0=Наличные;1=Плат. картой;2=Кредит\""},
      {"UseTaxes", dtBoolean, Variant(false), "Выделять налоги", "Выделять налоги"},
      {"VirtualDevice", dtBoolean, Variant(false), "Виртуальный ККМ (не фискальный)",
       "Работать без ККМ: эмулятор внутри драйвера, порт не используется; чеки не фискальные и "
       "печатаются в файл VirtualKKM_Tape.txt"},
  };
  AddSettings(settings);
}

void TDriver::OnSetDeviceInfo() {
  TBaseFR::OnSetDeviceInfo();
  framework::TDeviceInfoStruct& info = MutableDeviceInfo();
  info.ModelID = std::string(kModelID);
  info.ModelName = "Kolt: Фискальный регистратор Феликс-РМК";
  info.ProcessorName = "VornEq.FeliksRMK";
  // Only Windows has the settings window; elsewhere the host edits the settings table itself.
  info.IsSettingsDlgExist = settingsui::SettingsWindowsAvailable();
  info.Description = "Драйвер фискальных регистраторов Феликс-РМК";  // see SettingsChanged
}

void TDriver::AfterInitialize() {
  TBaseFR::AfterInitialize();
  if (FLine == nullptr) {
    // The virtual register prints beside the debug log.
    FOwnLine = std::make_unique<DriverLine>([this] { return Log().EffectiveFolder(); });
  }
  FDevice = std::make_unique<device::TFeliksRMK>(FLine != nullptr ? *FLine : *FOwnLine);
  FLineLen = 24;
  FECRSerialNum.clear();
}

void TDriver::BeforeDestroy() {
  TBaseFR::BeforeDestroy();
  // The port is closed even when the host never enabled the device through the framework
  // (a connection test leaves it closed too, but a failed one may not have got that far).
  if (FDevice) FDevice->Disable();
}

void TDriver::TraceToLog(std::string_view line) {
  if (!DebugLogEnabled()) return;
  try {
    WriteDebugLine("COMM", line);
  } catch (...) {
    // A log that cannot be written must not break an exchange with the register.
  }
}

void TDriver::LogNote(std::string_view name, std::string_view text) {
  if (!DebugLogEnabled()) return;
  try {
    WriteDebugLine(name, text);
  } catch (...) {
    // A log that cannot be written must not change the call's answer.
  }
}

// ---- Operations whose outcome the register could not tell ----------------------------------

std::string TDriver::UnsettledFile() const {
  return UnsettledRecordFile(Log().EffectiveFolder(), FECRSerialNum);
}

void TDriver::KeepUnsettled(UnsettledRecord record) {
  record.serial = FECRSerialNum;
  record.written = FWallClock();
  const std::string file = UnsettledFile();
  if (!file.empty() && FRecordFiles.replace(file, FormatUnsettledRecord(record))) {
    FUnsettled.reset();
    return;
  }
  // Settled by this object only: a new object or process will not know of it, and prints the
  // host's retry again.
  const std::string where = file.empty() ? "no file names the serial number " + FECRSerialNum
                                         : "it could not be written to " + file;
  SetResultDetail("the record of this operation is kept by this driver object only (" + where +
                  "): retry from this object; a retry after a restart or from another process "
                  "is carried out again");
  LogNote("Unsettled", "не удалось записать файл " + (file.empty() ? FECRSerialNum : file) +
                           "; незавершенная операция хранится только в этом объекте, повтор из "
                           "другого процесса будет выполнен заново");
  FUnsettled = std::move(record);
}

std::optional<UnsettledRecord> TDriver::Unsettled() {
  std::optional<UnsettledRecord> record;
  if (FUnsettled && FUnsettled->serial == FECRSerialNum) {
    record = FUnsettled;
  } else {
    FUnsettled.reset();
    const std::string file = UnsettledFile();
    std::string text;
    if (file.empty()) return std::nullopt;
    switch (FRecordFiles.read(file, 4096, text)) {
      case framework::ReadFileResult::kMissing:
        return std::nullopt;
      case framework::ReadFileResult::kOk:
        record = ParseUnsettledRecord(text);
        break;
      case framework::ReadFileResult::kTooLarge:
      case framework::ReadFileResult::kFailed:
        break;
    }
    if (!record || record->serial != FECRSerialNum) {
      // Never trusted, so harmless where it cannot be removed.
      LogNote("Unsettled",
              (record ? "файл другой ККМ пропущен: " : "поврежденный файл пропущен: ") + file);
      FRecordFiles.remove(file);
      return std::nullopt;
    }
  }
  const std::int64_t age = FWallClock() - record->written;
  // A clock set back by more than the window is judged as the window passing.
  if (age > kRetryWindowSeconds || age < -kRetryWindowSeconds) {
    LogNote("Unsettled",
            "прошло " + std::to_string(age) +
                " с: незавершенная операция считается завершенной, повтор не ожидается");
    ForgetUnsettled();  // past its window it settles nothing, removed or not
    return std::nullopt;
  }
  return record;
}

bool TDriver::ForgetUnsettled() {
  FUnsettled.reset();
  const std::string file = UnsettledFile();
  if (!file.empty() && !FRecordFiles.remove(file)) {
    LogNote("Unsettled", "не удалось удалить файл " + file);
    return false;
  }
  return true;
}

int TDriver::RecordStuck() {
  const std::string file = UnsettledFile();
  const std::string folder = Log().EffectiveFolder();
  SetResultDetail("the record of an unsettled receipt or cash operation, " + file +
                  ", cannot be removed: nothing is printed until it can be. Allow writing to the "
                  "folder " +
                  folder +
                  " (or free space on its disk), then call again: a retry of the operation "
                  "that answered 3011 is then answered without carrying it out twice");
  LogNote("Unsettled", "файл " + file +
                           " не удаляется: документы не выполняются, пока папка не станет "
                           "доступна для записи");
  return rc::kNotReady;
}

bool TDriver::VirtualRegisterChosen() const {
  // The host may store any value in any setting; only a clear "on" reaches the virtual
  // register, so a till never lands there by a typing slip.
  try {
    return GetSettingValueBool(kVirtualDeviceSetting);
  } catch (const VariantError&) {
    return false;
  }
}

int TDriver::PortNumberSetting() const {
  // Text, Empty and numbers outside 1..256 name no port: the port refuses 0 as it refuses any
  // port it cannot open.
  try {
    const int port = GetSettingValueInt("PortNumber");
    return device::IsComPortNumber(port) ? port : 0;
  } catch (const VariantError&) {
    return 0;
  }
}

void TDriver::SettingsChanged() {
  TBaseFR::SettingsChanged();
  std::string description = "Драйвер фискальных регистраторов Феликс-РМК";
  if (FLine == nullptr && VirtualRegisterChosen()) {
    description += ". " + std::string(kVirtualRegisterNote);
  }
  MutableDeviceInfo().Description = description;
}

int TDriver::OnEnable(std::string& resultDescription) {
  resultDescription.clear();
  // Without the trace the command object does not even format the bytes.
  if (WireTraceRequested()) {
    FDevice->SetTrace([this](std::string_view line) { TraceToLog(line); });
  } else {
    FDevice->SetTrace(nullptr);
  }
  SettingsChanged();
  const bool virtualRegister = FOwnLine != nullptr && VirtualRegisterChosen();
  if (FOwnLine) FOwnLine->UseVirtualRegister(virtualRegister);
  if (virtualRegister) {
    try {
      WriteLog("Enable", kVirtualRegisterNote, 1);
    } catch (const std::exception&) {
      // A host that cannot take the log line does not stop the connection.
    }
  }
  const device::TFeliksRMK::Operation operation(*FDevice);
  FDevice->SetConnectPwd(GetSettingValueStr("ConnectPassword"));
  FDevice->SetOperatorPwd(GetSettingValueStr("OperatorPassword"));
  int code = FDevice->Enable(PortNumberSetting(), GetSettingValueInt("BaudRate"));
  if ((code == rc::kPortUnavailable || code == rc::kPortBusy) && FOwnLine && !virtualRegister) {
    // The host is answered with the code's text; the log keeps the port's own account (the
    // device path and what is wrong with it).
    try {
      WriteLog("Enable", FOwnLine->PortFailureText(), 1);
    } catch (const std::exception&) {
    }
  }
  if (code == rc::kOk) {
    FECRSerialNum.clear();
    code = FDevice->GetECRSerialNum(FECRSerialNum);
  }
  FLineLen = FDevice->LineLen();
  resultDescription = GetDriverResultDescription(code);
  return code;
}

int TDriver::OnDisable(std::string& resultDescription) {
  resultDescription.clear();
  FDevice->Disable();
  return rc::kOk;
}

std::string TDriver::GetDriverResultDescription(int resultCode) const {
  return device::GetDeviceErrorDescription(resultCode);
}

std::string TDriver::DescribeFailure(int resultCode) const {
  const int port = FDevice->TriedPort();
  if (port < 0) return {};
  const bool virtualPort = FOwnLine != nullptr && VirtualRegisterChosen();
  const std::string where =
      virtualPort ? std::string(kVirtualRegisterName) : "COM" + std::to_string(port);
  switch (resultCode) {
    case rc::kPortUnavailable:
    case rc::kPortBusy: {
      if (virtualPort) return where + ": in use by another driver object of this program";
      if (!device::IsComPortNumber(port)) {
        return "no port: the setting \"PortNumber\" must be 1 to 256 (the virtual register is "
               "chosen by the setting \"" +
               std::string(kVirtualDeviceSetting) + "\" alone)";
      }
      const std::string& why = FDevice->EnableFailure();
      return where + ": " + (why.empty() ? std::string("cannot be opened") : why);
    }
    case rc::kNoAnswer:
      if (virtualPort) return "no answer from " + where;
      return "no answer from " + where + " at " + std::to_string(FDevice->TriedBaud()) +
             " baud: check the register's speed (setting \"BaudRate\") or run `feliks detect`";
  }
  return {};
}

int TDriver::TestConnection(int port, int baud, std::string_view password,
                            std::string& resultDescription, bool virtualRegister) {
  resultDescription.clear();
  if (FOwnLine) FOwnLine->UseVirtualRegister(virtualRegister);
  const device::TFeliksRMK::Operation operation(*FDevice);
  FDevice->SetConnectPwd(password);
  int code = FDevice->Enable(port, baud);
  device::TECRState state;
  if (code == rc::kOk) code = FDevice->GetECRState(state);
  std::string modelName;
  if (code == rc::kOk) {
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    std::uint8_t language = 0;
    code = FDevice->GetDevType(major, minor, language, modelName);
  }
  if (code != rc::kOk) {
    resultDescription = GetDriverResultDescription(code);
  } else {
    const Locale& locale = GetLocale();
    if (FOwnLine && FOwnLine->Virtual()) {
      resultDescription = std::string(kVirtualRegisterNote) + "\r\n";
    }
    // "Заводсткой номер" is the system's own spelling: keep it.
    resultDescription += modelName + "\r\n\r\n" + "Кассир: " + std::to_string(state.Cashier) +
                         "\r\n" + "Дата/Время: " + FormatLongDateTime(state.ECRDateTime, locale) +
                         "\r\n" + "Флаги: " + std::to_string(state.Flags) + "\r\n" +
                         "Заводсткой номер: " + state.SerialNum + "\r\n" +
                         "Версия ПО: " + std::to_string(state.SoftVersion) + "\r\n" +
                         "Режим: " + std::to_string(state.ECRMode) + "\r\n" +
                         "Номер чека: " + std::to_string(state.RecNumber) + "\r\n" +
                         "Номер смены: " + std::to_string(state.DayNumber) + "\r\n" +
                         "Состояние чека: " + std::to_string(state.RecState) + "\r\n" +
                         "Сумма чека: " + FormatAmount(state.RecSum, locale);
  }
  FDevice->Disable();
  return code;
}

bool TDriver::ShowSettingsWindow() {
  const std::vector<settingsui::TPageClass> pages = settings::DriverPageClasses(*this);
  return settingsui::ShowCommonSettingsWindow(*this, pages);
}

bool TDriver::DeviceTest(std::string& resultDescription) {
  resultDescription.clear();
  const framework::TDeviceInfoStruct& info = DeviceInfo();
  const std::string text =
      info.DeveloperName + "\r\n" + info.ModelName + "\r\n" + std::to_string(info.MajorVersion) +
      "." + std::to_string(info.MinorVersion) + "." + std::to_string(info.BuildVersion);
  const int code = PrintText(text, false, resultDescription);
  if (resultDescription.empty()) resultDescription = GetResultCodeDescription(code);
  return code == rc::kOk;
}

int TDriver::ReadFiscalParams(DocumentResult& doc) {
  int dayNum = 0;
  int recNum = 0;
  int documentNum = 0;
  OleDate recDate = doc.RecDate;
  const int code = FDevice->GetFiscalParams(dayNum, recNum, documentNum, recDate);
  doc.DayNum = dayNum;
  doc.RecNum = recNum;
  doc.DocumentNum = documentNum;
  doc.RecDate = recDate;
  if (code == rc::kOk) {
    doc.DayNum += 1;
    doc.RecNum -= 1;
    doc.DocumentNum -= 1;
  }
  return code;
}

int TDriver::FeedLines(std::uint8_t count) {
  for (std::uint8_t i = 0; i < count; ++i) {
    if (int code = FDevice->PrintString(""); code != rc::kOk) return code;
  }
  return rc::kOk;
}

// ---- Single register calls of the report window ----------------------------------------------

int TDriver::EnterMode(std::uint8_t mode) {
  return FDevice->EnterMode(mode);
}
void TDriver::ExitMode() {
  FDevice->ExitMode();
}
int TDriver::XReport() {
  return FDevice->XReport(1);
}
int TDriver::ZReport() {
  return FDevice->ZReport();
}
int TDriver::PrintExtReportDate(OleDate beginDate, OleDate endDate, bool extended) {
  return FDevice->PrintRepByDates(beginDate, endDate, extended);
}
int TDriver::PrintExtReportNumber(std::int32_t beginNum, std::int32_t endNum, bool extended) {
  return FDevice->PrintRepByDays(beginNum, endNum, extended);
}

}  // namespace feliks::fiscal
