// The host end to end: the real driver object, the built-in emulator on a pseudo-terminal and
// the demo scenario of examples/demo.json, as `feliks --emulator run` runs them.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "feliks/emulator_link.h"
#include "feliks/scenario.h"
#include "fiscal/driver.h"
#include "host/driver_factory.h"
#include "host/equipment_manager.h"
#include "host/service_commands.h"
#include "host/variant_json.h"
#include "host_on_emulator.h"

namespace feliks::host {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

class HostOnEmulator : public HostOnEmulatorPort {
 protected:
  HostOnEmulator() : HostOnEmulatorPort(41, "Demo") {}
};

// The same day on both kinds of register the driver reaches: the emulator on a pseudo-terminal
// behind a COM number, and the virtual register inside the driver (the setting "VirtualDevice",
// as `feliks --virtual` sets it), whose tape goes to a file in the device folder.
enum class Target { kPseudoTerminal, kVirtualRegister };

class HostDay : public testing::TestWithParam<Target> {
 protected:
  void SetUp() override {
    ManagerOptions options;
    int port = 42;
    if (GetParam() == Target::kPseudoTerminal) {
      try {
        emulator_ = StartEmulator("");
      } catch (const HostError& e) {
        GTEST_SKIP() << e.what();
      }
    } else {
      devices_ = std::filesystem::temp_directory_path() /
                 ("feliks-virtual-" + std::to_string(std::random_device{}()) + "-" +
                  std::to_string(std::random_device{}()));
      std::filesystem::create_directories(devices_ / "Demo");
      options.appProperties["DevicesFolder"] = devices_.string();
    }
    session_ = std::make_unique<HostSession>(
        CreateDriverObject(), std::make_shared<HostEquipmentManager>(options, events_));
    for (const auto& record : session_->Attach("Demo")) ASSERT_TRUE(record.Succeeded());
    session_->ApplySettings({{"PortNumber", Variant(port), {}}});
    if (GetParam() == Target::kVirtualRegister) {
      // The host's event log shows that every "Enable" went to the virtual register.
      session_->ApplySettings(
          {{"VirtualDevice", Variant(true), {}}, {"EventLogEnabled", Variant(true), {}}});
    }
    if (emulator_) MapComPort(port, emulator_->DevicePath());
  }
  void TearDown() override {
    session_.reset();  // the driver goes before the emulator
    if (!devices_.empty()) std::filesystem::remove_all(devices_);
  }
  // What the register printed: the emulator's tape, or the virtual register's tape file
  // (UTF-8 with a byte-order mark, CR LF) read back as plain lines.
  std::string Tape() {
    if (emulator_) return emulator_->PaperTape();
    std::string text = ReadFile((devices_ / "Demo" / "VirtualKKM_Tape.txt").string());
    EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF") << "the tape file starts with the UTF-8 mark";
    if (text.size() >= 3) text.erase(0, 3);
    std::erase(text, '\r');
    return text;
  }

  std::ostringstream events_;
  std::filesystem::path devices_;
  std::unique_ptr<EmbeddedEmulator> emulator_;
  std::unique_ptr<HostSession> session_;
};

TEST_P(HostDay, DemoScenarioAndTheZReportPrintTheWholeDay) {
  Scenario scenario = ParseScenario(ReadFile(FELIKS_DEMO_SCENARIO));
  // The demo leaves the shift open; a whole day ends with its Z report.
  scenario.steps.push_back({"", "Enable", {}, true});
  scenario.steps.push_back({"", "PrintZReport", {}, true});
  scenario.steps.push_back({"", "Disable", {}, true});
  std::ostringstream out;
  ASSERT_TRUE(RunSteps(*session_, scenario.steps, out, {PrintMode::OutData, -1}, false))
      << out.str();

  const std::string tape = Tape();
  // The fiscal sale: two payments, the change, and the documents in order.
  for (const char* line :
       {"ИТОГ            =1094.03", "ПЛАТЕЖНОЙ КАРТОЙ =300.00", "НАЛИЧНЫМИ       =1000.00",
        "СДАЧА            =205.97", "ИТОГО............1094.03", "ВНЕСЕНИЯ        =5000.00",
        "Сумма:      1094.03 руб.", "ЧЕКОВ ПРОДАЖИ          1"}) {
    EXPECT_NE(tape.find(line), std::string::npos) << line << "\n" << tape;
  }
  EXPECT_LT(tape.find("ПРОДАЖА"), tape.find("ВНЕСЕНИЕ"));
  EXPECT_LT(tape.find("ВНЕСЕНИЕ"), tape.find("X-ОТЧЕТ"));
  EXPECT_LT(tape.find("X-ОТЧЕТ"), tape.find("Z-ОТЧЕТ")) << tape;
  // Every process starts with a fresh register, and the demo is its first day.
  EXPECT_NE(out.str().find(R"({"call":"PrintReceipt","status":"S_OK","value":true,"out":[1,1,1,)"),
            std::string::npos)
      << out.str();

  if (GetParam() != Target::kVirtualRegister) {
    EXPECT_EQ(tape.find("НЕ ФИСКАЛЬНЫЙ"), std::string::npos);
    return;
  }
  // Nobody can take the virtual register's paper for a fiscal one: every document carries the
  // mark under its title, and the serial number is one no register has.
  std::size_t documents = 0;
  std::size_t marks = 0;
  for (std::size_t at = tape.find("ЗН ККМ "); at != std::string::npos;
       at = tape.find("ЗН ККМ ", at + 1)) {
    ++documents;
    const std::string_view serial = "ЗН ККМ 00000000";
    EXPECT_EQ(tape.compare(at, serial.size(), serial), 0) << tape.substr(at, 40);
  }
  for (std::size_t at = tape.find("НЕ ФИСКАЛЬНЫЙ ДОКУМЕНТ"); at != std::string::npos;
       at = tape.find("НЕ ФИСКАЛЬНЫЙ ДОКУМЕНТ", at + 1))
    ++marks;
  EXPECT_GE(documents, 5u) << tape;
  EXPECT_EQ(marks, documents) << tape;
  // Every "Enable" of the day said where it went.
  std::size_t enables = 0;
  for (const ScenarioStep& step : scenario.steps) enables += step.call == "Enable" ? 1 : 0;
  std::size_t logged = 0;
  const std::string events = events_.str();
  for (std::size_t at = events.find("[WriteLog] Enable | Виртуальный ККМ"); at != std::string::npos;
       at = events.find("[WriteLog] Enable | Виртуальный ККМ", at + 1))
    ++logged;
  EXPECT_EQ(logged, enables) << events;
}

// What the host and the user see: the device information and the connection test name the
// virtual register, a real port's do not.
TEST_P(HostDay, DeviceInformationAndTheConnectionTestSayWhichRegister) {
  auto* driver = dynamic_cast<fiscal::TDriver*>(&session_->Object());
  ASSERT_NE(driver, nullptr);
  const framework::InvokeResult info =
      driver->CallMethod("GetDeviceInfo", {Variant(), Variant(), Variant(0)});
  ASSERT_EQ(info.status, framework::status::kOk);
  const std::string description = info.params[1].AsArray().At(9).ToString();
  const CommandResult result = RunService(*driver, {"test-connection", {}});
  ASSERT_TRUE(result.Ok()) << result.code;
  std::ostringstream report;
  report << result.value.dump();
  if (GetParam() == Target::kVirtualRegister) {
    EXPECT_NE(description.find("Виртуальный ККМ"), std::string::npos) << description;
    EXPECT_NE(report.str().find("Виртуальный ККМ"), std::string::npos) << report.str();
    EXPECT_NE(report.str().find("00000000"), std::string::npos) << report.str();
  } else {
    EXPECT_EQ(description.find("Виртуальный"), std::string::npos) << description;
    EXPECT_EQ(report.str().find("Виртуальный"), std::string::npos) << report.str();
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, HostDay,
                         testing::Values(Target::kPseudoTerminal, Target::kVirtualRegister),
                         [](const testing::TestParamInfo<Target>& info) {
                           return info.param == Target::kPseudoTerminal ? "PseudoTerminal"
                                                                        : "VirtualRegister";
                         });

TEST_F(HostOnEmulator, RegisterRefusalReachesTheHostWithItsText) {
  // Taking cash out of an empty drawer: the register refuses, the host sees the register's
  // code and Russian text, and a step that expects failure passes while one that does not stops
  // the run.
  const std::vector<ScenarioStep> steps{
      {"", "Enable", {}, true},
      {"", "Encash", {ParseVariantJson(R"([0, {"currency": "100.00"}])")}, false},
      {"", "Encash", {ParseVariantJson(R"([0, {"currency": "100.00"}])")}, true},
      {"", "PrintXReport", {}, true},
  };
  std::ostringstream out;
  EXPECT_FALSE(RunSteps(*session_, steps, out, {PrintMode::OutData, -1}, false));
  const std::string text = out.str();
  EXPECT_NE(text.find(R"("out":[3653,"В ККМ нет денег для выплаты"])"), std::string::npos) << text;
  EXPECT_NE(text.find("!! Encash failed unexpectedly"), std::string::npos) << text;
  EXPECT_EQ(text.find("PrintXReport"), std::string::npos) << "ran past the unexpected failure";
}

}  // namespace
}  // namespace feliks::host
