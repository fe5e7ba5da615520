// TBaseVornDevice standing in front of the test component library (fixture_component.cpp).
#include "framework/base_vorn_device.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "addins/com_proxy.h"
#include "addins/library.h"
#include "core/result_codes.h"
#include "framework/object_factory.h"

namespace feliks::framework {
namespace {

namespace fs = std::filesystem;
// Path of the test component library, taken from the FELIKS_TEST_COMPONENT macro.
constexpr const char* kComponent = FELIKS_TEST_COMPONENT;

// The host's equipment manager: application properties from a map.
class Manager : public LateBoundObject {
 public:
  // Only "GetAppProperty" with at least three arguments does any work: it writes
  // properties[args[1]] into args[2], and a missing key is inserted with an empty value, so an
  // unknown property reads as "". Every call answers true.
  Variant CallMethod(std::string_view name, std::span<Variant> args,
                     std::span<const bool>) override {
    if (name == "GetAppProperty" && args.size() > 2) {
      args[2] = Variant(properties[args[1].ToString()]);
      return Variant(true);
    }
    return Variant(true);
  }
  std::map<std::string, std::string> properties;
};

// Opens up the protected XML readers for the tests and records each text passed to ShowInformation
// in shown instead of displaying it.
class VornDriver : public TBaseVornDevice {
 public:
  using TBaseVornDevice::AddActionsFromXml;
  using TBaseVornDevice::DeclareSettingsFromXml;
  std::vector<std::string> shown;

 protected:
  void ShowInformation(std::string_view text) override { shown.emplace_back(text); }
};

// What a component library shows of itself: how many of its components are alive.
int LiveComponents() {
  addins::TDynamicLibrary library;
  std::string error;
  if (!library.Load(fs::absolute(kComponent).string(), error)) return -1;
  auto live = reinterpret_cast<int(FELIKS_NATIVE_CALL*)()>(library.Export("LiveComponents", error));
  return live ? live() : -1;
}

class VornDevice : public testing::Test {
 protected:
  void SetUp() override {
    manager = std::make_shared<Manager>();
    driver = CreateObject<VornDriver>();
    // The manager goes in as the first Init argument, so the driver can read application
    // properties such as ModelsFolder from it.
    driver->CallMethod("Init", {Variant(std::shared_ptr<LateBoundObject>(manager)), Variant("")});
  }
  // "InitProxyVorn" as the host calls it; answers the call's value and element 4.
  std::pair<bool, std::string> InitProxy(ParamArray params) {
    // The result text comes back in element 4, so shorter parameter lists are padded; InitNative's
    // four values gain an empty fifth slot.
    params.resize(std::max<std::size_t>(params.size(), 5));
    InvokeResult result = driver->CallMethod("InitProxyVorn", params);
    // A refusal is reported through the result value and element 4, not through the call status,
    // which stays 0 even when init fails.
    EXPECT_EQ(result.status, 0);
    return {result.result == Variant(true), result.params[4].ToString()};
  }
  std::pair<bool, std::string> InitNative(std::string_view object,
                                          const std::string& file = kComponent) {
    // Kind 2 loads a native library; the other elements are the object name, the library file and
    // the model ID.
    return InitProxy({Variant(std::int32_t{2}), Variant(object), Variant(file), Variant("Model1")});
  }
  std::string ComponentLog() {
    addins::TParams none;
    Variant log;
    std::string description;
    // Asks the component directly through the proxy, not through the driver; a failed call just
    // gives an empty log.
    driver->ProxyVorn()->CallMethod("Log", none, log, description);
    return log.ToString();
  }

  std::shared_ptr<Manager> manager;
  ObjectPtr<VornDriver> driver;
};

TEST_F(VornDevice, TakesOverTheComponentsParametersActionsAndDescription) {
  // After a successful InitProxyVorn, the driver takes its version, interface revision, model name
  // and description from the component.
  const auto [ok, text] = InitNative("TestDriver");
  ASSERT_TRUE(ok) << text;
  EXPECT_EQ(text, "Нет ошибок");
  EXPECT_TRUE(driver->IsProxy());
  EXPECT_EQ(driver->LibVersion(), "1.2.3");
  EXPECT_EQ(driver->InterfaceRevision(), 2004);
  EXPECT_EQ(driver->DeviceInfo().ModelID, "Model1");
  EXPECT_EQ(driver->DeviceInfo().ModelName, "Тестовый драйвер");
  EXPECT_EQ(driver->DeviceInfo().Description, "Драйвер для проверок");

  // A numeric parameter from the component's table keeps its default as the number 9600.0.
  const TSettingStruct* speed = driver->FindSetting("Speed");
  ASSERT_NE(speed, nullptr);
  EXPECT_EQ(speed->ValueType, dtNumber);
  EXPECT_EQ(speed->Default, Variant(9600.0));
  const TSettingStruct* port = driver->FindSetting("Port");  // inside Page / Group
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->Name, "Порт");
  EXPECT_EQ(port->Description, "Порт подключения");
  EXPECT_EQ(port->Value, Variant("COM1"));
  const TSettingStruct* since = driver->FindSetting("Since");  // "Date" is read as a string
  ASSERT_NE(since, nullptr);
  EXPECT_EQ(since->ValueType, dtString);
  EXPECT_EQ(since->Default, Variant("01.02.2020"));
  EXPECT_TRUE(since->ReadOnly);
  EXPECT_EQ(driver->FindSetting("Secret"), nullptr);  // under an element of another name

  // The second action has no name and is skipped.
  ASSERT_EQ(driver->AddActionsCount(), 2);
  EXPECT_EQ(driver->GetAddAction(0)->ID, "Cut");
  EXPECT_EQ(driver->GetAddAction(0)->Caption, "Отрезать");
  EXPECT_EQ(driver->GetAddAction(1)->ID, "Beep");
}

// Each case must leave InitProxyVorn answering false, with the listed text in element 4; a
// component that answers false is reported with its own text and code in brackets.
TEST_F(VornDevice, RefusedCallsAndComponentsThatCannotServe) {
  struct Case {
    const char* what;
    ParamArray params;
    std::string text;
  } cases[] = {
    {"three elements",
     {Variant(std::int32_t{2}), Variant("TestDriver"), Variant(kComponent)},
     "Ошибка входных параметров команды"},
    {"kind as text",
     {Variant("2"), Variant("TestDriver"), Variant(kComponent), Variant("Model1")},
     "Ошибка входных параметров команды"},
    {"unknown kind",
     {Variant(std::int32_t{3}), Variant("TestDriver"), Variant(kComponent), Variant("Model1")},
     "Ошибка входных параметров команды"},
    {"name not a string",
     {Variant(std::int32_t{2}), Variant(std::int32_t{5}), Variant(kComponent), Variant("M")},
     "Ошибка входных параметров команды"},
    {"missing library",
     {Variant(std::int32_t{2}), Variant("TestDriver"), Variant("/nowhere/lib.so"), Variant("M")},
     "Библиотека не найдена"},
    {"unknown object",
     {Variant(std::int32_t{2}), Variant("Nobody"), Variant(kComponent), Variant("M")},
     "Неизвстное имя объекта [Nobody]"},
    {"old interface",
     {Variant(std::int32_t{2}), Variant("OldDriver"), Variant(kComponent), Variant("M")},
     "Неверная версия библиотеки"},
    {"component answers false",
     {Variant(std::int32_t{2}), Variant("NoActions"), Variant(kComponent), Variant("M")},
     "No actions [12]"},
#if !defined(_WIN32)
    {"COM off Windows",
     {Variant(std::int32_t{1}), Variant("Some.Driver"), Variant(""), Variant("M")},
     std::string(addins::kComUnavailable)},
#endif
  };
  // All cases run against the same driver, so each refusal must also leave the driver able to take
  // the next call.
  for (const Case& c : cases) {
    const auto [ok, text] = InitProxy(c.params);
    EXPECT_FALSE(ok) << c.what;
    EXPECT_EQ(text, c.text) << c.what;
  }
}

TEST_F(VornDevice, AfterAFailedInitWithoutProxyOpenAndActionsFailCleanly) {
  // Kind 7 is refused before any library is touched, so no proxy is created.
  InitProxy({Variant(std::int32_t{7}), Variant("X"), Variant(""), Variant("M")});
  ASSERT_EQ(driver->ProxyVorn(), nullptr);
  // Open fails with false, and its second parameter holds the not-initialised text.
  const InvokeResult open = driver->CallMethod("Open", {Variant("dev"), Variant("")});
  EXPECT_EQ(open.result, Variant(false));
  EXPECT_EQ(open.params[1], Variant("Устройство не найдено или не проинициализировано"));
  std::string description;
  EXPECT_EQ(driver->RunAdditionalAction("Beep", description), rc::kDeviceNotInitialized);
  EXPECT_FALSE(driver->DeviceTest(description));
  // A DeviceTest that cannot reach a component fails without showing anything to the user.
  EXPECT_TRUE(driver->shown.empty());
}

TEST_F(VornDevice, WithoutInitProxyVornTheDeviceIsPlain) {
  // Without InitProxyVorn the driver does not depend on a component, so Open and Enable both
  // succeed.
  const InvokeResult open = driver->CallMethod("Open", {Variant("dev"), Variant("")});
  EXPECT_EQ(open.result, Variant(true));
  std::string description;
  EXPECT_EQ(driver->Enable(description), rc::kOk) << description;
}

TEST_F(VornDevice, LibraryNameWithoutFolderIsFoundInTheModelFolder) {
  // The folder name includes the instance ID so that separate runs do not share a folder.
  const fs::path models = fs::temp_directory_path() / ("feliks-models-" + driver->InstanceID());
  fs::create_directories(models / "Model1");
  // A name found nowhere but in the model folder (the working directory may hold the original).
  const fs::path name = "model-" + fs::path(kComponent).filename().string();
  fs::copy_file(kComponent, models / "Model1" / name, fs::copy_options::overwrite_existing);
  manager->properties["ModelsFolder"] = models.string();
  // Init runs again after ModelsFolder is set, so the driver reads the new folder from the
  // manager.
  driver->CallMethod("Init", {Variant(std::shared_ptr<LateBoundObject>(manager)), Variant("")});

  const auto [ok, text] = InitNative("TestDriver", name.string());
  EXPECT_TRUE(ok) << text;
  ASSERT_NE(driver->ProxyVorn(), nullptr);
  // The bare file name is resolved inside the ModelsFolder subfolder named after the model ID
  // passed to InitNative.
  EXPECT_EQ(driver->ProxyVorn()->FileName(), (models / "Model1" / name).string());
  driver.reset();  // unloads the copy before it is removed
  fs::remove_all(models);
}

TEST_F(VornDevice, EnablePushesEverySettingThenOpensAndDisableCloses) {
  ASSERT_TRUE(InitNative("TestDriver").first);
  // Only Port is changed; Speed stays at its default 9600, yet both must reach the component.
  driver->SetSettingValue("Port", Variant("COM7"));
  std::string description;
  ASSERT_EQ(driver->Enable(description), rc::kOk) << description;
  EXPECT_EQ(driver->LibDeviceID(), "dev-1");
  ASSERT_EQ(driver->Disable(), rc::kOk);
  const std::string log = ComponentLog();
  EXPECT_NE(log.find("Set(Port=COM7);"), std::string::npos) << log;
  EXPECT_NE(log.find("Set(Speed=9600);"), std::string::npos) << log;
  // Every setting is pushed before the component is opened.
  EXPECT_LT(log.find("Set(Port"), log.find("Open;"));
  // Disable closes the device using the ID "dev-1" that the component returned from Open.
  EXPECT_NE(log.find("Open;Close(dev-1);"), std::string::npos) << log;
}

TEST_F(VornDevice, FailedOpenGivesTheComponentsErrorTextAndCode) {
  ASSERT_TRUE(InitNative("TestDriver").first);
  // The component reads this setting when it opens and refuses; the text and code it gives become
  // "Bad port [7]".
  driver->SetSettingValue("FailOpen", Variant(true));
  std::string description;
  EXPECT_EQ(driver->Enable(description), rc::kUnknownError);
  EXPECT_EQ(description, "Bad port [7]");
  EXPECT_FALSE(driver->Enabled());
}

TEST_F(VornDevice, DeviceTestShowsSuccessAndRefusesNonBooleanAnswers) {
  ASSERT_TRUE(InitNative("TestDriver").first);
  std::string description;
  // A successful test shows exactly one message to the user.
  EXPECT_TRUE(driver->DeviceTest(description));
  ASSERT_EQ(driver->shown.size(), 1u);
  EXPECT_EQ(driver->shown[0], "Тест пройден успешно");

  // With this setting the component answers the test with a non-Boolean value, which the driver
  // treats as a failed library call and does not show.
  driver->SetSettingValue("DeviceTestAnswer", Variant("Int"));
  ASSERT_EQ(driver->Enable(description), rc::kOk);  // pushes the setting
  EXPECT_FALSE(driver->DeviceTest(description));
  EXPECT_EQ(description, "Ошибка при вызове метода библиотеки");
  EXPECT_EQ(driver->shown.size(), 1u);
}

TEST_F(VornDevice, AdditionalActionsRunInTheComponent) {
  ASSERT_TRUE(InitNative("TestDriver").first);
  std::string description;
  // Beep is handled by the component; Cut is declared in its action table but refused when run,
  // and its error text and code come back in description.
  EXPECT_EQ(driver->RunAdditionalAction("Beep", description), rc::kOk);
  EXPECT_EQ(driver->RunAdditionalAction("Cut", description), rc::kUnknownError);
  EXPECT_EQ(description, "Unknown action Cut [3]");
}

TEST_F(VornDevice, TheComponentReadsTheDriversSettings) {
  ASSERT_TRUE(InitNative("TestDriver").first);
  addins::TParams name{Variant("Port")};
  Variant value;
  std::string description;
  // The component asks the host for "Port" and gets the driver's own setting value, the default
  // "COM1".
  ASSERT_EQ(driver->ProxyVorn()->CallMethod("ReadHostProperty", name, value, description), 0);
  EXPECT_EQ(value, Variant("COM1"));
}

TEST_F(VornDevice, ASecondInitProxyVornReleasesTheFirstComponent) {
  ASSERT_TRUE(InitNative("TestDriver").first);
  ASSERT_TRUE(InitNative("TestDriver").first);
  // A count of one after two inits means the first component was released when the second was
  // loaded.
  EXPECT_EQ(LiveComponents(), 1);
  // The second init replaces the actions instead of adding to them, so the count stays at 2.
  EXPECT_EQ(driver->AddActionsCount(), 2);
  driver.reset();
  EXPECT_EQ(LiveComponents(), 0);
}

TEST(VornDeviceXml, ParameterTables) {
  struct Case {
    const char* what;
    const char* xml;
    std::vector<std::string> ids;
  } cases[] = {
      {"nested pages and groups",
       R"(<R><Page><Group><Group><Parameter Name="A"/></Group></Group></Page></R>)",
       {"A"}},
      {"root parameter and order",
       R"(<R><Parameter Name="B"/><Group><Parameter Name="C"/></Group></R>)",
       {"B", "C"}},
      {"other elements skipped whole",
       R"(<R><Misc><Parameter Name="D"/></Misc><Parameter Name="E"/></R>)",
       {"E"}},
  };
  for (const Case& c : cases) {
    auto driver = CreateObject<VornDriver>();
    // A new driver already has settings of its own, so only those added by the XML, starting at
    // before, are compared.
    const int before = driver->SettingsCount();
    driver->DeclareSettingsFromXml(c.xml);
    std::vector<std::string> ids;
    for (int i = before; i < driver->SettingsCount(); ++i) ids.push_back(driver->GetSetting(i)->ID);
    EXPECT_EQ(ids, c.ids) << c.what;
  }
}

// A component's table nested far deeper than any real one must not exhaust the stack.
TEST(VornDeviceXml, DeeplyNestedGroupsAreRead) {
  constexpr int kDepth = 200'000;
  std::string xml = "<R>";
  // Odd levels open Page and even levels open Group; the closing loop runs the indices backwards
  // so each closing tag matches its opening tag.
  for (int i = 0; i < kDepth; ++i) xml += i % 2 ? "<Page>" : "<Group>";
  xml += R"(<Parameter Name="Deep"/>)";
  for (int i = kDepth - 1; i >= 0; --i) xml += i % 2 ? "</Page>" : "</Group>";
  // A parameter after all the closing tags shows that reading goes on at the root once the deep
  // branch ends.
  xml += R"(<Parameter Name="After"/></R>)";
  auto driver = CreateObject<VornDriver>();
  const int before = driver->SettingsCount();
#ifdef _WIN32
  // MSXML may refuse a document this deep; a refusal is an error text, never a crash.
  try {
    driver->DeclareSettingsFromXml(xml);
  } catch (const std::runtime_error& e) {
    EXPECT_STRNE(e.what(), "");
    return;
  }
#else
  driver->DeclareSettingsFromXml(xml);
#endif
  ASSERT_EQ(driver->SettingsCount(), before + 2);
  EXPECT_EQ(driver->GetSetting(before)->ID, "Deep");
  EXPECT_EQ(driver->GetSetting(before + 1)->ID, "After");
}

TEST(VornDeviceXml, ReadOnlyTextsAndBrokenDocuments) {
  auto driver = CreateObject<VornDriver>();
  // "TRUE" and "-3" both count as read-only and "0" does not, so any nonzero number counts as
  // true.
  driver->DeclareSettingsFromXml(
      R"(<R><Parameter Name="T" ReadOnly="TRUE"/><Parameter Name="N" ReadOnly="0"/>)"
      R"(<Parameter Name="M" ReadOnly="-3"/></R>)");
  EXPECT_TRUE(driver->FindSetting("T")->ReadOnly);
  EXPECT_FALSE(driver->FindSetting("N")->ReadOnly);
  EXPECT_TRUE(driver->FindSetting("M")->ReadOnly);
  try {
    // A ReadOnly value that is neither a number nor a Boolean word throws with a text that names
    // the value.
    driver->DeclareSettingsFromXml(R"(<R><Parameter Name="Y" ReadOnly="yes"/></R>)");
    ADD_FAILURE() << "accepted";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "'yes' is not a valid boolean value");
  }
  EXPECT_ANY_THROW(driver->DeclareSettingsFromXml("<R><Parameter"));
  // An empty actions document is refused by throwing, just as a truncated settings document is.
  EXPECT_ANY_THROW(driver->AddActionsFromXml(""));
}

TEST(VornDeviceXml, ARedeclaredParameterUpdatesTheExistingSetting) {
  auto driver = CreateObject<VornDriver>();
  driver->DeclareSettingsFromXml(R"(<R><Parameter Name="P" DefaultValue="1" Caption="A"/></R>)");
  const int count = driver->SettingsCount();
  driver->DeclareSettingsFromXml(
      R"(<R><Parameter Name="P" DefaultValue="2" ReadOnly="1" Description="d"/></R>)");
  // Declaring P a second time updates the existing setting instead of adding another one, so the
  // count is unchanged.
  EXPECT_EQ(driver->SettingsCount(), count);
  // Value takes the newly declared default "2", held as text.
  EXPECT_EQ(driver->FindSetting("P")->Value, Variant("2"));
  EXPECT_TRUE(driver->FindSetting("P")->ReadOnly);
}

}  // namespace
}  // namespace feliks::framework
