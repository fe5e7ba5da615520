// A small driver built on TBaseDevice and a fake equipment manager, driven through the dispatch
// entry point the way a host drives the real driver.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/late_bound.h"
#include "core/result_codes.h"
#include "framework/base_device.h"
#include "framework/object_factory.h"

namespace feliks::framework::testing {

// The host's equipment manager: answers properties from a map and records every call.
class FakeEquipmentManager : public LateBoundObject {
 public:
  // A call as it arrived: the arguments are copied before GetAppProperty writes into them.
  struct Call {
    std::string name;
    std::vector<Variant> args;
    std::vector<bool> byRef;
  };

  // The call is recorded before anything else, so even "Fail", which throws, appears in calls.
  // GetAppProperty reads the name from args[1] and writes into args[2], so it needs at least three
  // arguments. A missing name answers false and leaves args[2] as it was.
  Variant CallMethod(std::string_view name, std::span<Variant> args,
                     std::span<const bool> byRef) override {
    calls.push_back({std::string(name), {args.begin(), args.end()}, {byRef.begin(), byRef.end()}});
    if (name == "GetAppProperty") {
      auto it = properties.find(args[1].AsString());
      if (it == properties.end()) return Variant(false);
      args[2] = Variant(it->second);
      return Variant(true);
    }
    if (name == "MessageDlg") return Variant(messageAnswer);
    if (name == "InputDataDlg") return Variant(inputAnswer);
    if (name == "Fail") throw LateBoundError("host failed");
    return Variant(booleanAnswer);
  }

  // Returns the first recorded call with that exact name, or nullptr. The pointer becomes invalid
  // once calls grows.
  const Call* Find(std::string_view name) const {
    for (const auto& call : calls) {
      if (call.name == name) return &call;
    }
    return nullptr;
  }

  std::map<std::string, std::string> properties;
  std::vector<Call> calls;
  bool booleanAnswer = true;
  int messageAnswer = 6;
  std::string inputAnswer = "entered";
};

// Records what happened to a driver, including after it is freed.
struct DriverJournal {
  std::vector<std::string> events;
  // Counts exact, case-sensitive matches only.
  int Count(std::string_view event) const {
    int n = 0;
    for (const auto& e : events) n += e == event ? 1 : 0;
    return n;
  }
};

// Each hook appends its name to the shared journal, and the public fields set the codes and texts
// that OnEnable, OnDisable and OnInit return.
class TestDriver : public TBaseDevice {
 public:
  // By default the driver gets its own journal. DriverTest passes one it keeps, so events stay
  // readable after the driver is freed.
  explicit TestDriver(std::shared_ptr<DriverJournal> journal = std::make_shared<DriverJournal>())
      : journal_(std::move(journal)) {}

  int enableCode = 0;
  std::string enableDescription;
  int disableCode = 0;
  int initCode = 0;
  std::string initDescription;
  bool settingsWindowResult = true;
  DriverJournal& Journal() { return *journal_; }
  using TBaseDevice::AddAdditionalAction;
  using TBaseDevice::MutableDeviceInfo;
  using TBaseObject::FExtData;

  // Only rc::kNoAnswer gets its own text here, and every other code goes to the base description.
  std::string GetDriverResultDescription(int code) const override {
    if (code == rc::kNoAnswer) return "Касса не отвечает";
    return TBaseDevice::GetDriverResultDescription(code);
  }

 protected:
  void OnSetDeviceInfo() override { Note("OnSetDeviceInfo"); }
  // The base methods are registered before the test ones, so their entries come first.
  void RegisterMethods() override {
    TBaseDevice::RegisterMethods();
    Note("RegisterMethods");
    // InData = [code, description]: answers that code and text.
    RegisterPublicMethod("Fail", [](const Variant& in, Variant&, int, std::string& description) {
      description = in.AsArray().At(1).ToString();
      return in.AsArray().At(0).ToInt();
    });
    RegisterPublicMethod("Throw", [](const Variant&, Variant&, int, std::string&) -> int {
      throw std::runtime_error("сбой внутри метода");
    });
    // OutData = InData, TimeOut in OutData when InData is Empty.
    RegisterPublicMethod("Echo", [](const Variant& in, Variant& out, int timeOut, std::string&) {
      out = in.IsEmpty() ? Variant(timeOut) : in;
      return 0;
    });
    RegisterPublicMethod("Silent", [](const Variant&, Variant&, int, std::string&) { return 0; });
    // 1004 with a detail beside it.
    RegisterPublicMethod("Refuse", [this](const Variant&, Variant&, int, std::string&) {
      SetResultDetail("ItemTable row 2, column 4: a number is needed, got \"52,90\"");
      return rc::kBadParameters;
    });
    // The integer value of the setting named by InData.
    RegisterPublicMethod("SettingInt", [this](const Variant& in, Variant& out, int, std::string&) {
      out = Variant(GetSettingValueInt(in.ToString()));
      return 0;
    });
    // FExtData is set before the code is returned, so the caller sees both together.
    RegisterPublicMethod("ExtFail", [this](const Variant&, Variant&, int, std::string&) {
      FExtData = Variant("подробности");
      return rc::kPaymentMismatch;
    });
    RegisterPublicMethod("AskLanguage", [this](const Variant&, Variant& out, int, std::string&) {
      out = Variant(GetLanguage());
      return 0;
    });
    // Points the log at no folder and at a fallback inside a folder that does not exist. Later log
    // writes then have nowhere to go, yet the method itself still succeeds.
    RegisterPublicMethod("BreakLog", [this](const Variant&, Variant& out, int, std::string&) {
      Log().SetFolder({});
      Log().SetFallbackFolder(
          (std::filesystem::temp_directory_path() / "feliks-no-such-dir" / "inner").string());
      out = Variant("printed");
      return 0;
    });
    // Element 1 receives the text of element 0 upper-cased by the handler.
    RegisterPrivateMethod("Swap", [](ParamArray& params) {
      params.at(1) = Variant(params.at(0).ToString() + "!");
      return Variant(static_cast<std::int32_t>(params.size()));
    });
    RegisterPrivateMethod(
        "Boom", [](ParamArray&) -> Variant { throw std::logic_error("private failure"); });
    RegisterPrivateMethod("Печать", [](ParamArray&) { return Variant(1); });
    // "Dup" and "dup" differ only in case and answer 1 and 2, so a test can see which one a lookup
    // reaches.
    RegisterPrivateMethod("Dup", [](ParamArray&) { return Variant(1); });
    RegisterPrivateMethod("dup", [](ParamArray&) { return Variant(2); });
  }
  // The base settings are declared first, so these three fill the last rows of the settings table,
  // rows 3 to 5 in GetSettings.
  void DeclareSettings() override {
    TBaseDevice::DeclareSettings();
    Note("DeclareSettings");
    AddSetting("OperatorPassword", dtString, Variant("30"), false, "Пароль оператора", "");
    AddSetting("ConnectPassword", dtNumber, Variant(0), false, "Пароль связи", "");
    AddSetting("Model", dtString, Variant("РМК"), false, "Модель", "");
  }
  void AfterInitialize() override { Note("AfterInitialize"); }
  void BeforeDestroy() override { Note("BeforeDestroy"); }
  int OnEnable(std::string& description) override {
    Note("OnEnable");
    description = enableDescription;
    return enableCode;
  }
  int OnDisable(std::string&) override {
    Note("OnDisable");
    return disableCode;
  }
  // Unlike the other hooks, OnInit adds nothing to the journal.
  int OnInit(std::string& description) override {
    description = initDescription;
    return initCode;
  }
  bool ShowSettingsWindow() override { return settingsWindowResult; }
  void SettingsChanged() override { Note("SettingsChanged"); }

 private:
  void Note(std::string event) { journal_->events.push_back(std::move(event)); }
  std::shared_ptr<DriverJournal> journal_;
};

// A folder under the system's temporary directory, removed with everything in it at the end.
class TempDir {
 public:
  // The name joins the test name with this object's address, keeping live instances apart.
  // remove_all clears anything left by an earlier run under the same name before the folder is
  // created.
  TempDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::filesystem::temp_directory_path() /
            ("feliks-fw-" + std::string(info ? info->name() : "test") + "-" +
             std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// Builds a one-dimensional array variant holding the values in order.
inline Variant List(std::vector<Variant> values) {
  return Variant(VariantArray::FromList(std::move(values)));
}

// A driver with a fixed locale, driven by name like a host.
class DriverTest : public ::testing::Test {
 protected:
  // The Russian locale is fixed, so numbers read with a decimal comma and error texts come out in
  // Russian.
  DriverTest() : driver(CreateObject<TestDriver>(journal)) { driver->SetLocale(Locale::Russian()); }

  InvokeResult Call(std::string_view name, ParamArray params) {
    return driver->CallMethod(name, std::move(params));
  }
  // A public call as the host makes it: InData, OutData (by reference), TimeOut.
  InvokeResult CallPublic(std::string_view name, Variant inData = {}) {
    return Call(name, {std::move(inData), Variant("host value"), Variant(0)});
  }
  std::shared_ptr<FakeEquipmentManager> InitWithManager() {
    auto manager = std::make_shared<FakeEquipmentManager>();
    // The manager goes in as the first parameter, wrapped as a LateBoundObject, with an Empty
    // second parameter.
    Call("Init", {Variant(std::shared_ptr<LateBoundObject>(manager)), Variant()});
    return manager;
  }

  // The journal is declared before the driver. Members initialize in declaration order, so the
  // constructor's CreateObject call receives a journal that already exists.
  std::shared_ptr<DriverJournal> journal = std::make_shared<DriverJournal>();
  ObjectPtr<TestDriver> driver;
};

}  // namespace feliks::framework::testing
