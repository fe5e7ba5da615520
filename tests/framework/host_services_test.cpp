// Calls back into the host's equipment manager.
#include "test_driver.h"

namespace feliks::framework::testing {
namespace {

// Before Init there is no manager, so each service throws LateBoundError with this text. WriteLog
// is the exception: it returns false, even with the event log on.
TEST_F(DriverTest, ServicesWithoutAnEquipmentManagerRaiseAClearError) {
  try {
    driver->GetAppProperty("Language");
    FAIL() << "no error";
  } catch (const LateBoundError& error) {
    EXPECT_STREQ(error.what(), "Менеджер оборудования недоступен");
  }
  EXPECT_THROW(driver->DataEvent("e", "d"), LateBoundError);
  EXPECT_THROW(driver->ErrorEvent("e", "d", Variant()), LateBoundError);
  EXPECT_THROW(driver->TaskState(5, "d"), LateBoundError);
  EXPECT_THROW(driver->ShowMessageDlg("m", 0, 0, 0), LateBoundError);
  EXPECT_THROW(driver->InputDataDlg("c", "", "", "", false, 0), LateBoundError);
  driver->SetEventLogEnabled(true);
  EXPECT_FALSE(driver->WriteLog("name", "text", 1));

  // Inside a public method the error reaches the host as code 1001 with its text.
  InvokeResult call = CallPublic("AskLanguage");
  // The LateBoundError is caught inside the public call and reaches the host as kUnknownError with
  // the same text.
  EXPECT_EQ(call.params[1],
            List({Variant(rc::kUnknownError), Variant("Менеджер оборудования недоступен")}));
}

// Each service passes the identifier set by Open as argument 0, followed by its own arguments.
// byRef marks the arguments the manager may write back, such as the property value or the dialog's
// answers.
TEST_F(DriverTest, ServicesCallTheManagerWithTheDeviceIdentifierFirst) {
  auto manager = InitWithManager();
  Call("Open", {Variant("Dev7"), Variant()});
  manager->properties["Language"] = "en";
  // The record is cleared here, so the calls made by Init and Open are not counted.
  manager->calls.clear();

  EXPECT_EQ(CallPublic("AskLanguage").params[1], Variant("en"));
  EXPECT_EQ(driver->GetAppProperty("Nothing"), "");
  EXPECT_TRUE(driver->DataEvent("Scan", "4600000000008", Variant(3)));
  EXPECT_TRUE(driver->ErrorEvent("E1", "описание", Variant()));
  // ShowMessageDlg reaches the manager as "MessageDlg", and the fake answers 6.
  EXPECT_EQ(driver->ShowMessageDlg("Вопрос?", 1, 2, 30), 6);
  EXPECT_EQ(driver->InputDataDlg("Заголовок", "1", "Описание", "", true, 15), "entered");

  struct Expected {
    const char* name;
    ParamArray args;
    std::vector<bool> byRef;
  } expected[] = {
      {"GetAppProperty", {Variant("Dev7"), Variant("Language"), Variant("")}, {true, true, true}},
      {"GetAppProperty", {Variant("Dev7"), Variant("Nothing"), Variant("")}, {true, true, true}},
      {"DataEvent",
       {Variant("Dev7"), Variant("Scan"), Variant("4600000000008"), Variant(3)},
       {false, false, false, true}},
      {"ErrorEvent",
       {Variant("Dev7"), Variant("E1"), Variant("описание"), Variant()},
       {false, false, false, true}},
      {"MessageDlg",
       {Variant("Dev7"), Variant("Вопрос?"), Variant(1), Variant(2), Variant(30)},
       {false, false, true, true, true}},
      {"InputDataDlg",
       {Variant("Dev7"), Variant("Заголовок"), Variant("1"), Variant("Описание"), Variant(""),
        Variant(true), Variant(15)},
       {false, false, false, false, false, false, true}},
  };
  // Exactly six calls are expected, recorded in the order they were made.
  ASSERT_EQ(manager->calls.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(manager->calls[i].name, expected[i].name);
    EXPECT_EQ(manager->calls[i].args, expected[i].args);
    EXPECT_EQ(manager->calls[i].byRef, expected[i].byRef);
  }
}

// With the event log off, TaskState makes a single manager call. With it on, a WriteLog record
// follows, and TaskState returns the manager's Boolean answer.
TEST_F(DriverTest, TaskStateForwardsAnEventLogRecordWhenTheEventLogIsOn) {
  auto manager = InitWithManager();
  manager->calls.clear();
  EXPECT_TRUE(driver->TaskState(50, "печать"));
  ASSERT_EQ(manager->calls.size(), 1u) << "event log off: no WriteLog";

  driver->SetEventLogEnabled(true);
  manager->calls.clear();
  manager->booleanAnswer = false;
  EXPECT_FALSE(driver->TaskState(75, "печать"));
  ASSERT_EQ(manager->calls.size(), 2u);
  // The percentage is argument 1 and the only by-reference argument.
  EXPECT_EQ(manager->calls[0].args[1], Variant(75));
  EXPECT_EQ(manager->calls[0].byRef, (std::vector<bool>{false, true, false}));
  const auto& log = manager->calls[1];
  EXPECT_EQ(log.name, "WriteLog");
  // No Open ran in this test, so the first argument is empty. The record names "TaskState", sums
  // up the call as key=value pairs including the result, and uses level 1.
  EXPECT_EQ(log.args,
            (ParamArray{Variant(""), Variant("TaskState"),
                        Variant("Percent=75; Description=печать; Result=False"), Variant(1)}));
  EXPECT_EQ(log.byRef, (std::vector<bool>{false, false, false, true}));
}

TEST_F(DriverTest, WriteLogAsksTheHostOnlyWhenTheEventLogIsOn) {
  auto manager = InitWithManager();
  manager->calls.clear();
  // With the event log off, WriteLog returns false without calling the host. With it on, it
  // returns true after one call.
  EXPECT_FALSE(driver->WriteLog("n", "t", 2));
  EXPECT_TRUE(manager->calls.empty());
  driver->SetEventLogEnabled(true);
  EXPECT_TRUE(driver->WriteLog("n", "t", 2));
  EXPECT_EQ(manager->calls.size(), 1u);
}

}  // namespace
}  // namespace feliks::framework::testing
