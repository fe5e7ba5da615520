// TfrmBaseSettings: a device page of the common settings window. A page edits some of the
// device object's settings; to try them on the register it brackets the work with EnableDevice
// (the page's values become the settings and the device connects) and DisableDevice (the
// device is released and the settings from before come back).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/base_device.h"
#include "settingsui/window.h"

namespace feliks::settingsui {

class TfrmCommonSettings;

// A page is a described child window (Description: its caption is the tab's text, its client
// size the room it needs) and hears its controls' events as the IWindowEvents it is.
class TfrmBaseSettings : public IWindowEvents {
 public:
  explicit TfrmBaseSettings(framework::TBaseDevice& deviceManager);
  TfrmBaseSettings(const TfrmBaseSettings&) = delete;
  TfrmBaseSettings& operator=(const TfrmBaseSettings&) = delete;
  ~TfrmBaseSettings() override = default;

  // A page of class T for `device`, with OnCreateFrm run once the whole object exists.
  template <class T>
  static std::unique_ptr<TfrmBaseSettings> Create(framework::TBaseDevice& device) {
    std::unique_ptr<TfrmBaseSettings> page = std::make_unique<T>(device);
    page->OnCreateFrm();
    return page;
  }

  // Each returns the device object's Enable code (0 = connected). The listed settings (or all)
  // are kept aside first, then the page saves its values into the device object.
  int EnableDevice(const std::vector<std::string>& settings, std::string& resultDescription);
  int EnableDevice(const std::vector<std::string>& settings);
  int EnableDevice(std::string& resultDescription);
  int EnableDevice();
  // Releases the device and puts back the settings kept by EnableDevice. A device the host had
  // enabled before EnableDevice is connected again with those settings, so the host's session
  // goes on after the page's work.
  void DisableDevice();
  // Hands a message to every page of the hosting window (this one included).
  void NotifyOwner(std::string_view msg, std::string_view data);
  // Settings that the page's work changed together with the register (a window that wrote a
  // register table set a setting that must agree with it): the hosting window keeps their
  // present values even when it is cancelled, as the register keeps what was written to it.
  void KeepOnCancel(const std::vector<std::string>& ids);

  // ---- Virtual operations ----------------------------------------------------------------
  // Whether the page's values may be saved (default: yes).
  virtual void OnSaveSettings(bool& allowClose) { allowClose = true; }
  // Writes the page's values into the device object's settings.
  virtual void OnSaveSettings() {}
  // Loads the page's controls from the device object's settings.
  virtual void OnReadSettings() {}
  virtual void OnCreateFrm() {}
  virtual void OnNotify(std::string_view /*msg*/, std::string_view /*data*/) {}

  // ---- What the hosting window needs --------------------------------------------------------
  const std::string& Caption() const { return Description().caption; }
  Size ClientSize() const { return Description().clientSize; }
  // The page's window as data; by default one without controls of the caption and size set.
  virtual const WindowDesc& Description() const { return FDescription; }
  // The page's window once the hosting window made it (nullptr before, and in tests of the
  // page alone).
  IWindow* Window() const { return FWindow.get(); }
  void AttachWindow(std::unique_ptr<IWindow> window) { FWindow = std::move(window); }

  TfrmCommonSettings* OwnerFrm() const { return FOwnerFrm; }
  void SetOwnerFrm(TfrmCommonSettings* owner) { FOwnerFrm = owner; }
  framework::TBaseDevice& DeviceManager() const { return FDeviceManager; }

 protected:
  void SetCaption(std::string_view caption) { FDescription.caption = caption; }
  void SetClientSize(Size size) { FDescription.clientSize = size; }

 private:
  int EnableAfterSnapshot(std::string& resultDescription);
  void SetBusy(bool busy);

  framework::TBaseDevice& FDeviceManager;
  TfrmCommonSettings* FOwnerFrm = nullptr;
  WindowDesc FDescription;
  std::unique_ptr<IWindow> FWindow;
  bool FReenableOnDisable = false;
};

// A page class: makes a page for the device object.
using TPageClass = std::function<std::unique_ptr<TfrmBaseSettings>(framework::TBaseDevice&)>;

template <class T>
TPageClass PageClass() {
  return [](framework::TBaseDevice& device) { return TfrmBaseSettings::Create<T>(device); };
}

}  // namespace feliks::settingsui
