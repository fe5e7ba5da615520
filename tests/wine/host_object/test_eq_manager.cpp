/*
 * Implements a scriptable fake of the host's equipment manager. Initialize publishes its methods
 * by name. Each host-service method passes through Record, which logs the call as a
 * "method|Kind:value|..." line and then throws a configured failure or returns a configured
 * answer, which is true when none is set. The script-side setters fill the properties, answers and
 * failures maps beforehand, and CallCount, CallText, LastCall and Clear read or reset the log
 * afterwards. Answers and failures persist until overwritten, while Clear empties only the log.
 */
#include "host_object/test_eq_manager.h"

#include <stdexcept>

namespace feliks::testhost {
namespace {

// "Kind:value" for a recorded argument, so a script can check both what and how it was passed.
std::string Describe(const Variant& value) {
  // Empty, Null, Array and Dispatch arguments give only their kind name, since they have no scalar
  // text. Every other kind gets ":" and its text formatted with Locale::English, so the record
  // does not follow the machine's regional settings.
  std::string kind(VarKindName(value.Kind()));
  switch (value.Kind()) {
    case VarKind::Empty:
    case VarKind::Null:
    case VarKind::Array:
    case VarKind::Dispatch:
      return kind;
    default:
      return kind + ":" + value.ToString(Locale::English());
  }
}

}  // namespace

void TTestEqManager::Initialize() {
  TBaseObject::Initialize();
  using T = TTestEqManager;
  // Each name here is how the driver or the script reaches the method by late binding; the host
  // services and the script controls are registered alike.
  RegisterPrivateMethod("GetAppProperty", &T::GetAppProperty);
  RegisterPrivateMethod("DataEvent", &T::DataEvent);
  RegisterPrivateMethod("ErrorEvent", &T::ErrorEvent);
  RegisterPrivateMethod("TaskState", &T::TaskState);
  RegisterPrivateMethod("WriteLog", &T::WriteLog);
  RegisterPrivateMethod("MessageDlg", &T::MessageDlg);
  RegisterPrivateMethod("InputDataDlg", &T::InputDataDlg);
  RegisterPrivateMethod("SetAppProperty", &T::SetAppProperty);
  RegisterPrivateMethod("SetAnswer", &T::SetAnswer);
  RegisterPrivateMethod("SetFailure", &T::SetFailure);
  RegisterPrivateMethod("CallCount", &T::CallCount);
  RegisterPrivateMethod("CallText", &T::CallText);
  RegisterPrivateMethod("LastCall", &T::LastCall);
  RegisterPrivateMethod("Clear", &T::Clear);
}

Variant TTestEqManager::Record(const std::string& method, const framework::ParamArray& params) {
  std::string line = method;
  for (const Variant& p : params) {
    line += '|';
    line += Describe(p);
  }
  // The call is logged before the failure check, so a call that throws still shows up in
  // CallCount, CallText and LastCall.
  calls_.push_back(line);
  auto failure = failures_.find(method);
  // A configured failure wins over any answer for the same method, and the runtime_error carries
  // the script's message text.
  if (failure != failures_.end()) throw std::runtime_error(failure->second);
  auto answer = answers_.find(method);
  return answer != answers_.end() ? answer->second : Variant(true);
}

Variant TTestEqManager::GetAppProperty(framework::ParamArray& params) {
  // The return value of Record is ignored here, so an answer set for GetAppProperty has no effect;
  // its result comes only from properties_.
  Record("GetAppProperty", params);
  // Expects (device, name, out-slot). With fewer than three arguments, or an unknown name, it
  // returns false and leaves the slot as it was.
  if (params.size() < 3) return false;
  auto found = properties_.find(params[1].ToString());
  if (found == properties_.end()) return false;
  // Writes the third argument slot: after SetAppProperty("Port", "COM3"), GetAppProperty(id,
  // "Port", v) stores "COM3" there and returns true.
  params[2] = found->second;
  return true;
}

Variant TTestEqManager::DataEvent(framework::ParamArray& params) {
  return Record("DataEvent", params);
}
Variant TTestEqManager::ErrorEvent(framework::ParamArray& params) {
  return Record("ErrorEvent", params);
}
Variant TTestEqManager::TaskState(framework::ParamArray& params) {
  return Record("TaskState", params);
}
Variant TTestEqManager::WriteLog(framework::ParamArray& params) {
  return Record("WriteLog", params);
}
Variant TTestEqManager::MessageDlg(framework::ParamArray& params) {
  return Record("MessageDlg", params);
}
Variant TTestEqManager::InputDataDlg(framework::ParamArray& params) {
  return Record("InputDataDlg", params);
}

Variant TTestEqManager::SetAppProperty(framework::ParamArray& params) {
  if (params.size() < 2) return false;
  // Values are kept as text, so a number set here comes back as a string from GetAppProperty.
  properties_[params[0].ToString()] = params[1].ToString();
  return true;
}

Variant TTestEqManager::SetAnswer(framework::ParamArray& params) {
  if (params.size() < 2) return false;
  // The answer keeps its Variant kind, and Record returns it unchanged for every later call of
  // that method name.
  answers_[params[0].ToString()] = params[1];
  return true;
}

Variant TTestEqManager::SetFailure(framework::ParamArray& params) {
  if (params.size() < 2) return false;
  const std::string message = params[1].ToString();
  // An empty message removes the failure, so SetFailure("WriteLog", "") makes WriteLog answer
  // normally again.
  if (message.empty()) {
    failures_.erase(params[0].ToString());
  } else {
    failures_[params[0].ToString()] = message;
  }
  return true;
}

Variant TTestEqManager::CallCount(framework::ParamArray&) {
  return static_cast<std::int32_t>(calls_.size());
}

Variant TTestEqManager::CallText(framework::ParamArray& params) {
  // With no argument the index is -1, which falls into the out-of-range branch; any bad index
  // gives an empty string rather than an error.
  const int index = params.empty() ? -1 : params[0].ToInt();
  if (index < 0 || static_cast<std::size_t>(index) >= calls_.size()) return std::string();
  return calls_[static_cast<std::size_t>(index)];
}

Variant TTestEqManager::LastCall(framework::ParamArray& params) {
  const std::string method = params.empty() ? std::string() : params[0].ToString();
  for (auto it = calls_.rbegin(); it != calls_.rend(); ++it) {
    // Searches from the newest record and matches either "method|..." or a bare "method" for a
    // call without arguments, so "Data" never matches a "DataEvent|..." line.
    if (it->compare(0, method.size() + 1, method + "|") == 0 || *it == method) return *it;
  }
  return std::string();
}

Variant TTestEqManager::Clear(framework::ParamArray&) {
  // Only the call log is emptied; properties, answers and failures stay in force.
  calls_.clear();
  return true;
}

}  // namespace feliks::testhost
