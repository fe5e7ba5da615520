// TBaseDevice: the device driver object. It gives a driver the lifecycle the host drives by
// name ("Init", "Open", "Enable", "Disable", "Close", "CheckHealth", "ShowSettingsDlg",
// "GetDeviceInfo", "GetSettings", "SetSettings"), the common settings, device information and
// the services of the host's equipment manager.
//
// Construction (Initialize, run by CreateObject): instance identifier, debug log off, default
// device information then OnSetDeviceInfo, RegisterMethods, DeclareSettings, AfterInitialize.
// Every layer that overrides RegisterMethods, DeclareSettings, OnSetDeviceInfo or
// AfterInitialize calls its base's version first, so method identifiers and the settings order
// are fixed for a class chain.
//
// State: dsCreated after construction; dsInited after a successful "Init" or Disable; dsEnabled
// after a successful Enable. "Open" and "Close" do not change it.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/late_bound.h"
#include "core/variant.h"
#include "framework/base_object.h"
#include "framework/device_info.h"
#include "framework/focus.h"
#include "framework/settings.h"

namespace feliks::framework {

// Text of the error raised by a host service when "Init" gave no equipment manager.
inline constexpr std::string_view kNoEquipmentManager = "Менеджер оборудования недоступен";

class TBaseDevice : public TBaseObject {
 public:
  void Initialize() override;
  void BeforeRelease() override;

  // ---- Properties -------------------------------------------------------------------------
  TDeviceState DeviceState() const { return FDeviceState; }
  const TDeviceInfoStruct& DeviceInfo() const { return FDeviceInfo; }
  const Variant& EqManager() const { return FEqManager; }
  const std::string& DeviceID() const { return FDeviceID; }
  bool Enabled() const { return FDeviceState == dsEnabled; }
  // Runs Enable or Disable when `enabled` differs from Enabled().
  void SetEnabled(bool enabled);
  int DefaultTimeOut() const { return GetSettingValueInt("DefaultTimeOut"); }
  void SetDefaultTimeOut(int value) { SetSettingValue("DefaultTimeOut", value); }
  bool EventLogEnabled() const { return GetSettingValueBool("EventLogEnabled"); }
  void SetEventLogEnabled(bool value) { SetSettingValue("EventLogEnabled", value); }
  std::string ModelFolder() const { return GetModelFolder(); }

  std::string DeviceFolder;  // the device's own folder, computed by "Open"
  std::string Language;      // the host's "Language" property, read by "Init"

  // ---- Settings by position and snapshot --------------------------------------------------
  int SettingsCount() const { return Settings().Count(); }
  TSettingStruct* GetSetting(int index) { return Settings().At(index); }
  TSettingStruct* FindSetting(std::string_view id) { return Settings().Find(id); }
  void StoreSettings();
  void StoreSettings(std::span<const std::string> ids);
  void RestoreSettings();

  // ---- Additional actions -----------------------------------------------------------------
  const TAdditionalAction* GetAddAction(int index) const;
  int AddActionsCount() const { return static_cast<int>(FAdditionalActions.size()); }

  // ---- Operations (virtual, overridden by drivers) ----------------------------------------
  virtual int DoDisable(std::string& description);
  virtual void SettingsChanged() {}
  virtual int CheckHealth(std::string& description);
  // Shows the modal settings window; true when the user applied it. No window here.
  virtual bool ShowSettingsWindow() { return false; }
  virtual bool DeviceTest(std::string& resultDescription);
  virtual int RunAdditionalAction(std::string_view id, std::string& resultDescription);
  virtual int Enable(std::string& resultDescription);
  virtual int Enable();
  virtual int Disable();

  // ---- Host services (late-bound calls on the equipment manager) --------------------------
  // Each throws LateBoundError(kNoEquipmentManager) when there is no equipment manager, except
  // WriteLog, which then only writes the debug line.
  std::string GetAppProperty(std::string_view propName);
  std::string GetLanguage() { return GetAppProperty("Language"); }
  bool DataEvent(std::string_view event, std::string_view data, const Variant& extData);
  bool DataEvent(std::string_view event, std::string_view data);
  bool ErrorEvent(std::string_view errorName, std::string_view description, const Variant& extData);
  bool TaskState(int percent, std::string_view description);
  bool WriteLog(std::string_view name, std::string_view text, int eventType);
  int ShowMessageDlg(std::string_view msgText, int msgType, int msgButtons, int msgTimeout);
  std::string InputDataDlg(std::string_view caption, std::string_view defaultData,
                           std::string_view description, std::string_view mask, bool password,
                           int timeOut);

  // The host's "DevicesFolder" + device identifier + delimiter, or empty (see the .cpp for the
  // identifiers that never make a folder). Raises when there is no equipment manager.
  std::string GetDeviceFolder();
  std::string GetModelFolder() const;

  // Brackets a window the driver shows above the host's (no-ops off Windows).
  void StoreFocus();
  void RestoreFocus();

 protected:
  // ---- Hooks (base behaviour in brackets) -------------------------------------------------
  virtual int EnableHandler(const Variant& inData, Variant& outData, int timeOut,
                            std::string& description);  // [Enable]
  virtual int DisableHandler(const Variant& inData, Variant& outData, int timeOut,
                             std::string& description);  // [DoDisable]
  virtual void DeclareSettings();                        // [the common settings]
  virtual void RegisterMethods();                        // [the ten host methods]
  virtual void OnSetDeviceInfo() {}
  virtual int OnEnable(std::string& /*description*/) { return 0; }
  virtual int OnDisable(std::string& /*description*/) { return 0; }
  virtual void AfterInitialize() {}
  virtual void BeforeDestroy() {}
  virtual int OnInit(std::string& /*description*/) { return 0; }
  virtual int OnOpen(std::string& /*description*/) { return 0; }
  virtual void AfterClose() {}
  virtual void BeforeClose() {}
  // The standard serial settings; construction does not declare them, a driver that wants them
  // calls these from its DeclareSettings.
  virtual void DeclarePortSettings();  // PortNumber, Baud, DataBits, StopBits, Parity, IsOpen
  virtual void DeclareFlowSettings();  // FlowControl, ControlDTR, ControlRTS, TimeOutWrite

  void BeginDebugLog() override;

  void AddAdditionalAction(std::string_view id, std::string_view caption);
  TDeviceInfoStruct& MutableDeviceInfo() { return FDeviceInfo; }

 private:
  Variant InitMethod(ParamArray& params);
  Variant OpenMethod(ParamArray& params);
  Variant CloseMethod(ParamArray& params);
  int ShowSettingsDlgMethod(const Variant& inData, Variant& outData, int timeOut,
                            std::string& description);
  int GetDeviceInfoMethod(const Variant& inData, Variant& outData, int timeOut,
                          std::string& description);
  int GetSettingsMethod(const Variant& inData, Variant& outData, int timeOut,
                        std::string& description);
  int SetSettingsMethod(const Variant& inData, Variant& outData, int timeOut,
                        std::string& description);
  int CheckHealthMethod(const Variant& inData, Variant& outData, int timeOut,
                        std::string& description);
  // The equipment manager, or throws LateBoundError(kNoEquipmentManager).
  LateBoundObject& Manager() const;
  bool HasManager() const;

  TDeviceState FDeviceState = dsCreated;
  std::vector<WindowHandle> FWindows;
  std::string FModelsFolder;
  std::vector<TShortSettingStruct> FBufSettings;
  std::vector<TAdditionalAction> FAdditionalActions;
  Variant FEqManager;
  std::string FDeviceID;
  TDeviceInfoStruct FDeviceInfo;
  bool FReleased = false;
};

}  // namespace feliks::framework
