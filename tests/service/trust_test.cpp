// What a service on a till outlives: a journal deleted, emptied or replaced, a second service,
// a register swapped on its port or gone and back, a disk that refuses the outcome, values the
// register would refuse halfway through a receipt.
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>

#include "device/protocol.h"
#include "feliks/emulator_link.h"
#include "service/journal.h"
#include "service_fixture.h"

namespace feliks::service::testing {
namespace {

namespace fs = std::filesystem;

// Answers only the permission bits of the path (owner, group, others), or 0 when stat fails, so a
// file that is not there reads as 0 rather than as an error; a file made with mode 0600 answers
// 0600.
unsigned Mode(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<unsigned>(st.st_mode & 0777) : 0;
}

// The cases run in order on one path, and each builds on what the one before left: no file, then a
// created one, reopened, refused a second creation, truncated to zero bytes, then accepted empty
// when created anew. Each Journal goes out of scope at the end of its iteration, so the next case
// opens the path with no other holder.
TEST(JournalStart, IsRefusedUnlessTheJournalIsThereOrExplicitlyCreated) {
  TempFolder folder;
  const fs::path path = folder.Path() / "journal.db";
  struct {
    const char* name;
    std::function<void()> prepare;
    bool create;
    std::string refusal;  // empty: it opens
  } cases[] = {
      {"missing", [] {}, false, "--init-journal"},
      {"missing, created", [] {}, true, ""},
      {"there", [] {}, false, ""},
      {"there, created again", [] {}, true, "holds a journal already"},
      {"emptied", [&] { std::ofstream(path, std::ios::trunc).flush(); }, false, "empty"},
      {"emptied, created anew", [] {}, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only "emptied" changes the file: the temporary ofstream opened with trunc leaves it at zero
    // bytes before Open sees it.
    c.prepare();
    Journal journal;
    std::string error;
    const bool opened = journal.Open(path.string(), c.create, error);
    // Whether Open succeeded must match whether a refusal is expected; the error text is printed
    // so that a failing case shows the journal's own message.
    EXPECT_EQ(opened, c.refusal.empty()) << error;
    if (!c.refusal.empty()) {
      // Only a substring is matched, so the words around it in the message can change without
      // breaking the case.
      EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
    }
  }
  // Everything it made is the owner's alone.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    // Removes the database and its "-wal" and "-shm" companions, so the Open below creates all
    // three anew and their modes can be checked.
    fs::remove(folder.Path() / ("journal.db" + std::string(suffix)));
  }
  Journal journal;
  std::string error;
  ASSERT_TRUE(journal.Open(path.string(), true, error)) << error;
  for (const char* suffix : {"", "-wal", "-shm"}) {
    // Mode answers 0 for a missing file, so this also fails when Open did not make the "-wal" or
    // "-shm" file.
    EXPECT_EQ(Mode(folder.Path() / ("journal.db" + std::string(suffix))), 0600u) << suffix;
  }
  // A second holder of the same journal is refused.
  Journal second;
  // `journal` from above still holds the file here, and create is false, so the only reason left
  // to refuse is the other holder.
  EXPECT_FALSE(second.Open(path.string(), false, error));
  EXPECT_NE(error.find("in use by another service"), std::string::npos) << error;
}

// JournalPath names journal.db in the fixture's folder, the file the tests below delete, replace
// or lock under the running service.
class Trust : public ServiceTest {
 protected:
  std::string JournalPath() const { return (folder_->Path() / "journal.db").string(); }
};

// Each case restarts the fixture, so every case begins with a fresh journal and register. After
// one sale is journaled the journal is lost in a different way, and the next sale must be refused
// with 503 before the register is touched.
TEST_F(Trust, AJournalDeletedOrReplacedWhileServingPrintsNothingMore) {
  struct {
    const char* name;
    std::function<void(const fs::path&)> lose;
  } cases[] = {
      {"deleted", [](const fs::path& p) { fs::remove(p); }},
      {"deleted with its log",
       [](const fs::path& p) {
         for (const char* s : {"", "-wal", "-shm"}) fs::remove(p.string() + s);
       }},
      {"replaced",
       [](const fs::path& p) {
         // Copying then renaming over the original puts a new file with the same contents at the
         // path, so the file the service opened is no longer the one the path names.
         fs::copy_file(p, p.string() + ".copy");
         fs::rename(p.string() + ".copy", p);
       }},
      {"its log deleted", [](const fs::path& p) { fs::remove(p.string() + "-wal"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // TearDown before StartService ends the previous case's service and registers; on the first
    // pass it runs with nothing started yet.
    TearDown();
    StartService();
    // IsSkipped is gtest's own check; when StartService skipped the test, the remaining cases are
    // abandoned too.
    if (IsSkipped()) return;
    ASSERT_EQ(Post("/api/registers/a/receipts", Sale("before")).status, 200);
    c.lose(JournalPath());
    const Answer a = Post("/api/registers/a/receipts", Sale("after"));
    EXPECT_EQ(a.status, 503) << a.body;
    // "sent": false tells the client the document never reached the register, so sending it again
    // cannot print it twice.
    EXPECT_EQ(a.body["error"]["sent"], false) << a.body;
    EXPECT_NE(a.body["error"]["detail"].get<std::string>().find("journal"), std::string::npos);
    // Only the "before" sale is in fiscal memory; the refused one printed nothing.
    EXPECT_EQ(registers_[0]->Receipts(), 1);
  }
}

// The first service keeps the journal open; a second service on the same configuration, with
// initJournal off so that creation is not what refuses it, must fail on the holder alone, and the
// first must go on printing.
TEST_F(Trust, ASecondServiceOnTheSameJournalRefusesToStart) {
  StartService();
  if (IsSkipped()) return;
  ServiceConfig config = BaseConfig(1);
  config.initJournal = false;
  RunningService second(config);
  EXPECT_FALSE(second.Ok());
  EXPECT_NE(second.Error().find("in use by another service"), std::string::npos) << second.Error();
  EXPECT_EQ(Post("/api/registers/a/receipts", Sale("first")).status, 200);
}

TEST_F(Trust, TheServiceRefusesAMissingJournalAndWarnsOfAReadableSecret) {
  folder_ = std::make_unique<TempFolder>();
  const fs::path configPath = folder_->Path() / "serve.json";
  const fs::path errors = folder_->Path() / "errors.txt";
  {
    std::ofstream config(configPath);
    // Port 0 asks for any free port; the single register is virtual, so this run needs no
    // emulator.
    config << json{{"port", 0},
                   {"token", "a-token-of-twenty-chars"},
                   {"journal", JournalPath()},
                   {"registers", {{{"id", "v"}, {"virtual", true}}}}}
                  .dump();
  }
  // 0644 lets group and others read the file that holds the token, the case the service is
  // expected to warn about.
  fs::permissions(configPath, fs::perms(0644));
  // errorText rereads the whole error file on every call, so each check sees the output as it
  // stands at that moment.
  const auto errorText = [&] {
    std::ifstream in(errors);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  {
    ServiceProcess refused(configPath.string(), {}, errors.string());
    // Without a journal and without --init-journal the process must print no port, exit with a
    // non-zero status, name the flag, and leave no journal file behind.
    EXPECT_EQ(refused.Port(), -1);
    EXPECT_NE(refused.Reap(), 0);
    EXPECT_NE(errorText().find("--init-journal"), std::string::npos) << errorText();
    EXPECT_FALSE(fs::exists(JournalPath()));
  }
  {
    // With --init-journal it creates the journal and serves, yet the readable configuration still
    // draws a warning that names chmod 600.
    ServiceProcess created(configPath.string(), {"--init-journal"}, errors.string());
    EXPECT_GT(created.Port(), 0);
    EXPECT_NE(errorText().find("warning"), std::string::npos) << errorText();
    EXPECT_NE(errorText().find("chmod 600"), std::string::npos) << errorText();
  }
  // With the file private and the journal now there, the same configuration starts without the
  // flag and prints no warning.
  fs::permissions(configPath, fs::perms(0600));
  ServiceProcess quiet(configPath.string(), {}, errors.string());
  EXPECT_GT(quiet.Port(), 0);
  EXPECT_EQ(errorText().find("warning"), std::string::npos) << errorText();
}

// A register on a symbolic link that the test points at one emulator or another.
class Swapped : public ServiceTest {
 protected:
  // The folder and the link path exist before any register is plugged, since each WatchedRegister
  // made by Plug puts its device's symbolic link at link_.
  void SetUp() override {
    folder_ = std::make_unique<TempFolder>();
    link_ = (folder_->Path() / "tty").string();
  }
  // Starts a new emulator behind the shared link with the given serial; registers_ keeps it alive
  // to the end of the test. The tests stop the previous emulator before plugging the next one, so
  // the link names one device at a time.
  WatchedRegister& Plug(const std::string& serial) {
    auto reg = std::make_unique<WatchedRegister>(link_);
    reg->Emu().WithModel([&](emu::RegisterModel& m) { m.State().serialNumber = serial; });
    std::string error;
    EXPECT_TRUE(reg->Start(error)) << error;
    registers_.push_back(std::move(reg));
    return *registers_.back();
  }
  // BaseConfig(0) adds none of the fixture's registers; the one register "a" is on COM 44 at the
  // link, so the service talks to whichever emulator the link names at the moment. MapComPort ties
  // port 44 to that path before the service starts.
  void Start() {
    ServiceConfig config = BaseConfig(0);
    RegisterConfig reg;
    reg.id = "a";
    reg.port = 44;
    reg.path = link_;
    config.registers.push_back(reg);
    host::MapComPort(reg.port, reg.path);
    service_ = std::make_unique<RunningService>(config);
    ASSERT_TRUE(service_->Ok()) << service_->Error();
    client_ = MakeClient(service_->Port());
    WaitReady();
  }
  // Waits until the status of register "a" satisfies `done`.
  json WaitStatus(const std::function<bool(const json&)>& done) {
    // Polls the status every 50 ms for up to 30 s; on time-out it records a failure yet still
    // answers the last status, so the test goes on and reports what it saw.
    json s;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      s = Get("/api/registers/a/status").body;
      if (done(s)) return s;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "the status never came: " << s;
    return s;
  }
  // A receipt whose closing answer the register loses: printed, its outcome pending.
  void LoseTheAnswer(WatchedRegister& reg, const std::string& key) {
    // With 1 << 30 answers withheld from the close-receipt frame onwards, the host never learns
    // whether the receipt closed, so the sale answers 502 and its key stays pending.
    reg.FaultAtCommand(static_cast<std::uint8_t>(device::Cmd::kCloseReceipt),
                       [](emu::LinkFaults& f) { f.noAnswers = 1 << 30; });
    const Answer lost = Post("/api/registers/a/receipts", Sale(key));
    EXPECT_EQ(lost.status, 502) << lost.body;
    EXPECT_EQ(Get("/api/requests/" + key).body["state"], "pending");
  }
  std::string link_;
};

TEST_F(Swapped, APendingReceiptIsSettledOnlyByItsOwnRegister) {
  WatchedRegister& first = Plug("00011111");
  Start();
  ASSERT_EQ(Post("/api/registers/a/receipts", Sale("one")).status, 200);
  LoseTheAnswer(first, "lost");
  // Two receipts: "one" and the lost one, which the register did close.
  EXPECT_EQ(first.Receipts(), 2);  // the register did print it
  first.Emu().Stop();

  // Another register, whose next receipt number would fit the pending one's counter.
  WatchedRegister& other = Plug("00022222");
  // The first register printed receipts 1 and 2, so its next number is 3; giving the other
  // register 3 as well leaves its serial as the only thing that tells the two apart.
  other.Emu().WithModel([](emu::RegisterModel& m) { m.State().nextReceiptNumber = 3; });
  // The wait ends only when the service has read the new serial and noted it on the pending entry,
  // so the checks below see the swap already handled.
  json s = WaitStatus([](const json& s) {
    return s["connected"] == true && s["serial"] == "00022222" && !s["pending"].empty() &&
           s["pending"][0]["note"].get<std::string>().find("00022222") != std::string::npos;
  });
  EXPECT_EQ(s["pending"][0]["key"], "lost");
  EXPECT_EQ(s["pending"][0]["serial"], "00011111");
  Answer entry = Get("/api/requests/lost");
  EXPECT_EQ(entry.body["state"], "pending") << entry.body;
  EXPECT_NE(entry.body["note"].get<std::string>().find("00011111"), std::string::npos);
  // Nothing new prints on the swapped register until the entry is settled.
  Answer refused = Post("/api/registers/a/receipts", Sale("meanwhile"));
  EXPECT_EQ(refused.status, 409) << refused.body;
  EXPECT_EQ(refused.body["error"]["sent"], false);
  EXPECT_NE(refused.body["error"]["detail"].get<std::string>().find("/api/requests/lost/resolve"),
            std::string::npos);
  // Even the pending key itself is refused here, since only the register that printed it can
  // settle it.
  EXPECT_EQ(Post("/api/registers/a/receipts", Sale("lost")).status, 409);
  EXPECT_EQ(other.Receipts(), 2);

  // Its own register back on the port settles it as printed.
  other.Emu().Stop();
  WatchedRegister& back = Plug("00011111");
  back.Emu().WithModel([&](emu::RegisterModel& m) {
    // WithModel answers what its callback returns; the first emulator's whole state is copied in,
    // so the returning register holds the lost receipt as number 2, as if the same device had been
    // plugged back.
    m.State() = first.Emu().WithModel([](emu::RegisterModel& f) { return f.State(); });
  });
  // The pending list empties once the service has read its own register's counter and settled the
  // entry as printed.
  WaitStatus([](const json& s) { return s["connected"] == true && s["pending"].empty(); });
  entry = Get("/api/requests/lost");
  EXPECT_EQ(entry.body["state"], "done") << entry.body;
  EXPECT_EQ(entry.body["outcome"]["result"]["receipt"], 2);
  // The retry answers the stored outcome, receipt 2, without printing anything again.
  const Answer again = Post("/api/registers/a/receipts", Sale("lost"));
  EXPECT_EQ(again.status, 200) << again.body;
  EXPECT_EQ(again.body["result"]["receipt"], 2);
  const Answer meanwhile = Post("/api/registers/a/receipts", Sale("meanwhile"));
  EXPECT_EQ(meanwhile.status, 200) << meanwhile.body;
  // Three receipts on the restored state: "one", "lost", and "meanwhile", the last printed only
  // now.
  EXPECT_EQ(back.Receipts(), 3) << meanwhile.body << back.Tape();
}

// When another register sits on the port no counter can settle the entry, so a person's word
// through the resolve route has to.
TEST_F(Swapped, ATechnicianResolvesWhatNoRegisterCanTell) {
  WatchedRegister& first = Plug("00011111");
  Start();
  LoseTheAnswer(first, "lost");
  first.Emu().Stop();
  WatchedRegister& other = Plug("00022222");
  WaitStatus([](const json& s) { return s["connected"] == true && !s["pending"].empty(); });
  EXPECT_EQ(Post("/api/registers/a/receipts", Sale("next")).status, 409);

  struct {
    const char* name;
    std::string path;
    std::string body;
    int status;
  } refusals[] = {
      {"no word", "/api/requests/lost/resolve", "{}", 400},
      {"a word of the wrong kind", "/api/requests/lost/resolve", R"({"printed": "yes"})", 400},
      {"an unknown field", "/api/requests/lost/resolve", R"({"printed": true, "x": 1})", 400},
      {"an unknown key", "/api/requests/nobody/resolve", R"({"printed": true})", 404},
  };
  // Each malformed or misdirected resolve answers code 1004 and must leave the entry pending,
  // since the proper resolve below still has to succeed.
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.name);
    const Answer a = Post(r.path, r.body);
    EXPECT_EQ(a.status, r.status) << a.body;
    EXPECT_EQ(a.body["error"]["code"], 1004) << a.body;
  }
  // The note is kept in the outcome's "resolved" text, which is checked below for the serial it
  // names.
  Answer a = Post("/api/requests/lost/resolve",
                  json{{"printed", true}, {"note", "seen on the paper of 00011111"}});
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(a.body["state"], "done");
  a = Get("/api/requests/lost");
  EXPECT_EQ(a.body["state"], "done");
  EXPECT_NE(a.body["outcome"]["resolved"].get<std::string>().find("00011111"), std::string::npos);
  // Once only.
  EXPECT_EQ(Post("/api/requests/lost/resolve", json{{"printed", false}}).status, 409);
  // The register takes documents again; the resolved key answers its outcome.
  EXPECT_EQ(Post("/api/registers/a/receipts", Sale("next")).status, 200);
  // The resolved key answers 200 with its outcome instead of printing.
  EXPECT_EQ(Post("/api/registers/a/receipts", Sale("lost")).status, 200);
  // Only "next" went to the other register; the "lost" replay printed nothing.
  EXPECT_EQ(other.Receipts(), 1);
}

TEST_F(Swapped, ARegisterThatComesBackIsUsedAgainAndNothingIsSentMeanwhile) {
  WatchedRegister& first = Plug("00011111");
  Start();
  ASSERT_EQ(Post("/api/registers/a/receipts", Sale("one")).status, 200);
  first.Emu().Stop();
  // The first register is stopped, so every document below meets a port with nothing behind it.
  WaitStatus([](const json& s) { return s["connected"] == false; });
  // Refused before a byte went out: "not sent", never "unknown whether printed".
  struct {
    const char* path;
    json body;
  } documents[] = {
      {"/api/registers/a/receipts", Sale("gone-1")},
      {"/api/registers/a/text", {{"key", "gone-2"}, {"text", "x"}}},
      {"/api/registers/a/reports/x", {{"key", "gone-3"}}},
      {"/api/registers/a/cash", {{"key", "gone-4"}, {"direction", "in"}, {"amount", 1}}},
  };
  // Each kind of document is refused with 502 and "sent": false, and leaves no journal entry under
  // its key (404), so the key stays free and gone-1 is used again below.
  for (const auto& d : documents) {
    SCOPED_TRACE(d.path);
    const Answer a = Post(d.path, d.body);
    EXPECT_EQ(a.status, 502) << a.body;
    EXPECT_NE(a.body["error"]["code"], 3011) << a.body;
    EXPECT_EQ(a.body["error"]["sent"], false) << a.body;
    EXPECT_EQ(Get("/api/requests/" + d.body["key"].get<std::string>()).status, 404);
  }
  // The register is started again on the same path: connected at the next state refresh.
  WatchedRegister& again = Plug("00011111");
  // The copied state carries the counter on, so the next receipt on the returning register is
  // number 2.
  again.Emu().WithModel([&](emu::RegisterModel& m) {
    m.State() = first.Emu().WithModel([](emu::RegisterModel& f) { return f.State(); });
  });
  WaitStatus([](const json& s) { return s["connected"] == true; });
  // gone-1 was never journaled, so it prints now as a new receipt.
  const Answer a = Post("/api/registers/a/receipts", Sale("gone-1"));
  EXPECT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(a.body["result"]["receipt"], 2);
  EXPECT_EQ(again.Receipts(), 2);
}

// Holds the journal's write lock from another connection, as a full disk refuses a write.
class WriteBlocker {
 public:
  // A second SQLite connection with BEGIN IMMEDIATE takes the database's write lock; the service's
  // writes meet a busy database until the destructor's ROLLBACK releases it. Return codes are not
  // checked.
  explicit WriteBlocker(const std::string& path) {
    sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  }
  ~WriteBlocker() {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
  }

 private:
  sqlite3* db_ = nullptr;
};

TEST_F(Trust, AnOutcomeTheDiskRefusedIsSettledByTheRetry) {
  StartService();
  if (IsSkipped()) return;
  WatchedRegister& reg = *registers_[0];
  std::unique_ptr<WriteBlocker> blocker;
  // The action runs on the emulator's thread once the close-receipt frame has arrived, so the
  // receipt prints while the journal is locked and its outcome cannot be written. `blocker` is
  // captured by reference, so resetting it in the test frees the lock.
  const auto blockAtClose = [&] {
    reg.OnCommand(static_cast<std::uint8_t>(device::Cmd::kCloseReceipt),
                  [&] { blocker = std::make_unique<WriteBlocker>(JournalPath()); });
  };
  blockAtClose();
  Answer a = Post("/api/registers/a/receipts", Sale("full-1"));
  EXPECT_EQ(a.status, 200) << a.body;  // printed; its outcome stayed unwritten
  EXPECT_EQ(Get("/api/requests/full-1").body["state"], "pending");
  blocker.reset();
  // With the lock freed, the retry settles the pending entry as receipt 1 and prints nothing more;
  // Receipts stays at 1.
  a = Post("/api/registers/a/receipts", Sale("full-1"));
  EXPECT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(a.body["result"]["receipt"], 1);
  EXPECT_EQ(Get("/api/requests/full-1").body["state"], "done");
  EXPECT_EQ(reg.Receipts(), 1);

  // The same after a restart: the register's counter settles it.
  blockAtClose();
  EXPECT_EQ(Post("/api/registers/a/receipts", Sale("full-2")).status, 200);
  blocker.reset();
  client_.reset();
  service_.reset();
  ServiceConfig config = BaseConfig(1);
  config.initJournal = false;
  service_ = std::make_unique<RunningService>(config);
  ASSERT_TRUE(service_->Ok()) << service_->Error();
  client_ = MakeClient(service_->Port());
  WaitReady();
  // The new service settles full-2 from the register's counter, so the retry answers receipt 2
  // with only two receipts printed.
  a = Post("/api/registers/a/receipts", Sale("full-2"));
  EXPECT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(a.body["result"]["receipt"], 2);
  EXPECT_EQ(reg.Receipts(), 2);
}

TEST_F(Trust, TheVirtualRegisterAnswersAndJournalsLikeAFiscalOneButSaysItIsNot) {
  // The adjust callback adds a virtual register beside the emulated "a".
  StartService(1, [](ServiceConfig& c) {
    RegisterConfig v;
    v.id = "virtual";
    v.isVirtual = true;
    c.registers.push_back(v);
  });
  if (IsSkipped()) return;
  for (const char* id : {"a", "virtual"}) {
    SCOPED_TRACE(id);
    const bool fiscal = std::string(id) == "a";
    const std::string path = std::string("/api/registers/") + id;
    // The virtual register lives as long as the process: its numbers go on from earlier tests.
    const int last = Get(path + "/status").body.value("lastReceipt", -1);
    Answer a = Post(path + "/receipts", Sale(std::string("sale-") + id));
    ASSERT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(a.body["fiscal"], fiscal);
    EXPECT_EQ(a.body["result"]["receipt"], last + 1) << a.body;
    EXPECT_GT(a.body["result"]["shift"], 0) << a.body;
    a = Post(path + "/receipts", Sale(std::string("sale-") + id));
    // The same key again is answered from the journal, which the replayed header marks with
    // "true".
    EXPECT_EQ(a.replayed, "true");
    EXPECT_EQ(a.body["fiscal"], fiscal);
    a = Get(std::string("/api/requests/sale-") + id);
    EXPECT_EQ(a.body["state"], "done");
    EXPECT_EQ(a.body["fiscal"], fiscal);
    EXPECT_EQ(a.body["outcome"]["fiscal"], fiscal);
    EXPECT_EQ(Get(path + "/status").body["fiscal"], fiscal);
    a = Post(path + "/receipts",
             json{{"key", std::string("bad-") + id}, {"items", {{{"name", "X"}, {"price", -1}}}}});
    EXPECT_EQ(a.status, 400);
  }
  // Its tape is kept beside the journal.
  std::ifstream tape(folder_->Path() / "feliks-serve-virtual" / "VirtualKKM_Tape.txt");
  const std::string text(std::istreambuf_iterator<char>(tape), {});
  // The tape file must hold the text of the sale printed on the virtual register.
  EXPECT_NE(text.find("Хлеб"), std::string::npos) << text;
}

TEST_F(Trust, TheJournalIsPagedNewestFirstWithItsTotal) {
  StartService();
  if (IsSkipped()) return;
  // Seven text documents t0 to t6 are journaled in order.
  for (int i = 0; i < 7; ++i) {
    ASSERT_EQ(Post("/api/registers/a/text",
                   json{{"key", "t" + std::to_string(i)}, {"text", std::to_string(i)}})
                  .status,
              200);
  }
  std::vector<std::string> keys;
  std::string cursor;
  // At three a page the journal comes as 3, 3 and 1 entries; a null "next" on the third page ends
  // the loop, and four pages is only a bound. Every page reports the full total of 7.
  for (int page = 0; page < 4; ++page) {
    const Answer a = Get("/api/journal?limit=3" + (cursor.empty() ? "" : "&cursor=" + cursor));
    ASSERT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(a.body["total"], 7);
    for (const auto& e : a.body["entries"]) keys.push_back(e["key"]);
    if (a.body["next"].is_null()) break;
    cursor = a.body["next"];
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"t6", "t5", "t4", "t3", "t2", "t1", "t0"}));
  // Limits of 0 and 1001 are both refused, as are a limit that is not a number and a cursor that
  // is negative or not a number.
  for (const char* bad : {"limit=0", "limit=1001", "limit=x", "cursor=-1", "cursor=abc"}) {
    SCOPED_TRACE(bad);
    const Answer a = Get(std::string("/api/journal?") + bad);
    EXPECT_EQ(a.status, 400) << a.body;
  }
}

TEST_F(Trust, EveryValueOfADocumentIsCheckedBeforeTheRegisterIsTouched) {
  StartService();
  if (IsSkipped()) return;
  WatchedRegister& reg = *registers_[0];
  // Each case changes one field of the same base sale, so the field the error names is the only
  // one that can be wrong.
  const auto sale = [](std::function<void(json&)> change) {
    json s = Sale("v");
    change(s);
    return s;
  };
  struct {
    const char* name;
    std::string path;
    json body;
    std::string field;
  } cases[] = {
      {"negative price", "receipts", sale([](json& s) { s["items"][0]["price"] = "-1.00"; }),
       "items[0].price"},
      {"price beyond the register", "receipts",
       sale([](json& s) { s["items"][0]["price"] = "30000000"; }), "items[0].price"},
      {"quantity beyond the register", "receipts",
       sale([](json& s) { s["items"][0]["quantity"] = 3e6; }), "items[0].quantity"},
      {"line beyond the register", "receipts", sale([](json& s) {
         // Price and quantity each fit alone, but 20000000 × 2 = 40000000 does not fit as one
         // line, and the error is blamed on the quantity.
         s["items"][0]["price"] = "20000000";
         s["items"][0]["quantity"] = 2;
       }),
       "items[0].quantity"},
      {"department beyond 99", "receipts", sale([](json& s) { s["items"][0]["department"] = 100; }),
       "items[0].department"},
      {"discount over the line", "receipts",
       sale([](json& s) { s["items"][0]["discount"] = "200"; }), "items[0].discount"},
      {"negative payment", "receipts",
       sale([](json& s) { s["payments"][0]["amount"] = "-200.00"; }), "payments[0].amount"},
      {"payment type 0", "receipts", sale([](json& s) { s["payments"][0]["type"] = 0; }),
       "payments[0].type"},
      {"payment type 5", "receipts", sale([](json& s) { s["payments"][0]["type"] = 5; }),
       "payments[0].type"},
      {"payments below the total", "receipts",
       sale([](json& s) { s["payments"][0]["amount"] = "100.00"; }), "payments"},
      {"card over the total", "receipts", sale([](json& s) { s["payments"][0]["type"] = 2; }),
       "payments"},
      {"a return paid back beyond its total", "receipts",
       sale([](json& s) { s["type"] = "return"; }), "payments"},
      {"negative total", "receipts", sale([](json& s) { s["total"] = -5; }), "total"},
      {"cash beyond the register",
       "cash",
       {{"key", "c"}, {"direction", "in"}, {"amount", "30000000"}},
       "amount"},
      {"shifts backwards",
       "reports/period",
       {{"key", "p"}, {"by", "shifts"}, {"from", 5}, {"to", 2}},
       "to"},
      {"shift 0",
       "reports/period",
       {{"key", "p"}, {"by", "shifts"}, {"from", 0}, {"to", 2}},
       "from"},
      {"a date the register cannot name",
       "reports/period",
       {{"key", "p"}, {"by", "dates"}, {"from", "1999-12-31"}, {"to", "2026-01-01"}},
       "from"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Answer a = Post("/api/registers/a/" + c.path, c.body);
    EXPECT_EQ(a.status, 400) << a.body;
    // rfind at position 0 tests that the detail begins with the field's name and a colon, as in
    // "items[0].price: ...".
    EXPECT_EQ(a.body["error"]["detail"].get<std::string>().rfind(c.field + ":", 0), 0u) << a.body;
  }
  // No case reached the register: nothing in fiscal memory, no АННУЛ mark on the tape, and no
  // journal entry.
  EXPECT_EQ(reg.Receipts(), 0);
  EXPECT_EQ(reg.Tape().find("АННУЛ"), std::string::npos) << reg.Tape();
  EXPECT_EQ(Get("/api/journal").body["total"], 0);
  // Exact payments, change in cash and a card paying part are all taken.
  EXPECT_EQ(Post("/api/registers/a/receipts", sale([](json& s) {
                   s["key"] = "exact";
                   // Paying exactly 105.80 is accepted, while 100.00 was refused above as below
                   // the total.
                   s["payments"][0]["amount"] = "105.80";
                 }))
                .status,
            200);
  EXPECT_EQ(
      Post("/api/registers/a/receipts", sale([](json& s) {
             s["key"] = "mixed";
             // A card paying 100 plus 10 in cash covers the sale; only the card part must stay
             // within the total.
             s["payments"] = {{{"type", 2}, {"amount", "100"}}, {{"type", 1}, {"amount", 10}}};
           }))
          .status,
      200);
  EXPECT_EQ(reg.Receipts(), 2);
}

}  // namespace
}  // namespace feliks::service::testing
