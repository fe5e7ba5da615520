// TBaseDevice: construction, declarations, the debug log's opening block and the small
// services a driver's windows use (snapshot, additional actions, focus).
#include "framework/base_device.h"

#include "core/result_codes.h"
#include "core/text.h"
#include "framework/log_format.h"
#include "framework/module_info.h"
#include "framework/path_util.h"

namespace feliks::framework {

// Order matters: the base runs first and creates the instance identifier. Device information is
// settled (defaults, then the driver's OnSetDeviceInfo edits through MutableDeviceInfo) before
// methods and settings are registered. AfterInitialize runs last, once every field is reset and
// the state is dsCreated.
void TBaseDevice::Initialize() {
  TBaseObject::Initialize();
  // The flag starts false, so this returns at once; construction writes no log line and never runs
  // BeginDebugLog.
  SetDebugLogEnabled(false);
  FDeviceInfo = DefaultDeviceInfo();
  OnSetDeviceInfo();
  RegisterMethods();
  DeclareSettings();
  FEqManager = Variant();
  FDeviceID.clear();
  FWindows.clear();
  Log().SetFolder({});
  FModelsFolder.clear();
  FDeviceState = dsCreated;
  AfterInitialize();
}

// FReleased makes a second call do nothing. Disable is tried whatever the state, and its exception
// is swallowed so the release goes on. BeforeDestroy then runs whether Disable succeeded or not,
// and the manager and focus stack are dropped last.
void TBaseDevice::BeforeRelease() {
  if (FReleased) return;
  FReleased = true;
  try {
    Disable();
  } catch (...) {
    // The object goes away whatever the device answered; the port is freed by its owner.
  }
  BeforeDestroy();
  FEqManager = Variant();
  FWindows.clear();
}

namespace {

// What the host passes to and gets from the device methods (see method_doc.h).
constexpr FieldDoc kDeviceInfoOut[] = {
    {"TypeName", "String", true, "", "the device type (\"FiscalPrinter\")"},
    {"ModelID", "String", true, "", "the driver's model identifier"},
    {"ModelName", "String", true, "", "the model's name"},
    {"MajorVersion", "Integer", true, "", "driver version: major"},
    {"MinorVersion", "Integer", true, "", "driver version: minor"},
    {"BuildVersion", "Integer", true, "", "driver version: build"},
    {"ProcessorName", "String", true, "", "the driver's ProgID"},
    {"ProcessorType", "Integer", true, "", "1: an automation server"},
    {"IsSettingsDlgExist", "Boolean", true, "", "whether \"ShowSettingsDlg\" has a window"},
    {"Description", "String", true, "", "the driver's description (names a virtual register)"},
    {"DeveloperName", "String", true, "", "who makes the driver"},
    {"CI_email", "String", true, "", "support e-mail"},
    {"CI_www", "String", true, "", "support web site"},
    {"CI_Phones", "String", true, "", "support phone"},
    {"CI_address", "String", true, "", "support address"},
};
constexpr FieldDoc kSettingsTableOut[] = {
    {"SettingsTable", "Array 2-D", true, "", "every setting, one row each (table below)"},
};
constexpr FieldDoc kSettingsTableIn[] = {
    {"SettingsTable", "Array 2-D", true, "",
     "rows of the \"GetSettings\" table; only columns 0 (ID) and 1 (Value) are read, rows of "
     "unknown IDs are skipped"},
};
constexpr FieldDoc kSettingsColumns[] = {
    {"ID", "String", true, "", "the setting's identifier"},
    {"Value", "Any", true, "", "its value"},
    {"Type", "String", false, "", "\"Number\", \"String\", \"Boolean\" or \"Date\""},
    {"Default", "Any", false, "", "its default value"},
    {"ReadOnly", "Boolean", false, "", "whether the host may change it"},
    {"Name", "String", false, "", "its Russian name"},
    {"Description", "String", false, "", "its hint"},
};
constexpr TableDoc kSettingsTables[] = {
    {"SettingsTable", "2-D [column, row], one row per setting, in declaration order",
     [] { return std::span<const FieldDoc>(kSettingsColumns); }},
};
// Result codes listed by the method docs: the settings window, Enable (also used by CheckHealth,
// which enables the device), and SetSettings.
constexpr int kDialogCodes[] = {201, 1003};
constexpr int kEnableCodes[] = {1007, 1011, 1012, 1013, 1014, 1016, 1017};
constexpr int kSetSettingsCodes[] = {1001, 1004};

// Going by how these docs use them, the positional fields are the summary, input fields, output
// fields, result codes, tables and a trailing text that each doc here leaves empty.
constexpr MethodDoc kShowSettingsDlgDoc{
    "Opens the driver's settings window (Windows only) and keeps what the user confirms.",
    {},
    {},
    kDialogCodes,
    {},
    ""};
constexpr MethodDoc kGetDeviceInfoDoc{"Describes the driver.", {}, kDeviceInfoOut, {}, {}, ""};
constexpr MethodDoc kEnableDoc{
    "Connects to the register with the current settings; every register method needs it. The "
    "connection lasts until \"Disable\" or until the object is freed.",
    {},
    {},
    kEnableCodes,
    {},
    ""};
constexpr MethodDoc kDisableDoc{
    "Disconnects from the register and frees the port.", {}, {}, {}, {}, ""};
constexpr MethodDoc kGetSettingsDoc{
    "Reads every setting as a table.", {}, kSettingsTableOut, {}, kSettingsTables, ""};
constexpr MethodDoc kSetSettingsDoc{
    "Writes settings from a table shaped as \"GetSettings\" gives it; they take effect at the "
    "next \"Enable\".",
    kSettingsTableIn,
    {},
    kSetSettingsCodes,
    kSettingsTables,
    ""};
constexpr MethodDoc kCheckHealthDoc{
    "Tests the connection: enables the device when it is not enabled, then disables it again.",
    {},
    {},
    kEnableCodes,
    {},
    ""};

}  // namespace

// Each call appends one entry: three private ones take the raw parameter array, seven public ones
// take InData/OutData/timeout/description. A derived layer calls this first, so its entries follow
// these ten. Name lookup takes the first match, so a derived entry that reuses one of these names
// is never reached by name.
void TBaseDevice::RegisterMethods() {
  RegisterPrivateMethod("Init", &TBaseDevice::InitMethod);
  RegisterPrivateMethod("Open", &TBaseDevice::OpenMethod);
  RegisterPrivateMethod("Close", &TBaseDevice::CloseMethod);
  RegisterPublicMethod("ShowSettingsDlg", &TBaseDevice::ShowSettingsDlgMethod,
                       &kShowSettingsDlgDoc);
  RegisterPublicMethod("GetDeviceInfo", &TBaseDevice::GetDeviceInfoMethod, &kGetDeviceInfoDoc);
  RegisterPublicMethod("Enable", &TBaseDevice::EnableHandler, &kEnableDoc);
  RegisterPublicMethod("Disable", &TBaseDevice::DisableHandler, &kDisableDoc);
  RegisterPublicMethod("GetSettings", &TBaseDevice::GetSettingsMethod, &kGetSettingsDoc);
  RegisterPublicMethod("SetSettings", &TBaseDevice::SetSettingsMethod, &kSetSettingsDoc);
  RegisterPublicMethod("CheckHealth", &TBaseDevice::CheckHealthMethod, &kCheckHealthDoc);
}

// Each layer calls the base first, so these three lead the settings list of every driver built on
// this class. This is also the order in which BeginDebugLog writes them.
void TBaseDevice::DeclareSettings() {
  AddSetting("DefaultTimeOut", dtNumber, Variant(120), false, "Таймаут по умолчанию",
             "Таймаут по умолчанию. Используется в случае, если при вызове метода параметр "
             "Timeout равен 0");
  AddSetting("EventLogEnabled", dtBoolean, Variant(false), false, "Журнал событий",
             "Если равно True, ведется журнал критических событий и ошибок");
  AddSetting("DebugLogEnabled", dtBoolean, Variant(false), false, "Отладочный лог",
             "Если равно True, ведется отладочный лог");
}

// Appends after whatever the driver declared before calling it, so the call's position decides
// where these rows sit in the settings table.
void TBaseDevice::DeclarePortSettings() {
  AddSetting("PortNumber", dtNumber, Variant(1), false, "Номер порта",
             "Номер порта\r\nДопустимые значения: 1, 2, 3...");
  AddSetting("Baud", dtNumber, Variant(9600), false, "Скорость порта",
             "Скорость порта\r\nДопустимые значения: 115200, 57600, 38400, 19200, 9600, 4800, "
             "2400, 1200, 300, 28800");
  AddSetting("DataBits", dtNumber, Variant(8), false, "Биты данных",
             "Биты данных (DataBits)\r\nДопустимые значения: 8, 7, 6, 5");
  AddSetting("StopBits", dtNumber, Variant(1), false, "Стоп биты",
             "Стоп биты (StopBits)\r\nДопустимые значения: 1, 2");
  AddSetting("Parity", dtNumber, Variant(0), false, "Четность",
             "Четность (Parity)\r\nДопустимые значения: 0 - \"Отсутствует (None)\", 1 - Нечетный "
             "(Odd), 2 - Четный (Even), 3 - Метка (Mark), 4 - Пробел (Space)");
  AddSetting("IsOpen", dtBoolean, Variant(true), false, "Блокировать",
             "Блокировать порт\r\nДопустимые значения: 1 - блокировать, 0 - нет");
}

void TBaseDevice::DeclareFlowSettings() {
  AddSetting("FlowControl", dtNumber, Variant(2), false, "Управление потоком данны",
             "Управление потоком данных (Flow control)\r\nДопустимые значения: 0 - Hardware, 1 - "
             "Software, 2 - None, 3 - Custom");
  AddSetting("ControlDTR", dtNumber, Variant(0), false, "Управление DTR",
             "Управление DTR (Control DTR)\r\nДопустимые значения: 0 - Disable, 1 - Enable, 2 - "
             "Handshake");
  AddSetting("ControlRTS", dtNumber, Variant(0), false, "Управление RTS",
             "Управление RTS (Control RTS)\r\nДопустимые значения: 0 - Disable, 1 - Enable, 2 - "
             "Handshake, 3 - Toggle");
  AddSetting("TimeOutWrite", dtNumber, Variant(10), false, "ТаймАут вывода", "ТаймАут вывода");
}

// Runs from SetDebugLogEnabled after the flag is already true, which lets these WriteDebugLine
// calls reach the file; if any line throws, the log goes back off. Separators pass noText.
// Settings follow in declaration order, and an ID for which IsSecretSetting is true is written as
// kMaskedValue.
void TBaseDevice::BeginDebugLog() {
  const ModuleVersion& version = ThisModule().version;
  WriteDebugLine(std::string(40, ' '), {}, true);
  WriteDebugLine("============Begin debug log=============", {}, true);
  WriteDebugLine("driver ver.", std::to_string(version.major) + "." +
                                    std::to_string(version.minor) + "." +
                                    std::to_string(version.build));
  WriteDebugLine("device ID", FDeviceID);
  WriteDebugLine("----------------Settings----------------", {}, true);
  for (const TSettingStruct& setting : Settings().Records()) {
    WriteDebugLine(setting.ID, IsSecretSetting(setting.ID)
                                   ? std::string(kMaskedValue)
                                   : FormatLogValue(setting.Value, GetLocale()));
  }
  WriteDebugLine("----------------------------------------", {}, true);
}

// Enabled() is true only in dsEnabled. From dsCreated or dsInited a request for false does
// nothing, while a request for true runs Enable. The codes returned by Enable and Disable are
// discarded.
void TBaseDevice::SetEnabled(bool enabled) {
  if (enabled == Enabled()) return;
  if (enabled) {
    Enable();
  } else {
    Disable();
  }
}

// Each call replaces the previous snapshot, so snapshots do not nest.
void TBaseDevice::StoreSettings() {
  FBufSettings = Settings().Snapshot();
}

void TBaseDevice::StoreSettings(std::span<const std::string> ids) {
  FBufSettings = Settings().Snapshot(ids);
}

// The buffer is cleared after restoring, so a second call without a new StoreSettings passes an
// empty snapshot.
void TBaseDevice::RestoreSettings() {
  Settings().Restore(FBufSettings);
  FBufSettings.clear();
}

// There is no duplicate check: each call adds a row, and its GetAddAction index is its position in
// call order.
void TBaseDevice::AddAdditionalAction(std::string_view id, std::string_view caption) {
  FAdditionalActions.push_back({std::string(id), std::string(caption)});
}

// Any out-of-range index, negative ones included, gives nullptr. The pointer refers into the
// vector, so a later AddAdditionalAction that grows it can leave the pointer dangling.
const TAdditionalAction* TBaseDevice::GetAddAction(int index) const {
  if (index < 0 || index >= AddActionsCount()) return nullptr;
  return &FAdditionalActions[static_cast<std::size_t>(index)];
}

// No delimiter is put between the two parts. For example, "models/" with model ID "X" gives
// "models/X/".
std::string TBaseDevice::GetModelFolder() const {
  return IncludeTrailingPathDelimiter(FModelsFolder + FDeviceInfo.ModelID);
}

// The windows form a stack: each StoreFocus pushes the current foreground window, so nested pairs
// unwind in reverse order.
void TBaseDevice::StoreFocus() {
  FWindows.push_back(CaptureForegroundWindow());
}

// A call with nothing stored does nothing; otherwise the latest window is released and popped.
void TBaseDevice::RestoreFocus() {
  if (FWindows.empty()) return;
  ReleaseCapturedWindow(FWindows.back());
  FWindows.pop_back();
}

// Base answer for drivers with no test: the framework text of kCommandNotSupported, and false.
bool TBaseDevice::DeviceTest(std::string& resultDescription) {
  resultDescription = GetResultCodeDescription(rc::kCommandNotSupported);
  return false;
}

// Base answer: 0, with the description left as the caller passed it.
int TBaseDevice::RunAdditionalAction(std::string_view, std::string&) {
  return 0;
}

}  // namespace feliks::framework
