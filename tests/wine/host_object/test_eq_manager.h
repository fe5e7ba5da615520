// A stand-in for the host's equipment manager, served as the automation class
// "FeliksTest.EqManager" by FeliksTestHost.dll so that VBScript can hand it to the driver's
// "Init" (Wine cannot late-bind to a VBScript class instance). It answers the host services
// the way a host does and records every call it receives, for the scripts to check.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "framework/base_object.h"

namespace feliks::testhost {

class TTestEqManager : public framework::TBaseObject {
 public:
  void Initialize() override;

 private:
  // Host services called by the driver (first argument: the device identifier).
  Variant GetAppProperty(framework::ParamArray& params);
  Variant DataEvent(framework::ParamArray& params);
  Variant ErrorEvent(framework::ParamArray& params);
  Variant TaskState(framework::ParamArray& params);
  Variant WriteLog(framework::ParamArray& params);
  Variant MessageDlg(framework::ParamArray& params);
  Variant InputDataDlg(framework::ParamArray& params);
  // Control from the test script.
  Variant SetAppProperty(framework::ParamArray& params);  // (name, value)
  Variant SetAnswer(framework::ParamArray& params);       // (method, value)
  // (method, message): the method raises an error with this text until the message is empty.
  Variant SetFailure(framework::ParamArray& params);
  Variant CallCount(framework::ParamArray& params);  // () -> number of calls
  Variant CallText(framework::ParamArray& params);   // (index) -> one recorded call
  Variant LastCall(framework::ParamArray& params);   // (method) -> its last record
  Variant Clear(framework::ParamArray& params);

  Variant Record(const std::string& method, const framework::ParamArray& params);

  std::map<std::string, std::string> properties_;
  std::map<std::string, Variant> answers_;
  std::map<std::string, std::string> failures_;
  std::vector<std::string> calls_;
};

}  // namespace feliks::testhost
