// The host methods of a device object and the Enable / Disable / CheckHealth cycle.
#include "core/result_codes.h"
#include "core/text.h"
#include "framework/base_device.h"
#include "framework/path_util.h"
#include "framework/result_detail.h"

namespace feliks::framework {
namespace {

// The host's device identifier becomes a folder name under its devices folder; an identifier
// that could step out of that folder (a path delimiter, a drive colon, "." or "..") makes none.
bool IsPlainFolderName(std::string_view name) {
  // An empty name, "." or ".." would name the devices folder itself or its parent. "COM3" passes,
  // while "a/b" and "C:x" are refused by the delimiter check.
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of("\\/:") == std::string_view::npos;
}

}  // namespace

// The manager is cleared first, so a failed Init leaves none. Only a non-null dispatch object
// reaches OnInit. On success the state becomes dsInited and the models folder and language are
// read, which needs the manager just stored.
Variant TBaseDevice::InitMethod(ParamArray& params) {
  FEqManager = Variant();
  int code = rc::kBadParameters;
  std::string description;
  if (!params.empty() && params[0].Kind() == VarKind::Dispatch && params[0].AsDispatch()) {
    FEqManager = params[0];
    code = OnInit(description);
  } else {
    SetResultDetail("Init argument 0 (the equipment manager): " +
                    DetailNeeded("an object", params.empty() ? Variant() : params[0], GetLocale()));
  }
  if (params.size() > 1) params[1] = Variant(GetResultCodeDescription(code, description));
  if (code == rc::kOk) {
    FDeviceState = dsInited;
    FModelsFolder = IncludeTrailingPathDelimiter(GetAppProperty("ModelsFolder"));
    Language = GetAppProperty("Language");
  }
  return Variant(code == rc::kOk);
}

Variant TBaseDevice::OpenMethod(ParamArray& params) {
  FDeviceID.clear();
  int code = rc::kBadParameters;
  std::string description;
  if (!params.empty() && params[0].IsString()) {
    // The cut identifier names the device folder and goes first in every later call to the host.
    FDeviceID = text::Left(params[0].AsString(), kShortStringMax);
    DeviceFolder = GetDeviceFolder();
    code = OnOpen(description);
  } else {
    SetResultDetail("Open argument 0 (the device identifier): " +
                    DetailNeeded("a string", params.empty() ? Variant() : params[0], GetLocale()));
  }
  if (params.size() > 1) params[1] = Variant(GetResultCodeDescription(code, description));
  return Variant(code == rc::kOk);
}

Variant TBaseDevice::CloseMethod(ParamArray&) {
  // The identifier and manager are cleared between BeforeClose and AfterClose. BeforeClose can
  // still call the host, while a host call from AfterClose throws.
  BeforeClose();
  FDeviceID.clear();
  FEqManager = Variant();
  AfterClose();
  return Variant(true);
}

std::string TBaseDevice::GetDeviceFolder() {
  // The property is asked first: without an equipment manager (no "Init" yet) this raises
  // "Менеджер оборудования недоступен", which "Open" hands to the host as its exception.
  const std::string devices = GetAppProperty("DevicesFolder");
  // Any missing part gives an empty folder. Otherwise, for example, devices folder "Dev" and
  // identifier "P1" give "Dev", a delimiter, "P1" and a delimiter.
  if (devices.empty() || FDeviceID.empty() || !IsPlainFolderName(FDeviceID)) return {};
  return IncludeTrailingPathDelimiter(devices) + FDeviceID + kPathDelimiter;
}

int TBaseDevice::ShowSettingsDlgMethod(const Variant&, Variant&, int, std::string&) {
  // SettingsChanged runs after the window closes, whether the window was applied or cancelled.
  if (!FDeviceInfo.IsSettingsDlgExist) return rc::kCommandNotSupported;
  const bool applied = ShowSettingsWindow();
  SettingsChanged();
  return applied ? rc::kOk : rc::kCancelledByUser;
}

int TBaseDevice::GetDeviceInfoMethod(const Variant&, Variant& outData, int, std::string&) {
  outData = DeviceInfoToVariant(FDeviceInfo);
  return rc::kOk;
}

int TBaseDevice::GetSettingsMethod(const Variant&, Variant& outData, int, std::string&) {
  outData = BuildSettingsTable(Settings());
  return rc::kOk;
}

int TBaseDevice::SetSettingsMethod(const Variant& inData, Variant&, int, std::string&) {
  if (!inData.IsArray()) {
    SetResultDetail("InData: " +
                    DetailNeeded("an array holding the settings table", inData, GetLocale()));
    return rc::kBadParameters;
  }
  // A table of another shape raises VariantError here, which the dispatcher reports as 1001.
  const VariantArray& table = inData.AsArray().At(0).AsArray();
  const ArrayBound rows = table.Bound(1);
  for (std::int32_t row = rows.lower; row <= rows.upper(); ++row) {
    const std::string id = text::Left(table.At(0, row).ToString(GetLocale()), kShortStringMax);
    // A row whose identifier matches no setting is skipped without error.
    if (TSettingStruct* setting = FindSetting(id)) setting->Value = table.At(1, row);
  }
  SettingsChanged();
  return rc::kOk;
}

int TBaseDevice::CheckHealthMethod(const Variant&, Variant&, int, std::string& description) {
  return CheckHealth(description);
}

int TBaseDevice::EnableHandler(const Variant&, Variant&, int, std::string& description) {
  return Enable(description);
}

int TBaseDevice::DisableHandler(const Variant&, Variant&, int, std::string& description) {
  return DoDisable(description);
}

// The log folder and debug flag are set before OnEnable so its work is logged. A failure without a
// text gets the driver's description of its code, and only success sets dsEnabled.
int TBaseDevice::Enable(std::string& resultDescription) {
  Log().SetFolder(DeviceFolder);
  SetDebugLogEnabled(GetSettingValueBool("DebugLogEnabled"));
  const int code = OnEnable(resultDescription);
  if (code != rc::kOk && resultDescription.empty()) {
    resultDescription = GetDriverResultDescription(code);
  }
  if (code == rc::kOk) FDeviceState = dsEnabled;
  return code;
}

int TBaseDevice::Enable() {
  std::string description;
  return Enable(description);
}

int TBaseDevice::Disable() {
  std::string description;
  return DoDisable(description);
}

int TBaseDevice::DoDisable(std::string& description) {
  const int code = OnDisable(description);
  if (code == rc::kOk) FDeviceState = dsInited;
  // The debug log is switched off even when OnDisable fails, though the state changes only on
  // success.
  SetDebugLogEnabled(false);
  return code;
}

// An enabled device is reported healthy without being touched. Otherwise it is enabled for the
// test and disabled again whatever the outcome. The description is then replaced by the driver's
// text for the code, dropping any text from OnEnable.
int TBaseDevice::CheckHealth(std::string& description) {
  const bool wasEnabled = Enabled();
  const int code = wasEnabled ? rc::kOk : Enable(description);
  description = GetDriverResultDescription(code);
  if (!wasEnabled) Disable();
  return code;
}

}  // namespace feliks::framework
