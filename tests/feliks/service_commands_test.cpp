// The host's service commands against the built-in emulator: the register's tables read and
// written as JSON through the settings windows' sequences, and the service functions.
#include <gtest/gtest.h>

#include <sstream>

#include "core/result_codes.h"
#include "feliks/emulator_link.h"
#include "fiscal/driver.h"
#include "host/driver_factory.h"
#include "host/equipment_manager.h"
#include "host/host_session.h"
#include "host/service_commands.h"
#include "host/variant_json.h"

namespace feliks::host {
namespace {

// The fixture starts an emulator, attaches a fresh driver session as device "Service", sets
// PortNumber to 43 and maps COM43 onto the emulator's device path. Every table and service command
// therefore goes through the real driver down to the emulator. When StartEmulator throws HostError
// the test is skipped rather than failed.
class ServiceCommands : public testing::Test {
 protected:
  // `model` is "" for the default register and "80k" for ServiceCommands80K; it is passed to
  // StartEmulator unchanged.
  void Start(std::string_view model) {
    try {
      emulator_ = StartEmulator(model);
    } catch (const HostError& e) {
      GTEST_SKIP() << e.what();
    }
    session_ = std::make_unique<HostSession>(
        CreateDriverObject(), std::make_shared<HostEquipmentManager>(ManagerOptions{}, events_));
    for (const auto& record : session_->Attach("Service")) ASSERT_TRUE(record.Succeeded());
    session_->ApplySettings({{"PortNumber", Variant(43), {}}});
    MapComPort(43, emulator_->DevicePath());
    // RunTable and RunService take the driver itself, not the session, so the session's object
    // must be a fiscal::TDriver; for any other type the cast gives null and the assert stops the
    // test.
    driver_ = dynamic_cast<fiscal::TDriver*>(&session_->Object());
    ASSERT_NE(driver_, nullptr);
  }
  void SetUp() override { Start(""); }
  // The session is released first, while the emulator it talks to is still running.
  void TearDown() override { session_.reset(); }

  // Runs `table NAME [JSON]`; the table, or null when the command failed (code_ and err_ say
  // why).
  nlohmann::json Table(const std::string& name, const std::string& json = {}) {
    // Without JSON the command reads the table; with JSON it writes the table and, as the tests
    // use it, answers the table as read back afterwards.
    return Took(RunTable(*driver_, {name, json}, showSecrets_), true);
  }
  // A failed service is not turned into null, so its value (with "ok": false) can still be
  // checked, as report-by-shifts is.
  nlohmann::json Service(const std::string& action, std::vector<std::string> args = {}) {
    return Took(RunService(*driver_, {action, std::move(args)}), false);
  }
  // err_ is cleared on each call, so it holds only the latest command's messages. The value is
  // dumped and parsed again to become an nlohmann::json the tests can index.
  nlohmann::json Took(const CommandResult& result, bool nullWhenFailed) {
    code_ = result.code;
    err_.str("");
    for (const std::string& m : result.messages) err_ << m << "\n";
    if (nullWhenFailed && !result.Ok()) return nullptr;
    return nlohmann::json::parse(result.value.dump());
  }

  // Receives the equipment manager's event output; the tests do not read it.
  std::ostringstream events_;
  std::ostringstream err_;
  int code_ = 0;
  // When true, the operators table answers real passwords instead of "********".
  bool showSecrets_ = false;
  std::unique_ptr<EmbeddedEmulator> emulator_;
  std::unique_ptr<HostSession> session_;
  fiscal::TDriver* driver_ = nullptr;
};

// The same fixture on the 80K model, for the options only that register has.
class ServiceCommands80K : public ServiceCommands {
 protected:
  void SetUp() override { Start("80k"); }
};

// With four header lines in the emulator, the table still answers 10 header entries. A write that
// reaches past the fourth line is not reported as an error: err_ stays empty.
TEST_F(ServiceCommands, HeaderLinesBeyondTheRegistersStopQuietly) {
  emulator_->Control("state header-lines 4");
  auto j = Table("header-footer");
  ASSERT_FALSE(j.is_null()) << err_.str();
  EXPECT_EQ(j["header"][0], "ДОБРО ПОЖАЛОВАТЬ!");
  EXPECT_EQ(j["footer"][0], "СПАСИБО ЗА ПОКУПКУ!");
  EXPECT_EQ(j["header"].size(), 10u);

  // null keeps a line, "" clears it, and "пятая" on the fifth line is dropped because the register
  // has only four.
  j = Table("header-footer",
            R"({"header": [null, "ООО Ромашка", null, null, "пятая"],
                "footer": ["", "До свидания"], "options": {"printCashierName": true}})");
  ASSERT_FALSE(j.is_null()) << err_.str();
  EXPECT_TRUE(err_.str().empty());
  EXPECT_EQ(j["header"][0], "ДОБРО ПОЖАЛОВАТЬ!") << "null keeps a line";
  EXPECT_EQ(j["header"][1], "ООО Ромашка");
  EXPECT_EQ(j["header"][4], "") << "the register has four lines";
  EXPECT_EQ(j["footer"][0], "");
  EXPECT_EQ(j["footer"][1], "До свидания");
  EXPECT_EQ(j["options"]["printCashierName"], true);
}

// The register has 30 operators; index 29 is number 30, the administrator.
TEST_F(ServiceCommands, OperatorPasswordsAreMaskedUnlessAsked) {
  auto j = Table("operators");
  ASSERT_EQ(j.size(), 30u);
  EXPECT_EQ(j[29]["name"], "АДМИНИСТРАТОР");
  EXPECT_EQ(j[29]["password"], "********");
  // A masked password given back keeps the register's.
  j = Table("operators", R"([{"number": 2, "name": "Петрова", "password": "********"},
                             {"number": 3, "password": "4321"}])");
  // Operator 2 got "********" back, so it keeps its existing password, which reads "00000002".
  // Operator 3's "4321" is stored left-padded with zeros to eight digits as "00004321".
  ASSERT_FALSE(j.is_null()) << err_.str();
  showSecrets_ = true;
  j = Table("operators");
  EXPECT_EQ(j[1]["name"], "Петрова");
  EXPECT_EQ(j[1]["password"], "00000002");
  EXPECT_EQ(j[2]["name"], "КАССИР 3");
  EXPECT_EQ(j[2]["password"], "00004321");
}

// "10,5" with a comma and the number 18 are both accepted and read back with two decimals: "10.50"
// and "18.00". Setting taxType 2 also turns on the driver's UseTaxes setting.
TEST_F(ServiceCommands, DepartmentsTakeRatesWithEitherSeparator) {
  auto j = Table("departments", R"({"departments": [{"number": 2, "name": "Молоко", "rate": "10,5"},
                                                    {"number": 3, "rate": 18}],
                                    "taxType": 2})");
  ASSERT_FALSE(j.is_null()) << err_.str();
  EXPECT_EQ(j["departments"][1]["name"], "Молоко");
  EXPECT_EQ(j["departments"][1]["rate"], "10.50");
  EXPECT_EQ(j["departments"][2]["rate"], "18.00");
  EXPECT_EQ(j["taxType"], 2);
  EXPECT_EQ(j["taxTypeName"], "Налог на каждую продажу");
  EXPECT_TRUE(driver_->GetSettingValueBool("UseTaxes"));
}

// Operator 31 lies past the 30 operators, nine password digits exceed the eight shown, and 11
// header lines exceed the 10 read. Each case must throw HostError from RunTable itself.
TEST_F(ServiceCommands, BadInputIsRefusedBeforeTheRegisterIsTouched) {
  const std::pair<const char*, const char*> bad[] = {
      {"operators", R"([{"number": 31, "name": "x"}])"},
      {"operators", R"([{"number": 1, "password": "12ab"}])"},
      {"operators", R"([{"number": 1, "password": "123456789"}])"},
      {"departments", R"({"departments": [{"number": 1, "rate": "100"}]})"},
      {"departments", R"({"departments": [{"number": 1, "rate": "1.234"}]})"},
      {"departments", R"({"taxType": 5})"},
      {"header-footer", R"({"header": ["1","2","3","4","5","6","7","8","9","10","11"]})"},
      {"options", R"({"cutPaper": true})"},
      {"options", R"({"openDrawer": 1})"},
      {"tables", "{}"},
  };
  for (const auto& [name, json] : bad) {
    SCOPED_TRACE(json);
    EXPECT_THROW(RunTable(*driver_, {name, json}), HostError);
  }
  // Nothing above enabled the driver, so none of the refusals needed the register.
  EXPECT_FALSE(driver_->Enabled());
}

// A table text the register would print otherwise than given is refused, naming the field and
// what is wrong, and the register's table keeps what it had: control characters (before the
// register is touched), characters code page 866 lacks, and texts longer than the line.
TEST_F(ServiceCommands, TableTextsTheRegisterCannotPrintAsGivenAreRefused) {
  // Snapshots compared after all the refused writes.
  const nlohmann::json before = Table("header-footer");
  const nlohmann::json departmentsBefore = Table("departments");
  // Each case gives the JSON to write, the field the message must name, and the words that must
  // describe the fault.
  const struct {
    const char* table;
    std::string json;
    const char* field;
    const char* what;
  } cases[] = {
      {"header-footer", R"({"header": [null, "a\r\nb"]})", "header[1]", "U+000D (CR)"},
      {"header-footer", R"({"footer": ["a\u0000hidden"]})", "footer[0]", "U+0000 (NUL)"},
      {"header-footer", R"({"footer": ["\u001b[1m"]})", "footer[0]", "U+001B (ESC)"},
      {"header-footer", R"({"header": ["bell\u0007"]})", "header[0]", "U+0007 (BEL)"},
      {"header-footer", R"({"header": ["tab\there"]})", "header[0]", "U+0009 (TAB)"},
      {"header-footer", R"({"header": ["Цена 5€"]})", "header[0]", "\"€\" (U+20AC)"},
      {"header-footer", R"({"header": [")" + std::string(25, 'x') + R"("]})", "header[0]",
       "25 characters"},
      {"departments", R"({"departments": [{"number": 2, "name": "a\nb"}]})", "departments[0].name",
       "U+000A (LF)"},
      {"departments", R"({"departments": [{"number": 2, "name": "Ελλάδα"}]})",
       "departments[0].name", "code page 866"},
      {"departments",
       R"({"departments": [{"number": 2, "name": ")" + std::string(25, 'x') + R"("}]})",
       "department 2 name", "25 characters"},
      {"operators", R"([{"number": 1, "name": "a\rb"}])", "operators[0].name", "U+000D (CR)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    // RunTable is called directly, not through Table, so the HostError reaches the catch; a normal
    // return counts as a failure.
    try {
      (void)RunTable(*driver_, {c.table, c.json});
      ADD_FAILURE() << "accepted";
    } catch (const HostError& e) {
      EXPECT_NE(std::string(e.what()).find(c.field), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.what), std::string::npos) << e.what();
    }
  }
  // None of the refused writes changed either table.
  EXPECT_EQ(Table("header-footer"), before);
  EXPECT_EQ(Table("departments"), departmentsBefore);
  // What fits is written as given.
  const std::string line(24, 'y');
  // A 24-character line is written and reads back unchanged, one character under the 25 refused
  // above.
  EXPECT_EQ(Table("header-footer", R"({"header": [")" + line + R"("]})")["header"][0], line);
}

// On the default model, writing autoCut fails with kCommandNotSupported and a message naming the
// 80К. Reading the options answers four entries with no autoCut among them.
TEST_F(ServiceCommands, CutterOptionsOnlyOnThe80K) {
  EXPECT_TRUE(Table("options", R"({"autoCut": true})").is_null());
  EXPECT_EQ(code_, rc::kCommandNotSupported);
  EXPECT_NE(err_.str().find("80К"), std::string::npos);
  auto j = Table("options");
  EXPECT_FALSE(j.contains("autoCut"));
  EXPECT_EQ(j.size(), 4u);
}

// On the 80K, each option written reads back as given; lineByLine false reads false.
TEST_F(ServiceCommands80K, LineByLineReadsAsTheCheckBoxShowsIt) {
  auto j = Table("options", R"({"autoCut": true, "lineByLine": false, "openDrawer": true})");
  ASSERT_FALSE(j.is_null()) << err_.str();
  EXPECT_EQ(j["autoCut"], true);
  EXPECT_EQ(j["lineByLine"], false);
  EXPECT_EQ(j["openDrawer"], true);
}

// The test-connection text starts with the register's name line. The X-report appears on the paper
// tape. Report-by-shifts 1 to 1 is refused by the register itself, because no shift has been
// closed yet.
TEST_F(ServiceCommands, ServicesReportThroughTheirWindows) {
  auto j = Service("test-connection");
  EXPECT_EQ(j["ok"], true);
  EXPECT_EQ(j["text"].get<std::string>().rfind("ФЕЛИКС РМК\r\n", 0), 0u);
  EXPECT_EQ(Service("set-clock")["ok"], true);
  EXPECT_EQ(Service("x-report")["ok"], true);
  EXPECT_NE(emulator_->PaperTape().find("X-ОТЧЕТ"), std::string::npos);
  j = Service("report-by-shifts", {"1", "1"});
  EXPECT_EQ(j["ok"], false) << "no shift closed yet";
  EXPECT_GT(code_, rc::kRegisterErrorBase) << "the register's own refusal";
  EXPECT_NE(err_.str().find("Неверная смена"), std::string::npos);
  EXPECT_EQ(Service("device-test")["ok"], true);
  EXPECT_NE(emulator_->PaperTape().find("1.0.0"), std::string::npos);
  // A month of 13 and the unknown action "reboot" throw HostError rather than answering a result.
  EXPECT_THROW(RunService(*driver_, {"report-by-dates", {"2026-13-01", "2026-01-02"}}), HostError);
  EXPECT_THROW(RunService(*driver_, {"reboot", {}}), HostError);
}

// A write the register refuses answers the register's own code and text, one it does not
// answer 1007; either way no table is answered, and the register keeps what it had.
TEST_F(ServiceCommands, AFailedWriteAnswersTheRegistersCode) {
  const nlohmann::json before = Table("departments");
  ASSERT_FALSE(before.is_null()) << err_.str();
  // Each case gives an emulator fault command and the code the write must answer. The register's
  // error 102 comes back offset by kRegisterErrorBase, and silence comes back as kNoAnswer.
  const struct {
    const char* fault;
    int code;
  } cases[] = {
      // "Команда не реализуется в данном режиме ККМ" to the table-field write.
      {"fault error 0x50 102", rc::kRegisterErrorBase + 102},
      {"fault silence on", rc::kNoAnswer},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    emulator_->Control(c.fault);
    EXPECT_TRUE(
        Table("departments", R"({"departments": [{"number": 2, "name": "ХЛЕБ"}]})").is_null());
    EXPECT_EQ(code_, c.code);
    // The messages must carry the driver's own description of that code.
    EXPECT_NE(err_.str().find(driver_->GetDriverResultDescription(c.code)), std::string::npos)
        << err_.str();
    // Both kinds of fault are cleared after every case, whichever one it set, so the read that
    // follows reaches the register.
    emulator_->Control("fault clear");
    emulator_->Control("fault silence off");
    EXPECT_EQ(Table("departments"), before);
  }
}

}  // namespace
}  // namespace feliks::host
