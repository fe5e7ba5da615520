// The host end to end: the real driver object, the built-in emulator on a pseudo-terminal and
// the demo scenario of examples/demo.json, as `feliks --emulator run` runs them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "feliks/driver_factory.h"
#include "feliks/emulator_link.h"
#include "feliks/equipment_manager.h"
#include "feliks/scenario.h"
#include "feliks/variant_json.h"

namespace feliks::host {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

class HostOnEmulator : public testing::Test {
 protected:
  void SetUp() override {
    try {
      emulator_ = StartEmulator("");
    } catch (const HostError& e) {
      GTEST_SKIP() << e.what();
    }
    session_ = std::make_unique<HostSession>(
        CreateDriverObject(), std::make_shared<HostEquipmentManager>(ManagerOptions{}, events_));
    for (const auto& record : session_->Attach("Demo")) ASSERT_TRUE(record.Succeeded());
    // A port number of its own, so tests running side by side never share a mapping.
    session_->ApplySettings({{"PortNumber", Variant(41), {}}});
    MapComPort(41, emulator_->DevicePath());
  }
  void TearDown() override { session_.reset(); }  // the driver goes before the emulator

  std::ostringstream events_;
  std::unique_ptr<EmbeddedEmulator> emulator_;
  std::unique_ptr<HostSession> session_;
};

TEST_F(HostOnEmulator, DemoScenarioPrintsTheWholeDay) {
  const Scenario scenario = ParseScenario(ReadFile(FELIKS_DEMO_SCENARIO));
  std::ostringstream out;
  ASSERT_TRUE(RunSteps(*session_, scenario.steps, out, {PrintMode::OutData, -1}, false))
      << out.str();

  const std::string tape = emulator_->PaperTape();
  // The fiscal sale: two payments, the change, and the documents in order.
  for (const char* line :
       {"ИТОГ            =1094.03", "ЭЛЕКТРОННЫМИ     =300.00", "НАЛИЧНЫМИ       =1000.00",
        "СДАЧА            =205.97", "ИТОГО............1094.03", "ВНЕСЕНИЯ        =5000.00",
        "Сумма:      1094.03 руб.", "ЧЕКОВ ПРОДАЖИ          1"}) {
    EXPECT_NE(tape.find(line), std::string::npos) << line << "\n" << tape;
  }
  EXPECT_LT(tape.find("ПРОДАЖА"), tape.find("ВНЕСЕНИЕ"));
  EXPECT_LT(tape.find("ВНЕСЕНИЕ"), tape.find("X-ОТЧЕТ"));
  EXPECT_NE(out.str().find(R"({"call":"PrintReceipt","status":"S_OK","value":true,"out":[1,1,1,)"),
            std::string::npos)
      << out.str();
}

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
