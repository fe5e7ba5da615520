// The register driver as the host creates it, with test pages for the settings windows and, for
// the cases that talk to the register, the emulator behind COM kPort.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "emulator/emulator.h"
#include "fake_window.h"
#include "fiscal/driver.h"
#include "settingsui/common_settings.h"
#include "settingsui/settings_list.h"

namespace feliks::settingsui::testing {

// A page editing one setting: its "control" holds the value read, and saving writes it back.
// It notes every call in a journal shared by all pages of a window.
class ValuePage : public TfrmBaseSettings {
 public:
  struct Options {
    std::string caption = "Страница";
    std::string settingId = "PortNumber";
    bool allowSave = true;
    Size size{200, 150};
  };

  ValuePage(framework::TBaseDevice& device, Options options, std::vector<std::string>& journal)
      : TfrmBaseSettings(device), options_(std::move(options)), journal_(journal) {
    SetCaption(options_.caption);
    SetClientSize(options_.size);
  }

  void OnCreateFrm() override { Note("create"); }
  void OnReadSettings() override {
    control = DeviceManager().GetSettingValue(options_.settingId);
    Note("read");
  }
  void OnSaveSettings(bool& allowClose) override {
    allowClose = options_.allowSave;
    Note(allowClose ? "allow" : "refuse");
  }
  void OnSaveSettings() override {
    DeviceManager().SetSettingValue(options_.settingId, control);
    Note("save");
  }
  void OnNotify(std::string_view msg, std::string_view data) override {
    Note("notify " + std::string(msg) + "=" + std::string(data));
  }

  // Notes "<caption>: <event>".
  void Note(const std::string& event) { journal_.push_back(options_.caption + ": " + event); }

  Variant control;

 private:
  Options options_;
  std::vector<std::string>& journal_;
};

class SettingsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { driver_ = fiscal::CreateDriver(); }

  TPageClass Page(ValuePage::Options options) {
    return [this, options](framework::TBaseDevice& device) -> std::unique_ptr<TfrmBaseSettings> {
      auto page = std::make_unique<ValuePage>(device, options, journal_);
      page->OnCreateFrm();
      return page;
    };
  }
  ValuePage& PageAt(TfrmCommonSettings& form, int index) {
    return static_cast<ValuePage&>(*form.Pages()[static_cast<std::size_t>(index)]);
  }
  Variant Setting(std::string_view id) { return driver_->GetSettingValue(id); }
  void Set(std::string_view id, Variant value) { driver_->SetSettingValue(id, std::move(value)); }
  int Port() { return driver_->GetSettingValueInt("PortNumber"); }

  // The windows as the presenters left them.
  static MemoryWindow& Fake(const TfrmCommonSettings& form) {
    return static_cast<MemoryWindow&>(form.Window());
  }
  static MemoryWindow& Info(const TfrmCommonSettings& form) {
    return static_cast<MemoryWindow&>(form.InfoPage());
  }
  std::vector<std::string>& Errors() { return factory_.screen->errors; }

  framework::ObjectPtr<fiscal::TDriver> driver_;
  FakeWindowFactory factory_;
  std::vector<std::string> journal_;
  // No help file here unless a test puts one.
  std::string moduleFolder_ = ::testing::TempDir() + "settingsui_no_help/";
};

// The same with the emulator behind COM kPort.
class SettingsRegisterTest : public SettingsWindowTest {
 protected:
  static constexpr int kPort = 48;
  static constexpr int kDeadPort = 49;  // a COM number whose device does not exist

  void SetUp() override {
    emu_ = std::make_unique<emu::Emulator>();
    std::string error;
    if (!emu_->Start(&error)) GTEST_SKIP() << "no pseudo-terminal: " << error;
    ::setenv(("FELIKS_COM" + std::to_string(kPort)).c_str(), emu_->SlavePath().c_str(), 1);
    ::setenv(("FELIKS_COM" + std::to_string(kDeadPort)).c_str(), "/nonexistent/tty", 1);
    SettingsWindowTest::SetUp();
  }
  void TearDown() override {
    driver_.reset();
    if (emu_) emu_->Stop();
  }

  std::unique_ptr<emu::Emulator> emu_;
};

}  // namespace feliks::settingsui::testing
