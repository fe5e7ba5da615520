// The device object's lifecycle as the host drives it by name.
#include "framework/base_device.h"

#include "framework/path_util.h"
#include "test_driver.h"

namespace feliks::framework::testing {
namespace {

// The fixture builds the driver before the body runs, so the journal already holds the four
// construction hooks in call order. The framework registers its ten methods before the driver's
// own, which gives them identifiers 0 to 9, so the test driver's first method, "Fail", lands at
// 10.
TEST_F(DriverTest, ConstructionRunsTheHooksInOrderWithTheBaseTablesFirst) {
  EXPECT_EQ(journal->events, (std::vector<std::string>{"OnSetDeviceInfo", "RegisterMethods",
                                                       "DeclareSettings", "AfterInitialize"}));
  // Each name's position in this array is the identifier FindMethod must return for it, so
  // reordering the array breaks the loop below.
  const char* base[] = {"Init",   "Open",    "Close",       "ShowSettingsDlg", "GetDeviceInfo",
                        "Enable", "Disable", "GetSettings", "SetSettings",     "CheckHealth"};
  for (std::int32_t id = 0; id < 10; ++id) {
    EXPECT_EQ(driver->FindMethod(base[id]), id) << base[id];
  }
  EXPECT_EQ(driver->FindMethod("Fail"), 10);
  // Base settings are also declared first, so indices 0 and 3 belong to the framework and not to
  // the driver.
  EXPECT_EQ(driver->GetSetting(0)->ID, "DefaultTimeOut");
  EXPECT_EQ(driver->GetSetting(3)->ID, "OperatorPassword");
  // Port settings appear only when a driver asks for them through DeclarePortSettings, as the
  // serial test further down does.
  EXPECT_EQ(driver->FindSetting("PortNumber"), nullptr) << "port settings are opt-in";
  EXPECT_EQ(driver->DeviceState(), dsCreated);
  EXPECT_FALSE(driver->DebugLogEnabled());
}

// Two objects created one after the other must still get different identifiers.
TEST(DeviceObject, EachObjectHasItsOwnInstanceIdentifier) {
  auto a = CreateObject<TestDriver>();
  auto b = CreateObject<TestDriver>();
  for (const auto* id : {&a->InstanceID(), &b->InstanceID()}) {
    // 38 characters is a braced GUID: 32 hex digits, four hyphens and two braces. Index 9 is the
    // first hyphen, right after '{' and eight digits.
    ASSERT_EQ(id->size(), 38u);
    EXPECT_EQ(id->front(), '{');
    EXPECT_EQ(id->back(), '}');
    EXPECT_EQ((*id)[9], '-');
    // The search starts after '{' and must first stop on the closing brace at 37, so a lower-case
    // digit or any other character fails the check.
    EXPECT_EQ(id->find_first_not_of("0123456789ABCDEF-", 1), 37u) << *id;
  }
  EXPECT_NE(a->InstanceID(), b->InstanceID());
}

// Destroying an enabled object runs OnDisable and then BeforeDestroy, and these must be the last
// two journal entries.
TEST(DeviceObject, FreeingTheObjectDisablesIt) {
  // The journal is shared so that it outlives the driver, which is destroyed when the inner block
  // closes.
  auto journal = std::make_shared<DriverJournal>();
  {
    auto driver = CreateObject<TestDriver>(journal);
    driver->Enable();
  }
  const auto& events = journal->events;
  // This guard keeps the index arithmetic below from underflowing if fewer than two events were
  // logged.
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[events.size() - 2], "OnDisable");
  EXPECT_EQ(events.back(), "BeforeDestroy");
}

TEST_F(DriverTest, GetDeviceInfoOfAFreshDevice) {
  // GetDeviceInfo reports success and writes its 15-element table into output argument 1.
  InvokeResult call = CallPublic("GetDeviceInfo");
  EXPECT_EQ(call.result, Variant(true));
  const VariantArray& info = call.params[1].AsArray();
  ASSERT_EQ(info.Size(), 15u);
  // The table is zero-based, so the field numbers below are plain offsets.
  EXPECT_EQ(info.Lower(), 0);
  // A device whose type was never set reads "Unknown" at field 0. Fields 7 and 8 hold the fresh
  // defaults 1 and false.
  EXPECT_EQ(info.At(0), Variant("Unknown"));
  EXPECT_EQ(info.At(7), Variant(1));
  EXPECT_EQ(info.At(8), Variant(false));
  const TDeviceInfoStruct& d = driver->DeviceInfo();
  // The version and developer name are copied from the driver's own info struct, so they are
  // compared against it rather than against fixed values.
  EXPECT_EQ(info.At(3), Variant(d.MajorVersion));
  EXPECT_EQ(info.At(10), Variant(d.DeveloperName));
  // No made-up contacts: e-mail, web, phones and address are all empty.
  for (std::int32_t field = 11; field <= 14; ++field) EXPECT_EQ(info.At(field), Variant(""));
}

TEST_F(DriverTest, ShowSettingsDlg) {
  // With no settings dialog declared, the call fails with the not-supported code and its fixed
  // text, and the text is compared byte for byte.
  InvokeResult none = CallPublic("ShowSettingsDlg");
  EXPECT_EQ(none.result, Variant(false));
  EXPECT_EQ(none.params[1], List({Variant(rc::kCommandNotSupported),
                                  Variant("Команда не поддерживаеся устройством")}));

  // Setting IsSettingsDlgExist opens the dialog path. The test driver's settingsWindowResult then
  // decides whether the call succeeds.
  driver->MutableDeviceInfo().IsSettingsDlgExist = true;
  EXPECT_EQ(CallPublic("ShowSettingsDlg").result, Variant(true));
  driver->settingsWindowResult = false;
  InvokeResult cancelled = CallPublic("ShowSettingsDlg");
  // A dialog that returns false is reported as cancelled by the user, inside the error array.
  EXPECT_EQ(cancelled.params[1].AsArray().At(0), Variant(rc::kCancelledByUser));
  EXPECT_EQ(journal->Count("SettingsChanged"), 2);
}

// Three inputs are refused: no arguments, a text first argument, and a null object pointer. None
// of them stores a manager or moves the state off dsCreated.
TEST_F(DriverTest, InitNeedsAnEquipmentManagerObject) {
  const std::shared_ptr<LateBoundObject> none;
  const ParamArray refused[] = {{}, {Variant("text"), Variant()}, {Variant(none), Variant()}};
  for (const auto& params : refused) {
    InvokeResult call = Call("Init", params);
    EXPECT_EQ(call.result, Variant(false));
    // With no arguments there is no output slot for the error text, so the text is checked only
    // when a second argument exists.
    if (params.size() > 1) {
      EXPECT_EQ(call.params[1], Variant("Ошибка входных параметров команды"));
    }
    EXPECT_TRUE(driver->EqManager().IsEmpty());
    EXPECT_EQ(driver->DeviceState(), dsCreated);
  }

  auto manager = std::make_shared<FakeEquipmentManager>();
  // The fake manager answers property requests from this map. ModelsFolder feeds ModelFolder, and
  // Language is copied into the driver by Init.
  manager->properties = {{"ModelsFolder", "models"}, {"Language", "ru"}};
  InvokeResult call = Call("Init", {Variant(std::shared_ptr<LateBoundObject>(manager)), Variant()});
  EXPECT_EQ(call.result, Variant(true));
  EXPECT_EQ(call.params[1], Variant("Нет ошибок"));
  EXPECT_EQ(driver->DeviceState(), dsInited);
  EXPECT_EQ(driver->Language, "ru");
  driver->MutableDeviceInfo().ModelID = "rmk";
  // ModelFolder joins the models folder and the model identifier, each followed by the platform
  // delimiter. With '/' as the delimiter this gives "models/rmk/".
  EXPECT_EQ(driver->ModelFolder(), std::string("models") + kPathDelimiter + "rmk" + kPathDelimiter);
}

TEST_F(DriverTest, InitHookFailurePassesItsDescriptionThrough) {
  // When the driver's Init hook returns a failure code, its own description reaches the host
  // unchanged, no framework text replaces it, and the state stays dsCreated.
  driver->initCode = rc::kLibraryNotFound;
  driver->initDescription = "нет библиотеки";
  auto manager = std::make_shared<FakeEquipmentManager>();
  InvokeResult call = Call("Init", {Variant(std::shared_ptr<LateBoundObject>(manager)), Variant()});
  EXPECT_EQ(call.result, Variant(false));
  EXPECT_EQ(call.params[1], Variant("нет библиотеки"));
  EXPECT_EQ(driver->DeviceState(), dsCreated);
}

// A folder is built only from a non-empty devices folder plus a non-empty identifier that stays
// inside it. Every other string identifier still opens, just with no folder. A non-string
// identifier is refused.
TEST_F(DriverTest, OpenComputesTheDeviceFolder) {
  struct Case {
    const char* devicesFolder;
    Variant deviceId;
    bool result;
    std::string deviceFolder;
  } cases[] = {
      {"C:\\Data", Variant("Dev1"), true,
       IncludeTrailingPathDelimiter("C:\\Data") + "Dev1" + kPathDelimiter},
      {"", Variant("Dev1"), true, ""},
      {"base", Variant(""), true, ""},
      // Identifiers that would leave the devices folder make no folder.
      {"base", Variant(".."), true, ""},
      {"base", Variant("..\\..\\Windows"), true, ""},
      {"base", Variant("../etc"), true, ""},
      {"base", Variant("C:evil"), true, ""},
      {"base", Variant(5), false, ""},
  };
  // InitWithManager returns the fake manager, so DevicesFolder can be changed between cases on the
  // same initialised driver.
  auto manager = InitWithManager();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.deviceId.ToString());
    manager->properties["DevicesFolder"] = c.devicesFolder;
    // The folder is cleared each round so that a folder left by an earlier case cannot make a
    // later expectation pass.
    driver->DeviceFolder.clear();
    InvokeResult call = Call("Open", {c.deviceId, Variant()});
    EXPECT_EQ(call.result, Variant(c.result));
    EXPECT_EQ(driver->DeviceFolder, c.deviceFolder);
    if (c.result) {
      // On success the identifier is stored even when no folder was made, as with "..".
      EXPECT_EQ(driver->DeviceID(), c.deviceId.AsString());
    } else {
      EXPECT_EQ(call.params[1], Variant("Ошибка входных параметров команды"));
      // A refused identifier is not stored at all.
      EXPECT_EQ(driver->DeviceID(), "");
    }
  }
}

TEST_F(DriverTest, OpenBeforeInitRaisesForTheMissingEquipmentManager) {
  // The device folder needs the host's "DevicesFolder": without an equipment manager "Open"
  // raises, and the host sees an automation exception with the framework's text.
  for (const char* id : {"Dev1", ""}) {
    SCOPED_TRACE(id);
    InvokeResult call = Call("Open", {Variant(id), Variant()});
    EXPECT_EQ(call.status, status::kDispException);
    // ASSERT stops the case here, so the lines below never dereference an empty exception.
    ASSERT_TRUE(call.exception.has_value());
    EXPECT_EQ(call.exception->code, 1001);
    EXPECT_EQ(call.exception->description, "Менеджер оборудования недоступен");
    EXPECT_EQ(driver->DeviceFolder, "");
  }
  // After "Close" the manager is gone again.
  InitWithManager();
  // Once Init has stored a manager, the same Open succeeds.
  EXPECT_EQ(Call("Open", {Variant("Dev1"), Variant()}).result, Variant(true));
  Call("Close", {});
  // Close drops the manager, so Open raises again until another Init supplies one.
  EXPECT_EQ(Call("Open", {Variant("Dev1"), Variant()}).status, status::kDispException);
}

TEST_F(DriverTest, OpenCutsTheIdentifierTo255Characters) {
  InitWithManager();
  // A 300-character identifier is stored as only its first 255 characters.
  Call("Open", {Variant(std::string(300, 'x')), Variant()});
  EXPECT_EQ(driver->DeviceID().size(), 255u);
}

// Close clears the identifier and the manager but does not disable the device, which is why the
// state stays dsEnabled.
TEST_F(DriverTest, CloseDropsIdentifierAndManagerButNotTheState) {
  InitWithManager();
  Call("Open", {Variant("Dev1"), Variant()});
  CallPublic("Enable");
  InvokeResult call = Call("Close", {});
  EXPECT_EQ(call.result, Variant(true));
  EXPECT_EQ(driver->DeviceState(), dsEnabled);
  EXPECT_EQ(driver->DeviceID(), "");
  EXPECT_TRUE(driver->EqManager().IsEmpty());
}

TEST_F(DriverTest, EnableAndDisable) {
  // A failure code from OnEnable leaves the state at dsCreated, and the host gets the framework's
  // text for that code.
  driver->enableCode = rc::kPortBusy;
  InvokeResult failed = CallPublic("Enable");
  EXPECT_EQ(failed.params[1],
            List({Variant(rc::kPortBusy), Variant("Порт занят другим приложением")}));
  EXPECT_EQ(driver->DeviceState(), dsCreated);

  driver->enableCode = rc::kNoAnswer;  // the driver's own text for the code
  EXPECT_EQ(CallPublic("Enable").params[1].AsArray().At(1), Variant("Касса не отвечает"));

  driver->enableCode = 0;
  EXPECT_EQ(CallPublic("Enable").result, Variant(true));
  EXPECT_TRUE(driver->Enabled());
  // Enable on a device that is already enabled still calls OnEnable. By this point OnEnable has
  // run four times: twice failing and twice succeeding.
  EXPECT_EQ(CallPublic("Enable").result, Variant(true));  // runs OnEnable again
  EXPECT_EQ(journal->Count("OnEnable"), 4);

  // SetEnabled checks the current state first, so asking for the state the device already has adds
  // no OnEnable call.
  driver->SetEnabled(true);  // already enabled: nothing
  EXPECT_EQ(journal->Count("OnEnable"), 4);

  driver->disableCode = rc::kPortWriteError;
  // A failing OnDisable makes Disable return false and keeps the device at dsEnabled.
  EXPECT_EQ(CallPublic("Disable").result, Variant(false));
  EXPECT_EQ(driver->DeviceState(), dsEnabled);
  driver->disableCode = 0;
  driver->SetEnabled(false);
  // A successful disable falls back to dsInited, not dsCreated, even though this fixture never ran
  // Init.
  EXPECT_EQ(driver->DeviceState(), dsInited);
}

TEST_F(DriverTest, CheckHealthLeavesTheDeviceAsItFoundIt) {
  // On an enabled device CheckHealth reports success, and the device is neither disabled nor
  // re-enabled around the check.
  driver->Enable();
  InvokeResult enabled = CallPublic("CheckHealth");
  EXPECT_EQ(enabled.result, Variant(true));
  EXPECT_TRUE(driver->Enabled());
  EXPECT_EQ(journal->Count("OnDisable"), 0);

  driver->Disable();
  driver->enableCode = rc::kNoAnswer;
  // On a disabled device CheckHealth enables, checks and disables again. This description is
  // replaced by the driver's text for the code, as the expectation below shows.
  driver->enableDescription = "будет заменено";
  InvokeResult failed = CallPublic("CheckHealth");
  EXPECT_EQ(failed.params[1], List({Variant(rc::kNoAnswer), Variant("Касса не отвечает")}));
  // Two OnDisable entries: the explicit Disable above and the one CheckHealth runs after its
  // failed enable.
  EXPECT_EQ(journal->Count("OnDisable"), 2);
  EXPECT_FALSE(driver->Enabled());

  driver->enableCode = 0;
  driver->enableDescription.clear();
  // A successful check on a disabled device also puts it back to disabled, which raises the
  // OnDisable count to three.
  EXPECT_EQ(CallPublic("CheckHealth").result, Variant(true));
  EXPECT_FALSE(driver->Enabled());
  EXPECT_EQ(journal->Count("OnDisable"), 3);
}

TEST_F(DriverTest, StandardSerialSettingsAreDeclaredOnRequest) {
  class SerialDriver : public TestDriver {
   protected:
    // The base settings are declared first, so the port and flow settings follow them at the end
    // of the table.
    void DeclareSettings() override {
      TestDriver::DeclareSettings();
      DeclarePortSettings();
      DeclareFlowSettings();
    }
  };
  auto serial = CreateObject<SerialDriver>();
  const char* ids[] = {"PortNumber", "Baud",        "DataBits",   "StopBits",   "Parity",
                       "IsOpen",     "FlowControl", "ControlDTR", "ControlRTS", "TimeOutWrite"};
  // The ten serial settings are the last ten, in this order, however many settings the base
  // declared.
  const int first = serial->SettingsCount() - 10;
  for (int i = 0; i < 10; ++i) EXPECT_EQ(serial->GetSetting(first + i)->ID, ids[i]);
  // The serial defaults are 9600 baud, IsOpen true and FlowControl 2.
  EXPECT_EQ(serial->GetSettingValue("Baud"), Variant(9600));
  EXPECT_EQ(serial->GetSettingValue("IsOpen"), Variant(true));
  EXPECT_EQ(serial->GetSettingValue("FlowControl"), Variant(2));
  // The display name is compared exactly as declared.
  EXPECT_EQ(serial->FindSetting("FlowControl")->Name, "Управление потоком данны");
}

TEST_F(DriverTest, AdditionalActionsAndFocus) {
  driver->AddAdditionalAction("Z", "Z-отчет");
  driver->AddAdditionalAction("X", "X-отчет");
  // Actions are listed in the order they were added.
  EXPECT_EQ(driver->AddActionsCount(), 2);
  EXPECT_EQ(driver->GetAddAction(1)->Caption, "X-отчет");
  // Indices are zero-based, and an index past either end gives nullptr instead of throwing.
  EXPECT_EQ(driver->GetAddAction(2), nullptr);
  EXPECT_EQ(driver->GetAddAction(-1), nullptr);
  std::string description;
  EXPECT_EQ(driver->RunAdditionalAction("Z", description), 0);
  // The base DeviceTest reports not supported: it returns false and writes the fixed text into the
  // description.
  EXPECT_FALSE(driver->DeviceTest(description));
  EXPECT_EQ(description, "Команда не поддерживаеся устройством");
  // One stored focus is used up by one RestoreFocus.
  driver->StoreFocus();
  driver->RestoreFocus();
  driver->RestoreFocus();  // nothing left: no effect
}

// A known type name maps to its caption. Any other name comes back unchanged, and the match is
// case-sensitive.
TEST(DeviceInfoTexts, CaptionsVersionAndContacts) {
  struct Case {
    const char* typeName;
    const char* caption;
  } cases[] = {
      {"FiscalPrinter", "Фискальный регистратор"},
      {"Unknown", "Неизвестный тип"},
      {"TimePhasedServicesController", "Контроллер временных услуг"},
      {"ServiceTerminal", "Терминал услуг"},
      {"fiscalprinter", "fiscalprinter"},  // compared exactly
      {"Robot", "Robot"},
  };
  for (const auto& c : cases) EXPECT_EQ(DeviceTypeCaption(c.typeName), c.caption);

  TDeviceInfoStruct info;
  info.MajorVersion = 2;
  info.MinorVersion = 5;
  info.BuildVersion = 17;
  info.CI_email = "a@b";
  info.CI_www = "w";
  info.CI_Phones = "1";
  info.CI_address = "адрес";
  // The version text is major, minor and build joined with dots.
  EXPECT_EQ(DeviceVersionText(info), "2.5.17");
  // Each non-empty contact becomes a label, a tab and the value, ended by CRLF, in the order
  // e-mail, web, phones, address.
  EXPECT_EQ(DeviceContactText(info), "E-mail:\ta@b\r\nWeb:\tw\r\nТел:\t1\r\nАдрес:\tадрес\r\n");
  info.CI_email.clear();  // an empty contact has no line
  info.CI_Phones.clear();
  EXPECT_EQ(DeviceContactText(info), "Web:\tw\r\nАдрес:\tадрес\r\n");
  // A struct whose contacts are all empty gives an empty text.
  EXPECT_EQ(DeviceContactText(TDeviceInfoStruct{}), "");
}

}  // namespace
}  // namespace feliks::framework::testing
