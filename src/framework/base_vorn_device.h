// TBaseVornDevice: the layer that lets a driver object stand in front of another
// equipment-driver component of the host platform. The private host method "InitProxyVorn"
// loads the component through a proxy (a COM add-in or a native-API library), reads its version,
// description, parameter table and additional actions, and takes the parameters over as this
// object's settings and the actions as its own. From then on "Open" checks that the component is
// loaded, Enable pushes every setting into the component and opens it, Disable closes it, and
// additional actions and the device test run in the component. Until "InitProxyVorn" is called
// the layer changes nothing.
//
// Calls on the component that answer a Boolean are checked: a proxy failure keeps its code, a
// non-Boolean answer is 1018, false is 1001 with the component's "GetLastError" text and code
// ("Bad port [7]").
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "addins/proxy_vorn.h"
#include "framework/base_device.h"

namespace feliks::framework {

using addins::TCustomProxyVorn;
using addins::TLibType;

// The locale every wrapped component is given after loading.
inline constexpr std::string_view kProxyLocale = "rus_RUS";
inline constexpr std::string_view kDeviceTestPassed = "Тест пройден успешно";

class TBaseVornDevice : public TBaseDevice {
 public:
  TBaseVornDevice() = default;
  ~TBaseVornDevice() override;

  const std::string& LibDeviceID() const { return FLibDeviceID; }
  TCustomProxyVorn* ProxyVorn() const { return FProxyVorn.get(); }
  bool IsProxy() const { return FIsProxy; }
  const std::string& LibVersion() const { return FLibVersion; }
  int InterfaceRevision() const { return FInterfaceRevision; }

  bool DeviceTest(std::string& resultDescription) override;
  int RunAdditionalAction(std::string_view id, std::string& resultDescription) override;

  // An event the wrapped component raised; ignored here.
  virtual void ExternalEvent(std::string_view source, std::string_view message,
                             std::string_view data);

 protected:
  void RegisterMethods() override;
  int OnEnable(std::string& description) override;
  int OnDisable(std::string& description) override;
  int OnOpen(std::string& description) override;

  // Shows the device test's success message (a modal information box on Windows).
  virtual void ShowInformation(std::string_view text);
  // Makes the proxy for a component kind (1 COM, 2 native API), or nothing for another kind.
  virtual std::unique_ptr<TCustomProxyVorn> CreateProxy(int kind, const std::string& name,
                                                        const std::string& fileName);

  // Declares settings from a parameter table / adds actions from an action list (XML texts);
  // a malformed document or an unreadable attribute throws.
  void DeclareSettingsFromXml(std::string_view xml);
  void AddActionsFromXml(std::string_view xml);

 private:
  Variant InitProxyVornMethod(ParamArray& params);
  int LoadComponent(int kind, const ParamArray& params, std::string& description);
  int ReadComponent(std::string& description);
  void ReleaseProxy();
  // A call whose answer is not checked: the proxy's code and description.
  int CallComponent(std::string_view method, addins::TParams& params, Variant& retValue,
                    std::string& description);
  // A call whose Boolean answer is checked.
  int CheckedCall(std::string_view method, addins::TParams& params, std::string& description);
  std::string ComponentLastError();

  bool FIsProxy = false;
  std::unique_ptr<TCustomProxyVorn> FProxyVorn;
  std::string FLibVersion;
  std::string FLibDeviceID;
  int FInterfaceRevision = 0;
};

}  // namespace feliks::framework
