// What a technician installing and watching the service relies on: configuration mistakes named
// at start, the default journal, the health and version routes, and the log.
#include <sys/stat.h>

#include <csignal>
#include <fstream>
#include <optional>
#include <sstream>

#include "raw_client.h"
#include "service/config.h"
#include "service/log.h"
#include "service_fixture.h"

namespace feliks::service::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Reads the whole file into a string; a file that cannot be opened gives "".
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The search restarts one character past each match, so overlapping occurrences count:
// Count("aaaa", "aa") is 3.
std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Each case is a whole config. ParseConfig must throw a ConfigError whose message starts with the
// expected text, except in the last, complete case, which must not throw.
TEST(ServiceConfigTest, MistakesAreRefusedNamingTheField) {
  // The register object is left open so that each case can add its own fields before closing it.
  const std::string reg = R"({"id": "a", "port": 3)";
  struct {
    std::string json;
    std::string message;  // what ConfigError says; empty: accepted
  } cases[] = {
      {R"({"registers": [)" + reg + R"(, "baudRate": 9600}]})",
       R"(registers[0].baudRate: unknown field (did you mean "baud"?))"},
      {R"({"registers": [)" + reg + R"(, "PortNumber": 3}]})",
       R"(registers[0].PortNumber: unknown field (did you mean "port"?))"},
      {R"({"tokn": "0123456789abcdef", "registers": [)" + reg + "}]}",
       R"(tokn: unknown field (did you mean "token"?))"},
      {R"({"Journal": "j.db", "registers": [)" + reg + "}]}",
       R"(Journal: unknown field (did you mean "journal"?))"},
      {R"({"colour": "red", "registers": [)" + reg + "}]}", "colour: unknown field"},
      {R"({"token": "fifteen-chars-x", "registers": [)" + reg + "}]}",
       "token: 16 characters or more expected"},
      {R"({"journal": "", "registers": [)" + reg + "}]}", "journal: a file name expected"},
      {R"({"token": "sixteen-chars-xx", "journal": "j.db", "registers": [)" + reg +
           R"(, "baud": 9600, "path": "/dev/ttyUSB0", "password": "0000",
              "operatorPassword": "30"}]})",
       ""},
  };
  for (const auto& c : cases) {
    std::string message;
    try {
      ParseConfig(c.json);
    } catch (const ConfigError& e) {
      message = e.what();
    }
    if (c.message.empty()) {
      EXPECT_EQ(message, "") << c.json;
    } else {
      // Only a prefix is compared, so a message may carry more text after the expected words.
      EXPECT_EQ(message.substr(0, c.message.size()), c.message) << c.json;
      // A suggestion may appear only where one is expected: "colour" is close to no known field
      // and must get none.
      if (c.message.find("did you mean") == std::string::npos) {
        EXPECT_EQ(message.find("did you mean"), std::string::npos) << message;
      }
    }
  }
}

// The journal defaults to feliks-journal.db only when the config names none. With a state
// directory it goes inside the first entry of the colon-separated list; with none it stays a bare
// file name. A journal that the config names, relative or absolute, is kept as it is.
TEST(ServiceConfigTest, TheJournalDefaultsToTheStateDirectoryWhenThereIsOne) {
  const std::string registers = R"("registers": [{"id": "a", "port": 3}])";
  struct {
    std::string json;
    std::string stateDirectory;
    std::string journal;
  } cases[] = {
      {"{" + registers + "}", "", "feliks-journal.db"},
      {"{" + registers + "}", "/var/lib/feliks", "/var/lib/feliks/feliks-journal.db"},
      {"{" + registers + "}", "/var/lib/feliks:/var/lib/other",
       "/var/lib/feliks/feliks-journal.db"},
      {R"({"journal": "/srv/till.db", )" + registers + "}", "/var/lib/feliks", "/srv/till.db"},
      {R"({"journal": "till.db", )" + registers + "}", "/var/lib/feliks", "till.db"},
  };
  for (const auto& c : cases) {
    ServiceConfig config = ParseConfig(c.json);
    ApplyDefaultJournal(config, c.stateDirectory);
    EXPECT_EQ(config.journal, c.journal) << c.json << " " << c.stateDirectory;
  }
}

// At start the journal's folder is checked. A folder that is missing, or a path that is a file, is
// refused and named in full; an existing folder starts.
TEST(ServiceStart, AJournalFolderThatIsNotThereIsNamed) {
  TempFolder folder;
  std::ofstream(folder.Path() / "a-file") << "x";
  struct {
    fs::path journal;
    std::string refusal;  // empty: it starts
  } cases[] = {
      {folder.Path() / "missing" / "journal.db",
       "journal: the folder " + (folder.Path() / "missing").string() + " does not exist"},
      {folder.Path() / "a-file" / "journal.db",
       "journal: " + (folder.Path() / "a-file").string() + " is not a folder"},
      {folder.Path() / "journal.db", ""},
  };
  for (const auto& c : cases) {
    ServiceConfig config;
    config.port = 0;
    config.journal = c.journal.string();
    // With initJournal set, the third case starts even though journal.db does not exist yet, so
    // the refusals can come only from the folder.
    config.initJournal = true;
    RegisterConfig v;
    v.id = "v";
    v.isVirtual = true;
    config.registers.push_back(v);
    RunningService service(config);
    // An empty refusal compares a zero-length prefix, which always matches. For that case the Ok
    // check that follows decides.
    EXPECT_EQ(service.Error().substr(0, c.refusal.size()), c.refusal) << c.journal;
    EXPECT_EQ(service.Ok(), c.refusal.empty()) << service.Error();
  }
}

// Plain lines read "level: text". Journald lines start with the syslog priority in angle brackets:
// <3> error, <4> warning, <6> info, <7> debug. A message below the threshold writes nothing.
TEST(LogTest, LinesCarryTheirPriorityAndStayOneLine) {
  struct {
    bool journald;
    LogLevel threshold;
    LogLevel level;
    std::string written;  // empty: left out
  } cases[] = {
      {false, LogLevel::kInfo, LogLevel::kError, "error: a\nb\tc\n"},
      {false, LogLevel::kInfo, LogLevel::kWarning, "warning: a\nb\tc\n"},
      {false, LogLevel::kInfo, LogLevel::kInfo, "info: a\nb\tc\n"},
      {false, LogLevel::kInfo, LogLevel::kDebug, ""},
      {false, LogLevel::kDebug, LogLevel::kDebug, "debug: a\nb\tc\n"},
      {false, LogLevel::kError, LogLevel::kWarning, ""},
      {true, LogLevel::kInfo, LogLevel::kError, "<3>a\nb\tc\n"},
      {true, LogLevel::kInfo, LogLevel::kWarning, "<4>a\nb\tc\n"},
      {true, LogLevel::kInfo, LogLevel::kInfo, "<6>a\nb\tc\n"},
      {true, LogLevel::kDebug, LogLevel::kDebug, "<7>a\nb\tc\n"},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    Log log(out, c.threshold, c.journald);
    log.Write(c.level, "a\nb\tc");
    std::string expected = c.written;
    // The text's own line break and tab are spaces: one event, one line.
    for (std::size_t i = 0; i + 1 < expected.size(); ++i) {
      if (expected[i] == '\n' || expected[i] == '\t') expected[i] = ' ';
    }
    EXPECT_EQ(out.str(), expected) << c.journald << " " << static_cast<int>(c.level);
  }
  // Only lower-case level names parse; an unknown name or an upper-case one gives nullopt.
  EXPECT_EQ(ParseLogLevel("warning"), LogLevel::kWarning);
  EXPECT_EQ(ParseLogLevel("debug"), LogLevel::kDebug);
  EXPECT_EQ(ParseLogLevel("verbose"), std::nullopt);
  EXPECT_EQ(ParseLogLevel("WARNING"), std::nullopt);
}

// Refusals are grouped by class, here "401" and "413". Within a window only the first of a class
// is written and the rest are counted. The first refusal written after the window names that
// count.
TEST(LogTest, ARefusedClassIsWrittenOncePerWindowWithTheCountHeldBack) {
  std::ostringstream out;
  // A fake clock that starts at the epoch and moves only when the test advances `now`.
  Log::Clock::time_point now{};
  Log log(out, LogLevel::kInfo, false, [&now] { return now; });
  // Only the first of these 1000 is written; the other 999 are held back.
  for (int i = 0; i < 1000; ++i) log.Refused("401", "refused 401");
  log.Refused("413", "refused 413");
  // One second short of the window the refusal is still held, which makes 1000 held.
  now += Log::kRefusalWindow - 1s;
  log.Refused("401", "refused 401");
  EXPECT_EQ(out.str(), "warning: refused 401\nwarning: refused 413\n");
  // A full window after the first line, the next 401 is written with the 1000 held back. The 401
  // after it starts a new count and is held.
  now += 1s;
  log.Refused("401", "refused 401");
  log.Refused("401", "refused 401");
  EXPECT_EQ(out.str(),
            "warning: refused 401\nwarning: refused 413\n"
            "warning: refused 401 (and 1000 more like it since the last such line)\n");
  // A log at "error" writes no refusals at all.
  std::ostringstream quiet;
  // Refusals are written as warnings, so a log whose threshold is error drops them.
  Log errorsOnly(quiet, LogLevel::kError, false, [&now] { return now; });
  errorsOnly.Refused("401", "refused 401");
  EXPECT_EQ(quiet.str(), "");
}

// RegisterStateChanges turns two status objects into the log lines for the change. A first state
// after "starting" reads as connected or not answering, losing the connection is a warning, paper
// running out and being loaded get a line each, and an unchanged state gets none.
TEST(LogTest, RegisterStateChangesAreOneLineEach) {
  const json ready = {{"id", "a"},
                      {"connected", true},
                      {"model", "ФЕЛИКС РМК"},
                      {"serial", "0042"},
                      {"paper", "ok"}};
  json paperOut = ready;
  paperOut["paper"] = "out";
  const json lost = {
      {"id", "a"}, {"connected", false}, {"error", {{"code", 1007}, {"text", "Нет связи"}}}};
  const json starting = {{"id", "a"}, {"state", "starting"}};
  using Lines = std::vector<std::pair<LogLevel, std::string>>;
  struct {
    const char* name;
    json before, after;
    Lines lines;
  } cases[] = {
      {"first state: connected",
       starting,
       ready,
       {{LogLevel::kInfo, "register a: connected (ФЕЛИКС РМК, serial number 0042)"}}},
      {"first state: not answering",
       starting,
       lost,
       {{LogLevel::kWarning, "register a: not answering: Нет связи (code 1007)"}}},
      {"lost", ready, lost, {{LogLevel::kWarning, "register a: lost: Нет связи (code 1007)"}}},
      {"back",
       lost,
       ready,
       {{LogLevel::kInfo, "register a: connected (ФЕЛИКС РМК, serial number 0042)"}}},
      {"back without paper",
       lost,
       paperOut,
       {{LogLevel::kInfo, "register a: connected (ФЕЛИКС РМК, serial number 0042)"},
        {LogLevel::kWarning, "register a: paper out"}}},
      {"paper out", ready, paperOut, {{LogLevel::kWarning, "register a: paper out"}}},
      {"paper loaded", paperOut, ready, {{LogLevel::kInfo, "register a: paper loaded"}}},
      {"no change", ready, ready, {}},
      {"still lost", lost, lost, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RegisterStateChanges(c.before, c.after), c.lines) << c.name;
  }
}

class Ops : public ServiceTest {
 protected:
  // The service StartService starts next logs here; it outlives the service (TearDown).
  void LogTo(LogLevel level) { log_ = &captured_.emplace(logText_, level, false); }
  // Declared before captured_, so it is destroyed after the Log that writes into it.
  std::ostringstream logText_;
  std::optional<Log> captured_;

  // Waits until register `id`'s cached state says `connected`.
  bool WaitConnected(const std::string& id, bool connected) {
    // Polls up to 300 times, 20 ms apart (about 6 s). A status without "connected" counts as not
    // there yet, because the default is the opposite of what is awaited.
    for (int i = 0; i < 300; ++i) {
      if (Get("/api/registers/" + id + "/status").body.value("connected", !connected) == connected)
        return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
};

TEST_F(Ops, HealthSaysWhetherTheJournalAndEveryRegisterCanWork) {
  LogTo(LogLevel::kInfo);
  StartService(2);
  if (IsSkipped()) return;
  Answer a = Get("/api/health");
  EXPECT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(a.body["status"], "ok");
  EXPECT_EQ(a.body["journal"]["writable"], true);
  ASSERT_EQ(a.body["registers"].size(), 2u) << a.body;
  // A healthy register is reported with its id and connected only.
  EXPECT_EQ(a.body["registers"][1], (json{{"id", "b"}, {"connected", true}}));

  // With b's emulator stopped, waiting for b's cached status to say disconnected ensures that
  // health is asked after the service has noticed.
  registers_[1]->Emu().Stop();
  ASSERT_TRUE(WaitConnected("b", false));
  a = Get("/api/health");
  // One unhealthy register is enough to make the whole answer 503, even while the journal is still
  // writable.
  EXPECT_EQ(a.status, 503) << a.body;
  EXPECT_EQ(a.body["status"], "unhealthy");
  EXPECT_EQ(a.body["registers"][0]["connected"], true);
  EXPECT_EQ(a.body["registers"][1]["connected"], false);
  EXPECT_TRUE(a.body["registers"][1]["error"].contains("code")) << a.body;
  EXPECT_EQ(a.body["journal"]["writable"], true);

  // Deleting the journal file under the running service makes it unwritable, and the detail says
  // it was deleted.
  fs::remove(folder_->Path() / "journal.db");
  a = Get("/api/health");
  EXPECT_EQ(a.status, 503) << a.body;
  EXPECT_EQ(a.body["journal"]["writable"], false);
  EXPECT_NE(a.body["journal"]["detail"].get<std::string>().find("deleted"), std::string::npos)
      << a.body;
  // The client is dropped before the service. Stopping the service finishes its last lines, while
  // the Log object itself lives on in the fixture.
  client_.reset();
  service_.reset();  // the log is complete
  // Each register's state changes are in the log, once each.
  const std::string text = logText_.str();
  // Each register connected once and only b was lost, so each of these lines appears exactly as
  // often as counted.
  EXPECT_EQ(Count(text, "info: register a: connected ("), 1u) << text;
  EXPECT_EQ(Count(text, "info: register b: connected ("), 1u) << text;
  EXPECT_EQ(Count(text, "warning: register b: lost: "), 1u) << text;
  EXPECT_EQ(Count(text, "register a: lost"), 0u) << text;
}

TEST_F(Ops, VersionNamesTheDriverAndTheApiItDescribes) {
  StartService();
  if (IsSkipped()) return;
  const Answer a = Get("/api/version");
  ASSERT_EQ(a.status, 200) << a.body;
  // The driver's own version constant, and the API version taken from the OpenAPI file's
  // info.version.
  EXPECT_EQ(a.body["driver"], kDriverVersion);
  const json api = json::parse(ReadAll(FELIKS_OPENAPI_FILE));
  EXPECT_EQ(a.body["api"], api["info"]["version"]);
}

TEST_F(Ops, TheLogHasALinePerDocumentAndPerRefusedClass) {
  LogTo(LogLevel::kInfo);
  StartService(1, [](ServiceConfig& c) {
    // The 2000-byte bodies sent below are over this limit of 1024 and are refused with 413.
    c.bodyLimit = 1024;
    c.headerTimeoutMs = 500;  // the slow client below is cut after this
  });
  if (IsSkipped()) return;
  EXPECT_EQ(Post("/api/registers/a/receipts", Sale("sale-1")).status, 200);
  // The same key again is answered from the journal, which is logged as such instead of being
  // printed a second time.
  EXPECT_EQ(Post("/api/registers/a/receipts", Sale("sale-1")).status, 200);  // replayed
  // With the emulator silent the receipt goes unanswered and fails with 502; silence is switched
  // off again right after.
  registers_[0]->Emu().Control("fault silence on");
  EXPECT_EQ(Post("/api/registers/a/receipts", Sale("unheard")).status, 502);
  registers_[0]->Emu().Control("fault silence off");
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(Post("/api/registers/a/reports/x", std::string(2000, ' ')).status, 413);
  }
  // A raw connection that sends no request. The service closes it after the header timeout and
  // logs a slow client.
  RawConnection silent(service_->Port());
  EXPECT_TRUE(silent.ClosedWithin(10s));
  client_.reset();
  service_.reset();  // the log is complete

  const std::string text = logText_.str();
  EXPECT_EQ(Count(text, "info: document sale-1 on register a: receipt done (200) in "), 1u) << text;
  EXPECT_EQ(Count(text, "document sale-1 on register a: receipt answered again from the journal"),
            1u)
      << text;
  EXPECT_EQ(Count(text, "warning: document unheard on register a: receipt failed (502, code "), 1u)
      << text;
  // The five 413 refusals fall in one window, so the rate-limited log shows one line for them.
  EXPECT_EQ(Count(text, "(413)"), 1u) << text;
  EXPECT_EQ(Count(text, "warning: a slow client was dropped"), 1u) << text;
}

// Runs the real service as a process, with a token and a register password in its config file and
// the log at debug. An operator password is then set through the API, and neither secret may
// appear in the captured stderr.
TEST(OpsProcess, NeitherTheTokenNorAPasswordReachesTheLog) {
  TempFolder folder;
  WatchedRegister reg;
  std::string error;
  // WatchedRegister needs a pseudo-terminal; without one the test skips instead of failing.
  if (!reg.Start(error)) GTEST_SKIP() << "no pseudo-terminal: " << error;
  const std::string token = "tok-7f3a9c1e5b2d4680";
  const std::string password = "86420975";
  const fs::path configPath = folder.Path() / "serve.json";
  std::ofstream(configPath)
      << json{{"port", 0},
              {"token", token},
              {"journal", (folder.Path() / "journal.db").string()},
              {"registers",
               {{{"id", "a"}, {"port", 46}, {"path", reg.Path()}, {"password", "0000"}}}}}
             .dump();
  ::chmod(configPath.c_str(), 0600);
  const fs::path logPath = folder.Path() / "stderr.txt";
  ServiceProcess process(configPath.string(), {"--init-journal", "--log-level", "debug"},
                         logPath.string());
  const int port = process.Port();
  // A port above zero means the process came up; if it did not, its stderr explains why.
  ASSERT_GT(port, 0) << ReadAll(logPath);
  auto client = MakeClient(port);
  const httplib::Headers auth{{"Authorization", "Bearer " + token}};
  auto res = client->Put("/api/registers/a/tables/operators", auth,
                         json::array({{{"number", 2}, {"password", password}}}).dump(),
                         "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200) << res->body;
  // The password stored on the emulated register proves that the PUT reached the register.
  EXPECT_EQ(reg.Emu().WithModel([](emu::RegisterModel& m) { return m.OperatorPassword(2); }),
            password);
  res = client->Post("/api/registers/a/reports/x", auth, R"({"key": "x-1"})", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200) << res->body;
  // A wrong token, in the header and in the query.
  res = client->Get("/api/registers?token=" + token, {{"Authorization", "Bearer " + token + "x"}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 401);
  // SIGTERM, then Reap, so the process is gone before its log is read.
  kill(process.Pid(), SIGTERM);
  process.Reap();

  const std::string text = ReadAll(logPath);
  EXPECT_NE(text.find("document x-1 on register a: x-report done"), std::string::npos) << text;
  EXPECT_NE(text.find("(401)"), std::string::npos) << text;
  // The token went in a header, in a query and in the config, and the password in a request body;
  // none of them may be logged.
  EXPECT_EQ(text.find(token), std::string::npos) << text;
  EXPECT_EQ(text.find(password), std::string::npos) << text;
}

}  // namespace
}  // namespace feliks::service::testing
