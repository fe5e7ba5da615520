// The `feliks` program as a person runs it from a shell: help, mistakes and where its files go.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "feliks/cli_options.h"

namespace feliks::host {
namespace {

namespace fs = std::filesystem;

struct ProgramRun {
  int status = -1;
  std::string output;  // stdout and stderr together
};

// Runs `command` with /bin/sh in `folder`; `program` is the feliks program to call ("feliks"
// found on PATH when PATH is set in the command).
ProgramRun Shell(const std::string& command, const fs::path& folder = fs::current_path()) {
  const std::string line = "cd '" + folder.string() + "' && " + command + " 2>&1";
  ProgramRun run;
  FILE* pipe = ::popen(line.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    run.output.append(buffer, n);
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

const std::string kFeliks = "'" FELIKS_PROGRAM "'";

class TempFolder {
 public:
  TempFolder() {
    path_ = fs::temp_directory_path() / ("feliks-program-" + std::to_string(::getpid()));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(FeliksProgram, EveryCommandHasItsHelp) {
  for (const char* command : {"call", "run", "methods", "ports", "detect", "table", "service"}) {
    SCOPED_TRACE(command);
    const ProgramRun run = Shell(kFeliks + " " + command + " --help");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Usage: feliks "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(std::string(" ") + command), std::string::npos) << run.output;
  }
  EXPECT_EQ(Shell(kFeliks + " --help").status, 0);
}

TEST(FeliksProgram, UnknownMethodSaysSoAndNamesTheClosest) {
  const ProgramRun run = Shell(kFeliks + " call PrintReciept");
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find(R"("status":"E_NOTIMPL")"), std::string::npos) << run.output;
  EXPECT_NE(
      run.output.find(R"(the driver has no method \"PrintReciept\"; the closest: PrintReceipt)"),
      std::string::npos)
      << run.output;
}

// --enable calls Enable on the call's own driver first; when Enable fails, the method is not
// called at all.
TEST(FeliksProgram, EnableFirstReachesTheRegisterInOneCall) {
  const ProgramRun enabled =
      Shell(kFeliks + " --emulator --enable --print=out call GetFPStateInfo");
  EXPECT_EQ(enabled.status, 0) << enabled.output;
  EXPECT_NE(enabled.output.find(R"({"call":"Enable","status":"S_OK","value":true)"),
            std::string::npos)
      << enabled.output;
  EXPECT_NE(enabled.output.find(R"({"call":"GetFPStateInfo","status":"S_OK","value":true)"),
            std::string::npos)
      << enabled.output;

  const ProgramRun noPort = Shell(kFeliks + " --setting PortNumber=0 --enable call GetFPStateInfo");
  EXPECT_EQ(noPort.status, 1) << noPort.output;
  EXPECT_NE(noPort.output.find(R"({"call":"Enable","status":"S_OK","value":false)"),
            std::string::npos)
      << noPort.output;
  EXPECT_EQ(noPort.output.find("GetFPStateInfo"), std::string::npos) << noPort.output;

  const ProgramRun shell = Shell(kFeliks + " --emulator --enable shell < /dev/null");
  EXPECT_EQ(shell.status, 2) << shell.output;
  EXPECT_NE(shell.output.find("--enable goes with call and run"), std::string::npos)
      << shell.output;
}

// The models the help lists are the ones --emulator takes, and no other.
TEST(FeliksProgram, EmulatorModelsOfTheHelpAreAccepted) {
  const std::string usage(UsageText());
  for (std::string_view model : kEmulatorModels) {
    SCOPED_TRACE(model);
    EXPECT_NE(usage.find(model), std::string::npos);
    const ProgramRun run = Shell(kFeliks + " --emulator=" + std::string(model) + " methods");
    EXPECT_EQ(run.status, 0) << run.output;
  }
  EXPECT_EQ(usage.find("PTK"), std::string::npos);
  const ProgramRun refused = Shell(kFeliks + " --emulator=ptk methods");
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.output.find("unknown model \"ptk\"; use rmk or 80k"), std::string::npos)
      << refused.output;
}

TEST(FeliksProgram, VersionAndTheShellsTapeAndItsLongLinesAndEscapes) {
  const ProgramRun version = Shell(kFeliks + " --version");
  EXPECT_EQ(version.status, 0) << version.output;
  EXPECT_EQ(version.output.rfind("feliks 1.", 0), 0u) << version.output;

  // --tape prints the paper tape at the end of a shell session, as after run.
  const ProgramRun shell = Shell("printf 'Enable\\nPrintText [\"ЛЕНТА\", true]\\n' | " + kFeliks +
                                 " --emulator --tape shell");
  EXPECT_EQ(shell.status, 0) << shell.output;
  EXPECT_NE(shell.output.find("== Бумажная лента (paper tape)"), std::string::npos) << shell.output;
  EXPECT_NE(shell.output.find("ЛЕНТА"), std::string::npos) << shell.output;

  // A line past the limit is skipped whole; what the user typed is echoed escaped.
  const ProgramRun bounded = Shell(
      "{ head -c 5000000 /dev/zero | tr '\\0' x; "
      "printf '\\nNo\\033[2JSuch\\a\\n'; } | " +
      kFeliks + " shell");
  EXPECT_EQ(bounded.status, 1) << bounded.output.substr(0, 300);
  EXPECT_NE(bounded.output.find("longer than 4 MiB and was skipped"), std::string::npos)
      << bounded.output.substr(0, 300);
  EXPECT_NE(bounded.output.find("No\\x1B[2JSuch\\x07"), std::string::npos)
      << bounded.output.substr(0, 300);
  EXPECT_EQ(bounded.output.find('\033'), std::string::npos);
}

// Found on PATH and started from another folder, the program still writes its debug log and
// the virtual register's tape beside itself (its real file), not into the current folder.
TEST(FeliksProgram, FilesGoBesideTheProgramWhateverItWasStartedBy) {
  TempFolder temp;
  const fs::path bin = temp.path() / "bin";
  const fs::path work = temp.path() / "work";
  fs::create_directories(bin);
  fs::create_directories(work);
  fs::copy_file(FELIKS_PROGRAM, bin / "feliks");
  fs::permissions(bin / "feliks", fs::perms::owner_all);
  std::ofstream(temp.path() / "day.json")
      << R"([{"call": "Enable"}, {"call": "PrintText", "in": ["x"]}, {"call": "Disable"}])";
  const ProgramRun run = Shell("PATH='" + bin.string() +
                                   "':/usr/bin:/bin feliks --setting DebugLogEnabled=true "
                                   "--virtual run ../day.json",
                               work);
  ASSERT_EQ(run.status, 0) << run.output;
  bool logBeside = false;
  for (const auto& entry : fs::directory_iterator(bin))
    logBeside |= entry.path().filename().string().rfind("Debug_", 0) == 0;
  EXPECT_TRUE(logBeside);
  EXPECT_TRUE(fs::exists(bin / "VirtualKKM_Tape.txt"));
  EXPECT_TRUE(fs::is_empty(work));
}

}  // namespace
}  // namespace feliks::host
