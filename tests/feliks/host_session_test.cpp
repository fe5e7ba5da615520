/*
 * Tests of a host session that drives a device object through an equipment manager which answers
 * host services unattended, plus tests of the scenario reader, the command-line parser and the
 * bounded input reader. The fixture builds a manager with a Language property, fixed answers and
 * an event stream, then attaches a ProbeDevice as "Dev1" before each test. Calls go through
 * HostSession::Call, which yields a CallRecord holding status, args and detail. FormatCallRecord
 * turns that record into the printed JSON line that several tests search. Settings go through
 * ApplySettings, which the tests show checks a whole batch before it writes any entry.
 */
#include "host/host_session.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sstream>

#include "feliks/cli_options.h"
#include "feliks/scenario.h"
#include "framework/base_device.h"
#include "host/equipment_manager.h"
#include "host/variant_json.h"

namespace feliks::host {
namespace {

// A device with two methods of its own: "Echo" calls back into the host and returns what it
// heard; "Refuse" fails with the given code.
class ProbeDevice : public framework::TBaseDevice {
 protected:
  // The base is called first so that the framework's own settings stay declared; DefaultTimeOut
  // and EventLogEnabled are used below and are not declared here. ConnectPassword's default 3141
  // is the value later tests look for to tell whether a secret was printed.
  void DeclareSettings() override {
    TBaseDevice::DeclareSettings();
    AddSetting("ConnectPassword", framework::dtString, Variant("3141"), false, "Пароль связи", "");
  }
  // Base registration keeps the standard methods, such as Open, Enable, GetSettings, SetSettings
  // and ShowSettingsDlg, which the tests call or expect among the closest names.
  void RegisterMethods() override {
    TBaseDevice::RegisterMethods();
    RegisterPublicMethod("Echo", &ProbeDevice::Echo);
    RegisterPublicMethod("Refuse", &ProbeDevice::Refuse);
  }

 private:
  // Reports InData as a "Scanned" DataEvent, with empty text when InData is empty. It then asks a
  // password prompt for a PIN and returns [Language property, PIN answer, timeOut, InData]. Under
  // the fixture's manager this gives ["ru","4321",0,InData].
  int Echo(const Variant& in, Variant& out, int timeOut, std::string&) {
    DataEvent("Scanned", in.IsEmpty() ? "" : in.ToString());
    const std::string pin = InputDataDlg("PIN", "0000", "", "", true, 10);
    out = Variant(VariantArray::FromList(
        {Variant(GetAppProperty("Language")), Variant(pin), Variant(timeOut), in}));
    return 0;
  }
  // The status is InData itself, so a test picks the driver error code by its argument;
  // Refuse(1004) returns 1004.
  int Refuse(const Variant& in, Variant&, int, std::string&) { return in.ToInt(); }
};

// Each test gets a fresh manager, event stream and attached ProbeDevice, so settings written by
// one test do not reach another.
class HostSessionTest : public testing::Test {
 protected:
  // "4321" is what the manager answers to Echo's password prompt, and it reappears as the second
  // OutData item in Echo's results below.
  HostSessionTest()
      : manager_(std::make_shared<HostEquipmentManager>(
            ManagerOptions{{{"Language", "ru"}}, 1, std::string("4321")}, events_)),
        session_(framework::CreateObject<ProbeDevice>(), manager_) {
    // Attach yields one record per step it ran. Each must succeed, or the test would run on a
    // half-attached object.
    for (const auto& record : session_.Attach("Dev1")) EXPECT_TRUE(record.Succeeded());
  }

  // The declaration order matters: members are built in this order, and session_ takes manager_,
  // which writes into events_.
  std::ostringstream events_;
  std::shared_ptr<HostEquipmentManager> manager_;
  HostSession session_;
};

// The lowercase "echo" still finds Echo. Given InData alone, the session builds the host's three
// arguments [InData, OutData, TimeOut], and TimeOut arrives as 0.
TEST_F(HostSessionTest, PublicCallWithInDataOnlyGetsHostShapeAndManagerAnswers) {
  const CallRecord r = session_.Call("echo", {Variant("4600000000017")});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.Succeeded());
  ASSERT_EQ(r.args.size(), 3u);
  // args[1] is OutData, as Echo filled it from the manager's answers.
  EXPECT_EQ(VariantToJsonText(r.args[1]), R"(["ru","4321",0,"4600000000017"])");
  // Event lines take the form "[Kind] name | text".
  EXPECT_NE(events_.str().find("[DataEvent] Scanned | 4600000000017"), std::string::npos);
  // The answer to a password prompt never reaches the printed events.
  EXPECT_EQ(events_.str().find("4321"), std::string::npos) << events_.str();
}

// A driver failure and an unknown method both fail, but in different ways: Refuse keeps S_OK with
// its code in OutData, while an unknown name gets E_NOTIMPL.
TEST_F(HostSessionTest, FailuresKeepTheirStatusAndErrorOutput) {
  const CallRecord refused = session_.Call("Refuse", {Variant(1004)});
  EXPECT_FALSE(refused.Succeeded());
  // OutData of a refused call is [code, the framework's error text for it]. The call status itself
  // stays S_OK, as the printed SetSettings record further down shows.
  EXPECT_EQ(VariantToJsonText(refused.args[1]), R"([1004,"Ошибка входных параметров команды"])");

  // No such method: the status is E_NOTIMPL, and the detail suggests the nearest names.
  const CallRecord unknown = session_.Call("PrintReceipt", {});
  EXPECT_EQ(StatusName(unknown.status), "E_NOTIMPL");
  EXPECT_FALSE(unknown.Succeeded());
  EXPECT_NE(unknown.detail.find("the driver has no method \"PrintReceipt\"; the closest: "),
            std::string::npos)
      << unknown.detail;

  // A private method that answers false has failed too.
  EXPECT_FALSE(session_.Call("Open", {Variant(5), Variant()}).Succeeded());
  // Open succeeds only with the id the fixture attached, "Dev1"; the integer 5 makes it answer
  // false.
  EXPECT_TRUE(session_.Call("Open", {Variant("Dev1"), Variant()}).Succeeded());

  // Two arguments are passed as given: no TimeOut, so the dispatcher refuses the call.
  const CallRecord shortCall = session_.Call("Echo", {Variant(1), Variant()});
  // E_INVALIDARG comes from the dispatcher before the driver runs, unlike the driver error codes
  // above.
  EXPECT_EQ(StatusName(shortCall.status), "E_INVALIDARG");
}

// An unknown name says so and offers what was probably meant; the printed call carries the
// detail of a failure, and only of a failure.
TEST_F(HostSessionTest, UnknownMethodNamesTheClosestAndFailuresCarryTheirDetail) {
  // The methods of the attached object are ranked here directly, apart from any call.
  const auto& methods = session_.Object().Methods();
  EXPECT_EQ(ClosestMethodNames(methods, "Eho", 1), std::vector<std::string>{"Echo"});
  // Ranking ignores case: "ENABEL" finds "Enable".
  EXPECT_EQ(ClosestMethodNames(methods, "ENABEL", 1), std::vector<std::string>{"Enable"});
  EXPECT_EQ(ClosestMethodNames(methods, "GetSetings", 2),
            (std::vector<std::string>{"GetSettings", "SetSettings"}));
  // Without a limit, three names come back for "Setting".
  EXPECT_EQ(ClosestMethodNames(methods, "Setting"),
            (std::vector<std::string>{"ShowSettingsDlg", "GetSettings", "SetSettings"}));
  EXPECT_EQ(ClosestMethodNames(methods, "x").size(), 1u);  // nothing close: the nearest alone

  // The detail of a call to an unknown name embeds the same ranking with a limit of two.
  const CallRecord typo = session_.Call("GetSetings", {});
  EXPECT_EQ(StatusName(typo.status), "E_NOTIMPL");
  EXPECT_EQ(typo.detail,
            "the driver has no method \"GetSetings\"; the closest: GetSettings, SetSettings "
            "(feliks methods lists them all)");
  // With default print options the detail is carried into the printed record, because the call
  // failed.
  EXPECT_NE(FormatCallRecord(typo, {}).find(R"("detail":"the driver has no method)"),
            std::string::npos);

  // A non-array InData is refused by the framework's SetSettings check. The detail says what was
  // expected and the type and value that came instead.
  const CallRecord refused = session_.Call("SetSettings", {Variant(3)});
  EXPECT_EQ(refused.detail, "InData: an array holding the settings table is needed, got Integer 3");
  // These PrintOptions are {mode, indent, show secrets}; indent -1 gives the one-line form
  // compared here. Even as a failure, the record's status is S_OK; the failure shows as value
  // false plus the error pair in "out".
  EXPECT_EQ(FormatCallRecord(refused, {PrintMode::OutData, -1, false}),
            R"({"call":"SetSettings","status":"S_OK","value":false,)"
            R"("out":[1004,"Ошибка входных параметров команды"],)"
            R"("detail":"InData: an array holding the settings table is needed, got Integer 3"})");
  // With no arguments Echo still succeeds, so its detail is empty and the printed record has no
  // "detail" key.
  const CallRecord fine = session_.Call("Echo", {});
  EXPECT_EQ(fine.detail, "");
  EXPECT_EQ(FormatCallRecord(fine, {}).find("detail"), std::string::npos);
}

TEST_F(HostSessionTest, SettingsAreCheckedAndConvertedByTheirType) {
  // Each entry is {id, JSON value, text}: text comes from --setting and the value from --settings.
  // Ids ignore case, and text is converted by the setting's type, so "30" becomes Integer 30 and
  // "True" becomes Boolean true.
  session_.ApplySettings({{"defaulttimeout", std::nullopt, "30"},
                          {"EventLogEnabled", std::nullopt, "True"},
                          {"DebugLogEnabled", Variant(false), ""}});
  EXPECT_TRUE(*session_.SettingValue("DefaultTimeOut") == Variant(30));
  EXPECT_TRUE(*session_.SettingValue("EventLogEnabled") == Variant(true));
  // One Boolean reading, from text (--setting) and from JSON values (--settings) alike.
  const struct {
    SettingAssignment setting;
    bool on;
  } booleans[] = {
      {{"EventLogEnabled", std::nullopt, "0"}, false},
      {{"EventLogEnabled", std::nullopt, "1"}, true},
      {{"EventLogEnabled", Variant("false"), {}}, false},
      {{"EventLogEnabled", Variant("1"), {}}, true},
      {{"EventLogEnabled", Variant(0), {}}, false},
      {{"EventLogEnabled", Variant(true), {}}, true},
  };
  // Each case writes one setting and reads it back. The trace prints its text, which is empty for
  // the JSON cases.
  for (const auto& b : booleans) {
    session_.ApplySettings({b.setting});
    EXPECT_TRUE(*session_.SettingValue("EventLogEnabled") == Variant(b.on)) << b.setting.text;
  }

  struct Bad {
    SettingAssignment setting;
    const char* fragment;
  };
  // Each case pairs a bad entry with the fragment its HostError must contain. An unknown id lists
  // the object's settings, and "12 s" is not a number.
  const Bad bad[] = {
      {{"Nope", std::nullopt, "1"}, "no setting \"Nope\"; its settings: DefaultTimeOut"},
      {{"DefaultTimeOut", std::nullopt, "12 s"}, "expected a number"},
      {{"EventLogEnabled", std::nullopt, "yes"},
       "setting \"EventLogEnabled\": expected true or false"},
      // The JSON of --settings reads as --setting does: no text is silently off.
      {{"EventLogEnabled", Variant("yes"), {}},
       "setting \"EventLogEnabled\": expected true or false"},
      {{"EventLogEnabled", Variant(2), {}}, "setting \"EventLogEnabled\": expected true or false"},
  };
  // Every bad entry follows a good DefaultTimeOut=99 in the same batch. The check that
  // DefaultTimeOut is still 30 proves that nothing was written.
  for (const auto& b : bad) {
    SCOPED_TRACE(b.setting.id);
    try {
      // The good first entry must not be written when a later one is bad.
      session_.ApplySettings({{"DefaultTimeOut", std::nullopt, "99"}, b.setting});
      ADD_FAILURE() << "accepted";
    } catch (const HostError& e) {
      EXPECT_NE(std::string(e.what()).find(b.fragment), std::string::npos) << e.what();
    }
    // 30 remains from the first ApplySettings; 99 must never appear.
    EXPECT_TRUE(*session_.SettingValue("DefaultTimeOut") == Variant(30));
  }
}

TEST_F(HostSessionTest, ScenarioRunsOnOneObjectAndStopsAtTheFirstSurprise) {
  // A scenario is an object with "settings" and "steps". A step has "call", an optional "caption",
  // "in", and "expect" (false means failure is the expected outcome). Step 2 fails as expected;
  // step 3 fails with no expect and is the surprise.
  const Scenario scenario = ParseScenario(R"({
    "settings": {"DefaultTimeOut": 45},
    "steps": [
      {"caption": "Шаг 1", "call": "Echo", "in": {"currency": "1.5"}},
      {"call": "Refuse", "in": 3501, "expect": false},
      {"call": "Refuse", "in": 1007},
      {"call": "Echo"}
    ]})");
  ASSERT_EQ(scenario.settings.size(), 1u);
  // The scenario's settings go through the same ApplySettings as the command line.
  session_.ApplySettings(scenario.settings);
  EXPECT_TRUE(*session_.SettingValue("DefaultTimeOut") == Variant(45));

  std::ostringstream out;
  // RunSteps returns false when a step's outcome differs from its expectation. With the last
  // argument false it stops there, so step 4 never runs.
  EXPECT_FALSE(RunSteps(session_, scenario.steps, out, {PrintMode::OutData, -1}, false));
  const std::string text = out.str();
  // A caption prints as its own "== caption" line before the step.
  EXPECT_NE(text.find("== Шаг 1\n"), std::string::npos);
  EXPECT_NE(text.find(R"("out":["ru","4321",0,{"currency":"1.5"}])"), std::string::npos) << text;
  EXPECT_NE(text.find("!! Refuse failed unexpectedly"), std::string::npos);
  // This looks for step 4's record: an Echo whose InData is empty, printed as {"empty":true}. It
  // must be missing.
  EXPECT_EQ(
      text.find(R"("call":"Echo","status":"S_OK","value":true,"out":["ru","4321",0,{"empty")"),
      std::string::npos)
      << "the step after the surprise ran";

  std::ostringstream all;
  // With true, the run goes on past the surprise. Step 4 then appears with its args [InData,
  // OutData, TimeOut], yet the result is still false.
  EXPECT_FALSE(RunSteps(session_, scenario.steps, all, {}, true));
  EXPECT_NE(all.str().find(R"("args":[{"empty":true},["ru","4321",0,{"empty":true}],0])"),
            std::string::npos)
      << all.str();
}

// Masking is done by FormatCallRecord: the CallRecord holds the real value, and only its printing
// hides it.
TEST_F(HostSessionTest, PasswordSettingsAreMaskedUnlessAskedFor) {
  const CallRecord settings = session_.Call("GetSettings", {});
  const std::string masked = FormatCallRecord(settings, {PrintMode::OutData, -1, false});
  EXPECT_EQ(masked.find("3141"), std::string::npos) << masked;
  // In the password's row of the settings table, the two places that held the password print as
  // six asterisks.
  EXPECT_NE(masked.find(R"(["ConnectPassword","******","String","******")"), std::string::npos)
      << masked;
  // Setting the third PrintOptions field prints the password in clear, here in Args mode.
  EXPECT_NE(FormatCallRecord(settings, {PrintMode::Args, -1, true}).find("3141"),
            std::string::npos);
}

// "GetSettings" printed without --show-secrets, fed back as it was printed, would store the mask
// as the password: every way of setting a setting refuses the mask, naming the setting, and
// nothing is written.
TEST_F(HostSessionTest, TheMaskIsNeverStoredAsAValue) {
  // The table is printed masked and then parsed back, the way a user would copy it.
  const CallRecord printed = session_.Call("GetSettings", {});
  // OutData as printed: the settings table, masked.
  const auto json =
      ParseJsonText(FormatCallRecord(printed, {PrintMode::OutData, -1, false}), "GetSettings");
  // "out" holds OutData, and its first element is the settings table.
  const Variant maskedTable = VariantFromJson(json["out"][0]);
  // Three routes to the same setting: text, a JSON value, and the driver's own SetSettings with
  // the whole printed table.
  const struct {
    const char* name;
    std::function<void()> set;
  } cases[] = {
      {"--setting",
       [&] {
         session_.ApplySettings({{"ConnectPassword", std::nullopt, "******"}});
       }},
      {"--settings",
       [&] {
         session_.ApplySettings({{"ConnectPassword", Variant("******"), {}}});
       }},
      {"SetSettings with the printed table",
       [&] { session_.Call("SetSettings", {Variant(VariantArray::FromList({maskedTable}))}); }},
  };
  // Every route must throw a HostError that names the setting and --show-secrets. A later
  // GetSettings printed with secrets shown must still contain 3141, proving nothing was stored.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.set();
      ADD_FAILURE() << "the mask was accepted";
    } catch (const HostError& e) {
      EXPECT_NE(std::string(e.what()).find("ConnectPassword"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("--show-secrets"), std::string::npos) << e.what();
    }
    const CallRecord now = session_.Call("GetSettings", {});
    EXPECT_NE(FormatCallRecord(now, {PrintMode::OutData, -1, true}).find("3141"),
              std::string::npos);
  }
}

// Files and standard input are read up to kMaxInputFileBytes: more is refused with a message
// before it is all in memory.
TEST(CommandLine, InputLargerThanTheLimitIsRefused) {
  // ReadInput(stream, name, limit) returns the text whole when it fits. The 65 spaces exceed a
  // limit of 64 and throw.
  std::istringstream small("{\"steps\": []}");
  EXPECT_EQ(ReadInput(small, "small.json", 64), "{\"steps\": []}");
  std::istringstream big(std::string(65, ' '));
  EXPECT_THROW(ReadInput(big, "big.json", 64), HostError);
#ifndef _WIN32
  // /dev/zero never ends, so this only finishes because reading stops at the default limit; the
  // message names that limit as 16 MiB. It does not build on Windows, which has no such file.
  try {
    ReadFileOrStdin("/dev/zero");
    ADD_FAILURE() << "/dev/zero was read";
  } catch (const HostError& e) {
    EXPECT_NE(std::string(e.what()).find("16 MiB"), std::string::npos) << e.what();
  }
#endif
}

// The manager answers each host service without a person present: fixed property values, printed
// events and preset dialog answers.
TEST(EquipmentManager, AnswersEveryHostServiceUnattended) {
  std::ostringstream events;
  // The options give a DevicesFolder property, 6 as the answer MessageDlg returns, and no password
  // answer.
  HostEquipmentManager manager({{{"DevicesFolder", "/var/lib/feliks"}}, 6, std::nullopt}, events);
  struct Case {
    const char* method;
    std::vector<Variant> args;
    Variant answer;
    const char* printed;  // nullptr: nothing printed
  };
  // Method and property names both ignore case. A known property yields true and an unknown one
  // false. Event services print one line each and return true.
  const Case cases[] = {
      {"getappproperty",
       {Variant("D"), Variant("DEVICESFOLDER"), Variant("")},
       Variant(true),
       nullptr},
      {"GetAppProperty", {Variant("D"), Variant("Unknown"), Variant("")}, Variant(false), nullptr},
      {"ErrorEvent",
       {Variant("D"), Variant("Paper"), Variant("Нет бумаги"), Variant()},
       Variant(true),
       "[ErrorEvent] Paper | Нет бумаги\n"},
      {"TaskState",
       {Variant("D"), Variant(50), Variant("Печать")},
       Variant(true),
       "[TaskState] 50 | Печать\n"},
      {"WriteLog",
       {Variant("D"), Variant("Enable"), Variant("ok"), Variant(1)},
       Variant(true),
       "[WriteLog] Enable | ok | 1\n"},
      {"MessageDlg",
       {Variant("D"), Variant("Заменить бумагу?"), Variant(1), Variant(3), Variant(0)},
       Variant(6),
       "[MessageDlg] Заменить бумагу? -> 6\n"},
      {"InputDataDlg",
       {Variant("D"), Variant("Код"), Variant("12"), Variant(""), Variant(""), Variant(false),
        Variant(0)},
       Variant("12"),
       "[InputDataDlg] Код -> 12\n"},
  };
  // Each case clears the stream first, so it sees only its own printed line.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    events.str("");
    // The arguments are copied because CallMethod takes them by non-const reference and writes
    // results into them, as the property lookup below shows.
    std::vector<Variant> args = c.args;
    EXPECT_TRUE(manager.CallMethod(c.method, args) == c.answer);
    EXPECT_EQ(events.str(), c.printed ? c.printed : "");
  }
  std::vector<Variant> property{Variant("D"), Variant("DevicesFolder"), Variant("")};
  manager.CallMethod("GetAppProperty", property);
  // GetAppProperty puts the property value into its third argument.
  EXPECT_EQ(property[2].AsString(), "/var/lib/feliks");
  // A service the manager does not know throws LateBoundError rather than returning false.
  EXPECT_THROW(manager.CallMethod("Beep", property), LateBoundError);
}

// Each error must name its place as a path: a 1-based step number, keys joined by dots and array
// indexes in brackets.
TEST(Scenario, MalformedStepsNameTheirPlace) {
  struct Case {
    const char* text;
    const char* fragment;
  };
  // A bare array is read as the list of steps, while an object needs "steps". Unknown keys are
  // refused at either level.
  const Case cases[] = {
      {R"([{"call": "X", "in": [1, {"currency": "x"}]}])", "step 1.in[1].currency"},
      {R"([{"call": "X"}, {"cal": "Y"}])", "step 2.cal: unknown key"},
      {R"([{"call": "X", "in": 1, "args": [1]}])", "either \"in\" or \"args\""},
      {R"([{"in": 1}])", "arguments without \"call\""},
      {R"([{"call": "X", "expect": "no"}])", "step 1.expect"},
      {R"({"steps": [], "setting": {}})", "scenario.setting: unknown key"},
      {R"({"settings": {"A": {"byte": 300}}, "steps": []})", "scenario.settings.A.byte"},
      {R"({"call": "X"})", "scenario.call: unknown key"},
      {R"({"settings": {}})", "no \"steps\""},
      {"[{]", "scenario: parse error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      ParseScenario(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const VariantJsonError& e) {
      EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
    }
  }
}

// Options come before the command here. After the method name, every word is an argument, even
// "-5".
TEST(CommandLine, ReadsOptionsAndCommands) {
  const CliOptions o =
      ParseCommandLine({"--setting", "PortNumber=7", "--app-property=Language=ru", "--emulator=80K",
                        "--tape", "--print=out", "call", "PrintText", "[\"a\", false]", "-5"});
  EXPECT_EQ(o.command, Command::Call);
  EXPECT_EQ(o.method, "PrintText");
  EXPECT_EQ(o.args, (std::vector<std::string>{"[\"a\", false]", "-5"}));
  ASSERT_EQ(o.settings.size(), 1u);
  EXPECT_EQ(o.settings[0].id, "PortNumber");
  EXPECT_EQ(o.settings[0].text, "7");
  EXPECT_EQ(o.manager.appProperties.at("Language"), "ru");
  EXPECT_EQ(o.emulatorModel, "80K");
  EXPECT_EQ(o.print.mode, PrintMode::OutData);

  // A bare --emulator takes no value, so "run" stays the command and the model is empty.
  EXPECT_EQ(ParseCommandLine({"--emulator", "run", "demo.json"}).emulatorModel, "");
  const CliOptions table = ParseCommandLine(
      {"--emulator", "--emulator-control", "state header-lines 4", "table", "operators", "@-"});
  EXPECT_EQ(table.command, Command::Table);
  EXPECT_EQ(table.target, "operators");
  EXPECT_EQ(table.targetArgs, std::vector<std::string>{"@-"});
  EXPECT_EQ(table.emulatorControl, std::vector<std::string>{"state header-lines 4"});
  // A service's target is followed by its arguments, and a leading minus in "-2" does not make it
  // an option.
  const CliOptions service = ParseCommandLine({"service", "report-by-shifts", "1", "-2", "full"});
  EXPECT_EQ(service.command, Command::Service);
  EXPECT_EQ(service.target, "report-by-shifts");
  EXPECT_EQ(service.targetArgs, (std::vector<std::string>{"1", "-2", "full"}));
  EXPECT_EQ(ParseCommandLine({"ports"}).command, Command::Ports);

  // --help after a command asks for that command's help, also among a call's arguments.
  const struct {
    std::vector<std::string> argv;
    std::optional<Command> helpFor;
  } helps[] = {
      {{"--help"}, std::nullopt},
      {{"-h", "call"}, std::nullopt},
      {{"call", "--help"}, Command::Call},
      {{"--emulator", "call", "PrintText", "-h"}, Command::Call},
      {{"run", "--help"}, Command::Run},
      {{"detect", "--help"}, Command::Detect},
      {{"table", "operators", "--help"}, Command::Table},
      {{"service", "--help"}, Command::Service},
      {{"ports", "-h"}, Command::Ports},
      {{"methods", "--help"}, Command::Methods},
  };
  // --help before any command asks for the general usage (helpFor empty). After a command, it asks
  // for that command's own help.
  for (const auto& h : helps) {
    SCOPED_TRACE(testing::PrintToString(h.argv));
    const CliOptions help = ParseCommandLine(h.argv);
    EXPECT_EQ(help.command, Command::Help);
    EXPECT_EQ(help.helpFor, h.helpFor);
    if (h.helpFor) {
      const std::string text(CommandHelpText(*h.helpFor));
      // A command's help must differ from the general usage and start with "Usage: feliks ".
      EXPECT_NE(text, UsageText());
      EXPECT_EQ(text.rfind("Usage: feliks ", 0), 0u) << text;
    }
  }

  // Each argv must throw HostError. Among them: no command, a setting without =VALUE, a missing
  // method or target, a non-integer message answer, and extra words after a command.
  const std::vector<std::string> bad[] = {
      {},
      {"--setting", "PortNumber"},
      {"--tape", "run", "x.json"},
      {"--print=all", "methods"},
      {"--bogus", "methods"},
      {"call"},
      {"run"},
      {"frobnicate"},
      {"--message-answer", "yes", "methods"},
      {"table"},
      {"table", "operators", "[]", "extra"},
      {"service"},
      {"--emulator-control", "state paper out", "service", "x-report"},
      {"ports", "COM1"},
  };
  for (const auto& argv : bad) {
    EXPECT_THROW(ParseCommandLine(argv), HostError) << testing::PrintToString(argv);
  }
}

// The messages must match exactly.
TEST(CommandLine, ErrorsNameTheirCause) {
  const struct {
    std::vector<std::string> argv;
    const char* reason;
  } cases[] = {
      {{"--bogus", "methods"}, "unknown option --bogus (see feliks --help)"},
      {{"--bogus=1", "methods"}, "unknown option --bogus (see feliks --help)"},
      {{"-x"}, "unknown option -x (see feliks --help)"},
      {{"frobnicate"},
       "unknown command \"frobnicate\"; use call, run, shell, methods, ports, detect, table, "
       "service or reference"},
      {{"methods", "--device-id"}, "--device-id needs a value"},
      {{"--print"}, "--print needs a value"},
      {{"--settings"}, "--settings needs a value"},
      {{"--print=", "methods"}, "--print expects args, out or named, got \"\""},
      {{"--app-property", "=x", "methods"}, "--app-property expects NAME=VALUE, got \"=x\""},
      {{"--message-answer", "2x", "methods"}, "--message-answer expects an integer, got \"2x\""},
      {{"--virtual", "--emulator", "methods"},
       "--virtual and --emulator exclude each other: choose one register"},
      {{"reference", "a", "b"}, "reference takes at most a file name"},
      {{"shell", "x"}, "shell takes no arguments"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.argv));
    try {
      ParseCommandLine(c.argv);
      ADD_FAILURE() << "accepted";
    } catch (const HostError& e) {
      EXPECT_STREQ(e.what(), c.reason);
    }
  }
}

// Single-valued options keep their last value, and settings pile up in order. An app property
// given twice keeps the last value. --pretty given twice still gives indent 2.
TEST(CommandLine, RepeatedOptionsKeepTheLastOrAddUp) {
  const CliOptions o = ParseCommandLine({"--device-id",
                                         "a",
                                         "--setting",
                                         "A=1",
                                         "--print=out",
                                         "--emulator",
                                         "--setting",
                                         "B=2",
                                         "--device-id=b",
                                         "--app-property",
                                         "N=1",
                                         "--print",
                                         "args",
                                         "--app-property=N=2",
                                         "--emulator=80k",
                                         "--setting",
                                         "A=3",
                                         "--pretty",
                                         "--pretty",
                                         "methods"});
  EXPECT_EQ(o.deviceId, "b");
  ASSERT_EQ(o.settings.size(), 3u);
  EXPECT_EQ(o.settings[0].id + o.settings[1].id + o.settings[2].id, "ABA");
  EXPECT_EQ(o.settings[2].text, "3");
  EXPECT_EQ(o.print.mode, PrintMode::Args);
  EXPECT_EQ(o.print.indent, 2);
  EXPECT_EQ(o.manager.appProperties.at("N"), "2");
  EXPECT_EQ(o.emulatorModel, "80k");

  // Options also follow the command, until a call's, a table's or a service's arguments begin.
  const CliOptions after = ParseCommandLine({"methods", "--pretty", "--virtual=ignored"});
  EXPECT_EQ(after.command, Command::Methods);
  EXPECT_EQ(after.print.indent, 2);
  EXPECT_TRUE(after.virtualRegister);
  // Once a call's method is named, everything after it is an argument, so "--pretty" here is
  // passed to the driver.
  EXPECT_EQ(ParseCommandLine({"call", "X", "--pretty"}).args, std::vector<std::string>{"--pretty"});
  // A scenario file named like an option is taken whole.
  EXPECT_EQ(ParseCommandLine({"run", "--x=y"}).scenarioPath, "--x=y");
  // The word after run is always the scenario path.
  EXPECT_EQ(ParseCommandLine({"run", "-"}).scenarioPath, "-");
}

}  // namespace
}  // namespace feliks::host
