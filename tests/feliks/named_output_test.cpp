// Every public method of the driver against the built-in emulator, its OutData read by the names
// of its description: no position may be left unnamed, and each example InData the reference
// offers must work. Then `feliks shell`: one driver across typed lines.
#include "feliks/named_output.h"

#include <gtest/gtest.h>

#include <sstream>

#include "feliks/emulator_link.h"
#include "feliks/shell_command.h"
#include "host/driver_factory.h"
#include "host/equipment_manager.h"
#include "host/variant_json.h"
#include "host_on_emulator.h"

namespace feliks::host {
namespace {

class NamedOnEmulator : public HostOnEmulatorPort {
 protected:
  NamedOnEmulator() : HostOnEmulatorPort(43, "Named") {}

  // Calls `method` with its example InData (Empty when it has none) and names its OutData.
  nlohmann::ordered_json CallNamed(const framework::TMethodStruct& method, bool& succeeded) {
    Variant in;
    if (method.Doc != nullptr && *method.Doc->example != '\0') {
      in = ParseVariantJson(method.Doc->example);
    }
    const CallRecord record = session_->Call(method.Name, {in});
    succeeded = record.Succeeded();
    return NamedOutData(method, record.args.at(1), succeeded);
  }
};

TEST_F(NamedOnEmulator, EveryPositionOfEveryMethodHasAName) {
  const framework::TMethodArray& methods = session_->Object().Methods();
  const auto find = [&](std::string_view name) -> const framework::TMethodStruct& {
    for (const auto& m : methods)
      if (m.Name == name) return m;
    throw std::runtime_error("no method " + std::string(name));
  };
  bool ok = false;
  CallNamed(find("Enable"), ok);
  ASSERT_TRUE(ok);
  int examples = 0;
  for (const framework::TMethodStruct& method : methods) {
    if (!method.IsPublic || method.Name == "Enable" || method.Name == "Disable") continue;
    ASSERT_NE(method.Doc, nullptr) << method.Name << " has no description";
    const nlohmann::ordered_json named = CallNamed(method, ok);
    SCOPED_TRACE(method.Name + " answered " + named.dump());
    EXPECT_FALSE(HasUnnamedPosition(named));
    if (*method.Doc->example != '\0') {
      ++examples;
      EXPECT_TRUE(ok) << "the reference's example must work";
    }
    if (ok && !method.Doc->out.empty()) {
      ASSERT_TRUE(named.is_object());
      EXPECT_EQ(named.size(), method.Doc->out.size());
    }
    if (!ok) {
      EXPECT_TRUE(named.contains("ResultCode"));
      EXPECT_TRUE(named.contains("ResultDescription"));
    }
  }
  EXPECT_GE(examples, 4);
  // The state flags by name, after the day the examples made.
  const nlohmann::ordered_json state = CallNamed(find("GetFPStateInfo"), ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(state.at("DayState"), 1);  // "PrintZReport" closed the shift "OpenDay" opened
  EXPECT_TRUE(state.at("SerialNumber").is_string());
  const nlohmann::ordered_json last = CallNamed(find("GetLastDocInfo"), ok);
  ASSERT_TRUE(ok);
  EXPECT_GE(last.at("RecNum").get<int>(), 1);
  CallNamed(find("Disable"), ok);
  EXPECT_TRUE(ok);
}

TEST_F(NamedOnEmulator, ShellKeepsOneDriverAcrossLines) {
  std::istringstream in(
      "# a comment\n"
      "Enable\n"
      "\n"
      "OpenDay [\"1\", \"Иванова А. П.\"]\n"
      "GetFPStateInfo\n"
      "PrintText [\"unclosed\"\n"
      "quit\n"
      "GetFPStateInfo\n");
  std::ostringstream out;
  std::ostringstream prompts;
  PrintOptions options;
  options.mode = PrintMode::Named;
  options.methods = &session_->Object().Methods();
  EXPECT_FALSE(RunShell(*session_, in, out, prompts, options, {}));  // the bad JSON line
  std::istringstream lines(out.str());
  std::vector<nlohmann::json> records;
  for (std::string line; std::getline(lines, line);) records.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(records.size(), 3u) << out.str();  // nothing after quit
  EXPECT_EQ(records[1]["out"]["DayNum"], 1);
  EXPECT_EQ(records[2]["value"], true) << "the driver stayed enabled";
  EXPECT_EQ(records[2]["out"]["DayState"], 0);
  EXPECT_NE(prompts.str().find("PrintText"), std::string::npos) << prompts.str();
}

TEST(ShellLine, SplitsTheMethodFromItsJson) {
  HostSession session(CreateDriverObject(),
                      std::make_shared<HostEquipmentManager>(ManagerOptions{}, std::cerr));
  const ShellLine publicCall = ParseShellLine(session, "  PrintText  [\"a b\", true] ");
  EXPECT_EQ(publicCall.method, "PrintText");
  ASSERT_EQ(publicCall.args.size(), 1u);
  EXPECT_EQ(publicCall.args[0].AsArray().Bound(0).count, 2);
  const ShellLine privateCall = ParseShellLine(session, "Open [\"Dev1\", \"\"]");
  EXPECT_EQ(privateCall.args.size(), 2u);
  EXPECT_TRUE(ParseShellLine(session, "GetFPStateInfo").args.empty());
  EXPECT_THROW(ParseShellLine(session, "Open 5"), HostError);
}

}  // namespace
}  // namespace feliks::host
