// The host crashes or is restarted after a sale answered 3011, and the new `feliks` process
// retries it: the register printed the receipt once, and the retry must not print it again.
// The two processes share only the device folder, where the first one left its record.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "emulator/emulator.h"

namespace feliks::host {
namespace {

constexpr int kPort = 44;
constexpr int kCloseReceipt = 0x4A;

// A sale of one item of 15.00 paid in cash, as "PrintReceipt"'s InData.
constexpr const char* kSale =
    R"([{"table": [["Сок", "", "", 1, {"currency": "15"}, 1.0, "", {"currency": "0"},)"
    R"( {"currency": "0"}, {"currency": "15"}]]}, {"table": [[1, {"currency": "15"}, "",)"
    R"( "Наличными"]]}, [0, true, 0, {"currency": "15"}, {"currency": "15"}, "", "", "",)"
    R"( 0, 1, 0, null, "", ""]])";

struct HostRun {
  int status = -1;
  std::string output;
};

class RestartedHost : public testing::Test {
 protected:
  void SetUp() override {
    emu::EmulatorOptions options;
    options.transcriptSink = [this](std::string_view line) { OnWire(line); };
    emu_ = std::make_unique<emu::Emulator>(std::move(options));
    std::string error;
    if (!emu_->Start(&error)) GTEST_SKIP() << "no pseudo-terminal: " << error;
    devices_ =
        std::filesystem::temp_directory_path() / ("feliks-restart-" + std::to_string(::getpid()));
    std::filesystem::remove_all(devices_);
    std::filesystem::create_directories(devices_ / "Till");
    ASSERT_EQ(emu_->Control("state shift open").ok, true);
  }
  void TearDown() override {
    if (emu_) emu_->Stop();
    std::error_code ignored;
    std::filesystem::remove_all(devices_, ignored);
  }

  // One `feliks` process: "Enable", then "PrintReceipt" with kSale, on the emulator.
  HostRun Sell() {
    const std::string scenario = (devices_ / "sale.json").string();
    {
      std::ofstream out(scenario, std::ios::binary | std::ios::trunc);
      out << R"({"steps": [{"call": "Enable"}, {"call": "PrintReceipt", "in": )" << kSale << "}]}";
    }
    const std::string command = "FELIKS_COM" + std::to_string(kPort) + "='" + emu_->SlavePath() +
                                "' '" FELIKS_HOST_PROGRAM "' --device-id Till --app-property " +
                                "DevicesFolder='" + devices_.string() +
                                "' --setting PortNumber=" + std::to_string(kPort) +
                                " --print=out run '" + scenario + "' 2>&1";
    HostRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }
  int ReceiptsPrinted() {
    return emu_->WithModel([](emu::RegisterModel& m) { return m.State().nextReceiptNumber; });
  }
  bool RecordLeft() {
    for (const auto& entry : std::filesystem::directory_iterator(devices_ / "Till")) {
      if (entry.path().filename().string().rfind("FeliksRMK_Unsettled_", 0) == 0) return true;
    }
    return false;
  }

  // The register closes the receipt and falls silent before it answers.
  std::atomic<bool> silenceOnClose_{false};
  std::unique_ptr<emu::Emulator> emu_;

 private:
  void OnWire(std::string_view line) {
    if (!silenceOnClose_ || line.rfind("> 02 ", 0) != 0 || line.size() < 14) return;
    if (std::stoi(std::string(line.substr(11, 2)), nullptr, 16) != kCloseReceipt) return;
    silenceOnClose_ = false;
    emu::LinkFaults faults = emu_->Faults();
    faults.noAnswers = 1;
    faults.silent = true;
    emu_->SetFaults(faults);
  }

  std::filesystem::path devices_;
};

TEST_F(RestartedHost, SaleRetriedByANewProcessAfter3011IsPrintedOnce) {
  const int before = ReceiptsPrinted();
  silenceOnClose_ = true;
  const HostRun first = Sell();
  EXPECT_EQ(first.status, 1) << first.output;
  EXPECT_NE(first.output.find("3011"), std::string::npos) << first.output;
  EXPECT_EQ(ReceiptsPrinted(), before + 1);  // the register did print it
  EXPECT_TRUE(RecordLeft());
  ASSERT_TRUE(emu_->Control("fault clear").ok);
  ASSERT_TRUE(emu_->Control("fault silence off").ok);

  const HostRun retry = Sell();
  EXPECT_EQ(retry.status, 0) << retry.output;
  EXPECT_EQ(ReceiptsPrinted(), before + 1) << "the retry printed the receipt again";
  EXPECT_FALSE(RecordLeft());

  // Settled: the same sale once more is the next customer's, and it is printed.
  const HostRun next = Sell();
  EXPECT_EQ(next.status, 0) << next.output;
  EXPECT_EQ(ReceiptsPrinted(), before + 2);
}

}  // namespace
}  // namespace feliks::host
