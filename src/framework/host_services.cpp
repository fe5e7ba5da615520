// Calls back into the host's equipment manager. Every call passes the device identifier first;
// the argument kinds and by-reference flags are the ones the host's manager expects.
#include <array>

#include "framework/base_device.h"
#include "framework/log_format.h"

namespace feliks::framework {

// A dispatch-kind value holding a null object counts as no manager.
bool TBaseDevice::HasManager() const {
  return FEqManager.Kind() == VarKind::Dispatch && FEqManager.AsDispatch() != nullptr;
}

LateBoundObject& TBaseDevice::Manager() const {
  // Every host call goes through here, so any call made before Init or after Close throws
  // LateBoundError with kNoEquipmentManager.
  if (!HasManager()) throw LateBoundError(std::string(kNoEquipmentManager));
  return *FEqManager.AsDispatch();
}

std::string TBaseDevice::GetAppProperty(std::string_view propName) {
  std::array<Variant, 3> args{Variant(FDeviceID), Variant(propName), Variant(std::string())};
  const std::array<bool, 3> byRef{true, true, true};
  const Variant answer = Manager().CallMethod("GetAppProperty", args, byRef);
  // The manager answers with a flag and writes the value into argument 2 by reference. A false
  // answer gives an empty text, so a missing property and an empty one look the same.
  return answer.ToBool(GetLocale()) ? args[2].ToString(GetLocale()) : std::string();
}

bool TBaseDevice::DataEvent(std::string_view event, std::string_view data, const Variant& extData) {
  std::array<Variant, 4> args{Variant(FDeviceID), Variant(event), Variant(data), extData};
  const std::array<bool, 4> byRef{false, false, false, true};
  // Only ExtData, argument 3, is passed by reference here, matching the flags the host's DataEvent
  // expects.
  const bool answer = Manager().CallMethod("DataEvent", args, byRef).ToBool(GetLocale());
  std::string text = "Event=" + std::string(event) + "; Data: " + std::string(data);
  if (!extData.IsEmpty()) text += "; ExtData: " + FormatLogValue(extData, GetLocale());
  // The event is logged after the host has answered, so an exception from the host leaves no log
  // line.
  WriteDebugLine("<-DataEvent", text);
  return answer;
}

bool TBaseDevice::DataEvent(std::string_view event, std::string_view data) {
  return DataEvent(event, data, Variant());
}

bool TBaseDevice::ErrorEvent(std::string_view errorName, std::string_view description,
                             const Variant& extData) {
  std::array<Variant, 4> args{Variant(FDeviceID), Variant(errorName), Variant(description),
                              extData};
  const std::array<bool, 4> byRef{false, false, false, true};
  return Manager().CallMethod("ErrorEvent", args, byRef).ToBool(GetLocale());
}

bool TBaseDevice::TaskState(int percent, std::string_view description) {
  std::array<Variant, 3> args{Variant(FDeviceID), Variant(percent), Variant(description)};
  const std::array<bool, 3> byRef{false, true, false};
  const bool answer = Manager().CallMethod("TaskState", args, byRef).ToBool(GetLocale());
  // Each progress report goes to the debug log and, through WriteLog, to the host's event log when
  // EventLogEnabled is set.
  WriteLog("TaskState",
           "Percent=" + std::to_string(percent) + "; Description=" + std::string(description) +
               "; Result=" + (answer ? "True" : "False"),
           1);
  return answer;
}

bool TBaseDevice::WriteLog(std::string_view name, std::string_view text, int eventType) {
  WriteDebugLine(name, text);
  // The debug line is always written first. The host is asked only when the setting is on and a
  // manager exists, so a missing manager gives false rather than the LateBoundError of Manager().
  if (!GetSettingValueBool("EventLogEnabled") || !HasManager()) return false;
  std::array<Variant, 4> args{Variant(FDeviceID), Variant(name), Variant(text), Variant(eventType)};
  const std::array<bool, 4> byRef{false, false, false, true};
  return Manager().CallMethod("WriteLog", args, byRef).ToBool(GetLocale());
}

int TBaseDevice::ShowMessageDlg(std::string_view msgText, int msgType, int msgButtons,
                                int msgTimeout) {
  std::array<Variant, 5> args{Variant(FDeviceID), Variant(msgText), Variant(msgType),
                              Variant(msgButtons), Variant(msgTimeout)};
  const std::array<bool, 5> byRef{false, false, true, true, true};
  // The host's answer is converted by ToInt under the device's locale and returned as the chosen
  // button.
  return Manager().CallMethod("MessageDlg", args, byRef).ToInt(GetLocale());
}

std::string TBaseDevice::InputDataDlg(std::string_view caption, std::string_view defaultData,
                                      std::string_view description, std::string_view mask,
                                      bool password, int timeOut) {
  std::array<Variant, 7> args{Variant(FDeviceID),   Variant(caption), Variant(defaultData),
                              Variant(description), Variant(mask),    Variant(password),
                              Variant(timeOut)};
  const std::array<bool, 7> byRef{false, false, false, false, false, false, true};
  // Only the timeout, argument 6, is by reference. The entered text is the call's return value,
  // converted to a string.
  return Manager().CallMethod("InputDataDlg", args, byRef).ToString(GetLocale());
}

}  // namespace feliks::framework
