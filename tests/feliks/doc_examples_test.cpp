// Every command example of README.md, docs/*.md, tools/emulator/README.md and the help texts of
// `feliks` and `feliks-emu`, read from the texts as they stand and run against the emulator:
// `feliks` commands to their end, `feliks-emu` until it serves, the curl examples against `feliks
// serve` on an emulator. An example marked "# fails: TEXT" must fail with TEXT in its output; one
// that cannot run here is listed with its reason (docs/HACKING.md, "Examples in the documents").
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "doc_examples.h"

namespace feliks::host::docs {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const fs::path kSourceDir = FELIKS_SOURCE_DIR;
const fs::path kFeliks = FELIKS_PROGRAM;
const fs::path kEmulator = FELIKS_EMULATOR_PROGRAM;

// The longest an example may take; a hung one is stopped there and fails.
constexpr auto kExampleLimit = std::chrono::seconds(120);
// The longest a server may take to print its first line.
constexpr auto kStartLimit = std::chrono::seconds(30);

std::string ReadText(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// A process group running `bash -c script` in `folder`, its standard output and error going to
// a file, stopped (the whole group) when the object goes.
class Process {
 public:
  Process(const std::string& script, const fs::path& folder, const fs::path& input,
          const fs::path& output) {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);
      const int in = ::open(input.c_str(), O_RDONLY);
      const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (in < 0 || out < 0 || ::chdir(folder.c_str()) != 0) ::_exit(127);
      ::dup2(in, 0);
      ::dup2(out, 1);
      ::dup2(out, 2);
      ::execl("/bin/bash", "bash", "-c", script.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    if (pid_ > 0) ::setpgid(pid_, pid_);
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process() { Stop(); }

  bool Started() const { return pid_ > 0; }

  // The exit status once it has ended (128 + N for a signal), or nothing while it runs.
  std::optional<int> Poll() {
    if (status_ || pid_ <= 0) return status_;
    int raw = 0;
    if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      ::kill(-pid_, SIGKILL);  // what it left running in its group
    }
    return status_;
  }

  // Waits for the end until `deadline`; then stops the group. Nothing: it had to be stopped.
  std::optional<int> Wait(Clock::time_point deadline) {
    while (!Poll() && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!status_) Stop();
    return Poll() && !stopped_ ? status_ : std::nullopt;
  }

  void Stop() {
    if (pid_ <= 0 || status_) return;
    stopped_ = true;
    ::kill(-pid_, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (!Poll() && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!status_) {
      ::kill(-pid_, SIGKILL);
      int raw = 0;
      ::waitpid(pid_, &raw, 0);
      status_ = 128 + SIGKILL;
    }
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  bool stopped_ = false;
};

// A server started from `script`: its first output line, once printed.
struct Server {
  std::unique_ptr<Process> process;
  std::string firstLine;
  std::string output;  // all it printed until the first line (or its end)
};

Server StartServer(const std::string& script, const fs::path& folder, const std::string& name) {
  const fs::path input = folder / (name + ".in");
  const fs::path output = folder / (name + ".out");
  std::ofstream(input).close();
  std::ofstream(output).close();  // not what an earlier server of that name printed
  Server server;
  server.process = std::make_unique<Process>(script, folder, input, output);
  const auto deadline = Clock::now() + kStartLimit;
  while (Clock::now() < deadline) {
    server.output = ReadText(output);
    if (const auto end = server.output.find('\n'); end != std::string::npos) {
      server.firstLine = server.output.substr(0, end);
      break;
    }
    if (server.process->Poll()) {
      server.output = ReadText(output);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return server;
}

const char* KindName(ExampleKind kind) {
  switch (kind) {
    case ExampleKind::kFeliks:
      return "run";
    case ExampleKind::kEmulator:
      return "serve";
    case ExampleKind::kHttp:
      return "http";
    case ExampleKind::kVariable:
      return "set";
    case ExampleKind::kScenario:
    case ExampleKind::kStep:
      return "scenario";
    case ExampleKind::kNotRun:
      return "not run";
  }
  return "?";
}

// Runs the examples of one text in order, in a folder of their own that stands for the source
// tree: `examples/` is the tree's, `build/linux/tools/...` and `feliks`, `feliks-emu` on PATH
// are the programs under test, and "/tmp/" in a command is the folder's own `tmp/`.
class ExampleRunner {
 public:
  ExampleRunner() {
    std::string name = (fs::temp_directory_path() / "feliks-doc-examples-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + name);
    folder_ = name;
    fs::create_directories(folder_ / "bin");
    fs::create_directories(folder_ / "tmp");
    fs::create_directories(folder_ / "build/linux/tools/feliks");
    fs::create_directories(folder_ / "build/linux/tools/emulator");
    fs::create_symlink(kSourceDir / "examples", folder_ / "examples");
    for (const fs::path& link :
         {folder_ / "bin/feliks", folder_ / "build/linux/tools/feliks/feliks"})
      fs::create_symlink(kFeliks, link);
    for (const fs::path& link :
         {folder_ / "bin/feliks-emu", folder_ / "build/linux/tools/emulator/feliks-emu"})
      fs::create_symlink(kEmulator, link);
  }
  ExampleRunner(const ExampleRunner&) = delete;
  ExampleRunner& operator=(const ExampleRunner&) = delete;
  ~ExampleRunner() {
    service_.process.reset();  // the service goes before its register
    register_.process.reset();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  void RunAll(const std::vector<Example>& examples) {
    for (const Example& example : examples) {
      std::cout << "[" << KindName(example.kind) << "] " << example.place << ": "
                << example.command.substr(0, example.command.find('\n'))
                << (example.fails.empty() ? "" : "   (fails: " + example.fails + ")")
                << (example.reason.empty() ? "" : "   (" + example.reason + ")") << "\n";
      SCOPED_TRACE(example.place + ": " + example.command);
      const auto started = Clock::now();
      switch (example.kind) {
        case ExampleKind::kFeliks:
          Check(example, Run(example));
          break;
        case ExampleKind::kHttp:
          CheckHttp(example);
          break;
        case ExampleKind::kEmulator:
          CheckServer(example);
          break;
        case ExampleKind::kVariable:
          variables_ += example.command + "\n";
          break;
        case ExampleKind::kScenario:
        case ExampleKind::kStep:
          Check(example, RunScenario(example));
          break;
        case ExampleKind::kNotRun:
          EXPECT_FALSE(example.reason.empty());
          break;
      }
      if (example.kind != ExampleKind::kNotRun && example.kind != ExampleKind::kVariable) {
        std::cout
            << "    "
            << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count()
            << " ms\n";
      }
    }
  }

 private:
  struct Outcome {
    std::optional<int> status;  // nothing: stopped at its limit
    std::string output;
  };

  std::string Rewritten(std::string command) const {
    ReplaceAll(command, "/tmp/", (folder_ / "tmp").string() + "/");
    if (!serviceAddress_.empty()) ReplaceAll(command, "127.0.0.1:8337", serviceAddress_);
    return command;
  }

  std::string Script(const std::string& command) const {
    return "export PATH='" + (folder_ / "bin").string() +
           "':\"$PATH\" TOKEN=doc-example-token-0123456789\n"
           "curl() { command curl --max-time 60 --write-out '\\nHTTP %{http_code}\\n' \"$@\"; }\n" +
           Rewritten(variables_ + command) + "\n";
  }

  Outcome Run(const Example& example) {
    const std::string name = "example-" + std::to_string(++runs_);
    const fs::path input = folder_ / (name + ".in");
    const fs::path output = folder_ / (name + ".out");
    std::ofstream(input, std::ios::binary) << example.input;
    Process process(Script(example.command), folder_, input, output);
    if (!process.Started()) return {};
    Outcome outcome;
    outcome.status = process.Wait(Clock::now() + kExampleLimit);
    outcome.output = ReadText(output);
    return outcome;
  }

  // A scenario of the text as it stands, or its one step after "Enable", on the emulator.
  Outcome RunScenario(const Example& example) {
    const std::string file = "scenario-" + std::to_string(++runs_) + ".json";
    std::ofstream out(folder_ / file, std::ios::binary);
    if (example.kind == ExampleKind::kStep) {
      out << "[{\"call\": \"Enable\"},\n" << example.command << "]\n";
    } else {
      out << example.command;
    }
    out.close();
    Example run = example;
    run.command = "feliks --emulator run " + file;
    return Run(run);
  }

  static void Check(const Example& example, const Outcome& outcome) {
    ASSERT_TRUE(outcome.status) << "stopped after " << kExampleLimit.count() << " s:\n"
                                << outcome.output;
    if (example.fails.empty()) {
      EXPECT_EQ(*outcome.status, 0) << outcome.output;
    } else {
      // A failure the program reports (1: a call failed, 2: bad input), not a crash.
      EXPECT_TRUE(*outcome.status == 1 || *outcome.status == 2)
          << "exit status " << *outcome.status << ":\n"
          << outcome.output;
      EXPECT_TRUE(outcome.output.find(example.fails) != std::string::npos)
          << "no \"" << example.fails << "\" in:\n"
          << outcome.output;
    }
  }

  void CheckHttp(const Example& example) {
    if (!StartService()) return;
    const Outcome outcome = Run(example);
    ASSERT_TRUE(outcome.status) << outcome.output;
    EXPECT_EQ(*outcome.status, 0) << outcome.output;
    const auto at = outcome.output.rfind("\nHTTP ");
    ASSERT_NE(at, std::string::npos) << outcome.output;
    const int http = std::atoi(outcome.output.c_str() + at + 6);
    if (example.fails.empty()) {
      EXPECT_TRUE(http >= 200 && http < 300) << outcome.output;
    } else {
      EXPECT_GE(http, 400) << outcome.output;
      EXPECT_TRUE(outcome.output.find(example.fails) != std::string::npos)
          << "no \"" << example.fails << "\" in:\n"
          << outcome.output;
    }
  }

  // A `feliks-emu` example serves until it is stopped: it must come up and name its terminal.
  void CheckServer(const Example& example) {
    Server server =
        StartServer(Script(example.command), folder_, "server-" + std::to_string(++runs_));
    EXPECT_TRUE(server.firstLine.rfind("/dev/", 0) == 0) << server.output;
    EXPECT_FALSE(server.process->Poll()) << "it ended:\n" << server.output;
  }

  // The service the curl examples talk to: `feliks serve` on 127.0.0.1 (a free port) with one
  // register, "till1", on a `feliks-emu` whose clock reads the documents' day.
  bool StartService() {
    if (!serviceAddress_.empty()) return true;
    if (serviceFailed_) return false;
    serviceFailed_ = true;  // until it is up: one failure, not one for each example
    register_ = StartServer(
        "exec '" + kEmulator.string() + "' --tape none --exec 'state clock 2026-12-13 10:00:00'",
        folder_, "register");
    if (register_.firstLine.rfind("/dev/", 0) != 0) {
      ADD_FAILURE() << "the emulator did not start:\n" << register_.output;
      return false;
    }
    const fs::path config = folder_ / "serve.json";
    std::ofstream(config) << R"({"listen": "127.0.0.1", "port": 0, "journal": ")"
                          << (folder_ / "journal.db").string()
                          << R"(", "registers": [{"id": "till1", "port": 3, "path": ")"
                          << register_.firstLine << R"("}]})";
    // A service that keeps its journal only where one was made asks for --init-journal on the
    // first start; one that knows no such option is started without it.
    const std::string serve =
        "exec '" + kFeliks.string() + "' serve --config '" + config.string() + "'";
    service_ = StartServer(serve + " --init-journal", folder_, "service");
    constexpr std::string_view kListening = "listening on http://";
    if (service_.firstLine.find(kListening) == std::string::npos &&
        service_.output.find("--init-journal") != std::string::npos)
      service_ = StartServer(serve, folder_, "service");
    const auto at = service_.firstLine.find(kListening);
    if (at == std::string::npos) {
      ADD_FAILURE() << "feliks serve did not start:\n" << service_.output;
      return false;
    }
    serviceAddress_ = service_.firstLine.substr(at + kListening.size());
    if (!serviceAddress_.empty() && serviceAddress_.back() == '/') serviceAddress_.pop_back();
    serviceFailed_ = false;
    return true;
  }

  fs::path folder_;
  int runs_ = 0;
  std::string variables_;  // the shell variables set so far (`S=…`)
  Server register_;
  Server service_;
  std::string serviceAddress_;  // "127.0.0.1:PORT" once the service runs
  bool serviceFailed_ = false;
};

// ---- The reader of the examples ----------------------------------------------------------------

TEST(DocExampleReader, FindsCommandsMarkersAndInputAsTheShellReadsThem) {
  const std::string text =
      "Prose with `feliks call Enable` in it is no example.\n"
      "```sh\n"
      "build/linux/tools/feliks/feliks --emulator call Enable   # the first call\n"
      "# a comment line\n"
      "bash scripts/demo.sh\n"
      "FELIKS_COM3=/dev/ttyUSB0 feliks call Enable   # needs: a register on /dev/ttyUSB0\n"
      "```\n"
      "```\n"
      "core -> device\n"
      "```\n"
      "```\n"
      "$ feliks --emulator table header-footer \\\n"
      "    '{\"header\": [\"# not a comment\"]}'\n"
      "{\"header\": []}\n"
      "$ feliks --emulator service report-by-shifts 1 1   # fails: Неверная смена\n"
      "feliks: Неверная смена\n"
      "```\n"
      "```sh\n"
      "$ feliks --emulator shell\n"
      "feliks> Enable\n"
      "{\"call\":\"Enable\"}\n"
      "feliks> quit\n"
      "S=http://127.0.0.1:8337\n"
      "```\n"
      "```sh\n"
      "J='Content-Type: application/json'   # sent with every POST\n"
      "curl -s -X POST $S/x -d '{\n"
      "  \"key\": \"k#1\"\n"
      "}'\n"
      "feliks-emu --model 80k\n"
      "```\n"
      "```bat\n"
      ":: a remark\n"
      "regsvr32 FeliksRMK.dll   :: for every user\n"
      "```\n"
      "```json\n"
      "{\"call\": \"Enable\"}\n"
      "```\n"
      "```json\n"
      "{\"listen\": \"127.0.0.1\"}\n"
      "```\n"
      "```json\n"
      "{\"settings\": {},\n"
      " \"steps\": [{\"call\": \"Enable\"}]}\n"
      "```\n"
      "Try it: `feliks --emulator --enable call Encash '[1, {\"currency\": \"500.00\"}]'`\n";
  const std::vector<Example> examples = MarkdownExamples(text, "DOC.md");
  struct Want {
    std::string place;
    std::string command;
    ExampleKind kind;
    std::string fails;
    std::string reason;
    std::string input;
  };
  const std::vector<Want> wants = {
      {"DOC.md:3", "build/linux/tools/feliks/feliks --emulator call Enable   # the first call",
       ExampleKind::kFeliks, "", "", ""},
      {"DOC.md:5", "bash scripts/demo.sh", ExampleKind::kNotRun, "", "other program: bash", ""},
      {"DOC.md:6",
       "FELIKS_COM3=/dev/ttyUSB0 feliks call Enable   # needs: a register on /dev/ttyUSB0",
       ExampleKind::kNotRun, "", "needs: a register on /dev/ttyUSB0", ""},
      {"DOC.md:12",
       "feliks --emulator table header-footer     '{\"header\": [\"# not a comment\"]}'",
       ExampleKind::kFeliks, "", "", ""},
      {"DOC.md:15", "feliks --emulator service report-by-shifts 1 1   # fails: Неверная смена",
       ExampleKind::kFeliks, "Неверная смена", "", ""},
      {"DOC.md:19", "feliks --emulator shell", ExampleKind::kFeliks, "", "", "Enable\nquit\n"},
      // In a block with prompts the other lines ("S=…" on line 23 too) are what was printed.
      {"DOC.md:26", "J='Content-Type: application/json'   # sent with every POST",
       ExampleKind::kVariable, "", "", ""},
      {"DOC.md:27", "curl -s -X POST $S/x -d '{\n  \"key\": \"k#1\"\n}'", ExampleKind::kHttp, "",
       "", ""},
      {"DOC.md:30", "feliks-emu --model 80k", ExampleKind::kEmulator, "", "", ""},
      {"DOC.md:34", "regsvr32 FeliksRMK.dll   :: for every user", ExampleKind::kNotRun, "",
       "Windows", ""},
      {"DOC.md:37", "{\"call\": \"Enable\"}\n", ExampleKind::kStep, "", "", ""},
      // {"listen": …} on line 40 is data.
      {"DOC.md:43", "{\"settings\": {},\n \"steps\": [{\"call\": \"Enable\"}]}\n",
       ExampleKind::kScenario, "", "", ""},
      {"DOC.md:46", "feliks --emulator --enable call Encash '[1, {\"currency\": \"500.00\"}]'",
       ExampleKind::kFeliks, "", "", ""},
  };
  ASSERT_EQ(examples.size(), wants.size());
  for (std::size_t i = 0; i < wants.size(); ++i) {
    SCOPED_TRACE(wants[i].place);
    EXPECT_EQ(examples[i].place, wants[i].place);
    EXPECT_EQ(examples[i].command, wants[i].command);
    EXPECT_EQ(examples[i].kind, wants[i].kind);
    EXPECT_EQ(examples[i].fails, wants[i].fails);
    EXPECT_EQ(examples[i].reason, wants[i].reason);
    EXPECT_EQ(examples[i].input, wants[i].input);
  }

  const std::vector<Example> help = HelpExamples(
      "Usage: feliks [options] shell\n"
      "  feliks [options] call METHOD\n"
      "  $ feliks --emulator shell\n"
      "  feliks> OpenDay [\"1\", \"Кассир\"]\n",
      "feliks shell --help");
  ASSERT_EQ(help.size(), 1u);
  EXPECT_EQ(help[0].command, "feliks --emulator shell");
  EXPECT_EQ(help[0].input, "OpenDay [\"1\", \"Кассир\"]\n");
  EXPECT_EQ(help[0].place, "feliks shell --help");
}

// ---- The documents -----------------------------------------------------------------------------

std::vector<std::string> Documents() {
  std::vector<std::string> names{"README.md", "tools/emulator/README.md"};
  for (const auto& entry : fs::directory_iterator(kSourceDir / "docs")) {
    if (entry.path().extension() == ".md")
      names.push_back("docs/" + entry.path().filename().string());
  }
  std::sort(names.begin() + 2, names.end());
  return names;
}

class DocumentExamples : public testing::TestWithParam<std::string> {};

TEST_P(DocumentExamples, EveryExampleRunsAsItSays) {
  const std::string text = ReadText(kSourceDir / GetParam());
  ASSERT_FALSE(text.empty()) << GetParam();
  ExampleRunner runner;
  runner.RunAll(MarkdownExamples(text, GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Docs, DocumentExamples, testing::ValuesIn(Documents()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// The help of `feliks`, of each of its commands and of `feliks-emu`.
TEST(HelpExamples, EveryExampleOfTheHelpTextsRuns) {
  ExampleRunner runner;
  const auto helpOf = [](const std::string& program, const std::string& args) {
    std::string text;
    FILE* pipe = ::popen(("'" + program + "' " + args + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      text.append(buffer, n);
    EXPECT_EQ(::pclose(pipe), 0) << program << " " << args;
    return text;
  };
  std::vector<Example> examples;
  const auto add = [&](const std::string& program, const std::string& name,
                       const std::string& args) {
    const std::string text = helpOf(program, args);
    EXPECT_FALSE(text.empty()) << name;
    for (Example& e : HelpExamples(text, name)) examples.push_back(std::move(e));
  };
  add(kFeliks, "feliks --help", "--help");
  for (const char* command : {"call", "run", "shell", "methods", "ports", "detect", "table",
                              "service", "reference", "serve"})
    add(kFeliks, std::string("feliks ") + command + " --help", std::string(command) + " --help");
  add(kEmulator, "feliks-emu --help", "--help");
  EXPECT_FALSE(examples.empty());
  runner.RunAll(examples);
}

}  // namespace
}  // namespace feliks::host::docs
