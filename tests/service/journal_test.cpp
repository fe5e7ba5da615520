// The journal on its own: journals written by earlier versions open with their entries, keys
// belong to their register, and settled entries past the retention are pruned.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <string>

#include "service/journal.h"
#include "service_fixture.h"

namespace feliks::service::testing {
namespace {

namespace fs = std::filesystem;

// Runs `sql` on the journal at `path` from a connection of its own (the journal closed).
void Exec(const fs::path& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* message = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  EXPECT_EQ(rc, SQLITE_OK) << (message ? message : "") << "\n" << sql;
  sqlite3_free(message);
  sqlite3_close(db);
}

std::int64_t UserVersion(const fs::path& path) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &st, nullptr);
  const std::int64_t v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
  sqlite3_finalize(st);
  sqlite3_close(db);
  return v;
}

// The journal as the service wrote it before keys were scoped per register: one key for all
// registers, the body written as "register kind json". The first journals lacked the last
// three columns.
constexpr const char* kFirstLayout =
    "CREATE TABLE IF NOT EXISTS requests ("
    " key TEXT PRIMARY KEY, register TEXT NOT NULL, kind TEXT NOT NULL, body TEXT NOT NULL,"
    " state TEXT NOT NULL, receipt_before INTEGER, shift_before INTEGER, cash_before INTEGER,"
    " http_status INTEGER NOT NULL DEFAULT 0, outcome TEXT NOT NULL DEFAULT '',"
    " created TEXT NOT NULL, finished TEXT NOT NULL DEFAULT '');"
    "CREATE INDEX IF NOT EXISTS requests_created ON requests(created);"
    "CREATE INDEX IF NOT EXISTS requests_state ON requests(state, register);";
constexpr const char* kLaterColumns =
    "ALTER TABLE requests ADD COLUMN serial TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE requests ADD COLUMN fiscal INTEGER NOT NULL DEFAULT 1;"
    "ALTER TABLE requests ADD COLUMN note TEXT NOT NULL DEFAULT '';";

constexpr const char* kReceiptBody =
    R"({"items":[{"name":"Хлеб","price":"52.90"}],"payments":[{"amount":"100","type":1}]})";
constexpr const char* kCashBody = R"({"amount":5,"direction":"in"})";

JournalEntry Entry(const std::string& registerId, const std::string& key,
                   const std::string& kind = "text", const std::string& body = "{}") {
  JournalEntry e;
  e.registerId = registerId;
  e.key = key;
  e.kind = kind;
  e.body = body;
  return e;
}

TEST(JournalLayout, AnOlderJournalOpensWithItsEntriesPendingOnesIncluded) {
  struct {
    const char* name;
    bool laterColumns;
  } cases[] = {{"first journals", false}, {"with serial, fiscal and note", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const fs::path path = folder.Path() / "journal.db";
    std::string sql = std::string(kFirstLayout) + (c.laterColumns ? kLaterColumns : "");
    sql += std::string(
               "INSERT INTO requests (key, register, kind, body, state, receipt_before, "
               "shift_before, created) VALUES ('k1', 'till1', 'receipt', 'till1 receipt ") +
           kReceiptBody + "', 'pending', 5, 2, '2026-12-13 10:00:00');";
    sql += std::string(
               "INSERT INTO requests (key, register, kind, body, state, cash_before, "
               "http_status, outcome, created, finished) VALUES ('k2', 'till1', 'cash', "
               "'till1 cash ") +
           kCashBody +
           "', 'done', 0, 200, '{\"key\":\"k2\"}', '2026-12-13 10:01:00', "
           "'2026-12-13 10:01:01');";
    if (c.laterColumns) sql += "UPDATE requests SET serial = '00012345' WHERE key = 'k1';";
    Exec(path, sql);

    for (int open = 0; open < 2; ++open) {  // converted once, then opened as it is
      SCOPED_TRACE(open == 0 ? "converted" : "opened again");
      Journal journal;
      std::string error;
      ASSERT_TRUE(journal.Open(path.string(), false, error)) << error;
      const auto pending = journal.Pending("till1");
      ASSERT_EQ(pending.size(), 1u);
      const JournalEntry& k1 = pending[0];
      EXPECT_EQ(k1.key, "k1");
      EXPECT_EQ(k1.kind, "receipt");
      EXPECT_EQ(k1.body, kReceiptBody);  // the request alone, as a repeat is compared with
      EXPECT_EQ(k1.receiptBefore, 5);
      EXPECT_EQ(k1.shiftBefore, 2);
      EXPECT_EQ(k1.serial, c.laterColumns ? "00012345" : "");
      EXPECT_TRUE(k1.fiscal);
      const auto k2 = journal.Find("till1", "k2");
      ASSERT_TRUE(k2.has_value());
      EXPECT_EQ(k2->state, EntryState::kDone);
      EXPECT_EQ(k2->body, kCashBody);
      EXPECT_EQ(k2->outcome, R"({"key":"k2"})");
      EXPECT_LT(k1.seq, k2->seq);  // the order they were begun in, the journal's pages' cursor
      EXPECT_FALSE(journal.Find("till2", "k1").has_value());
    }
    EXPECT_EQ(UserVersion(path), 2);
  }
}

class JournalService : public ServiceTest {};

TEST_F(JournalService, APendingReceiptOfAnOlderJournalIsSettledAndItsKeyAnswered) {
  StartService();
  if (IsSkipped()) return;
  json sale = Sale("old-1");
  Answer a = Post("/api/registers/a/receipts", sale);
  ASSERT_EQ(a.status, 200) << a.body;
  // The journal as an older service left it when the receipt's answer was lost: pending, with
  // the counter read before it.
  client_.reset();
  service_.reset();
  const fs::path path = folder_->Path() / "journal.db";
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path.string() + suffix);
  sale.erase("key");
  Exec(path, std::string(kFirstLayout) + kLaterColumns +
                 "INSERT INTO requests (key, register, kind, body, state, receipt_before, "
                 "shift_before, created) VALUES ('old-1', 'a', 'receipt', 'a receipt " +
                 sale.dump() + "', 'pending', 1, 0, '" + LocalTimestamp() + "');");
  ServiceConfig config = BaseConfig(1);
  config.initJournal = false;
  service_ = std::make_unique<RunningService>(config);
  ASSERT_TRUE(service_->Ok()) << service_->Error();
  client_ = MakeClient(service_->Port());
  WaitReady();
  const Answer entry = Get("/api/requests/old-1");
  EXPECT_EQ(entry.body["state"], "done") << entry.body;
  EXPECT_EQ(entry.body["outcome"]["settled"], true) << entry.body;
  // The repeat is the same request: answered, not printed again.
  a = Post("/api/registers/a/receipts", Sale("old-1"));
  EXPECT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(a.replayed, "true");
  EXPECT_EQ(a.body["result"]["receipt"], 1);
  EXPECT_EQ(registers_[0]->Receipts(), 1);
}

TEST(JournalKeys, AKeyBelongsToItsRegister) {
  TempFolder folder;
  Journal journal;
  std::string error;
  ASSERT_TRUE(journal.Open((folder.Path() / "journal.db").string(), true, error)) << error;
  ASSERT_EQ(journal.Begin(Entry("a", "x-1", "receipt", kReceiptBody)), Journal::Begun::kYes);
  // The same key on another register is another request.
  EXPECT_EQ(journal.Begin(Entry("b", "x-1", "cash", kCashBody)), Journal::Begun::kYes);
  // On its own register it names the first request until that one failed.
  EXPECT_EQ(journal.Begin(Entry("a", "x-1", "receipt", kReceiptBody)), Journal::Begun::kKeyInUse);
  ASSERT_TRUE(journal.Finish("a", "x-1", EntryState::kFailed, 422, "{}"));
  EXPECT_EQ(journal.Begin(Entry("a", "x-1", "cash", kCashBody)), Journal::Begun::kKeyInUse);
  EXPECT_EQ(journal.Begin(Entry("a", "x-1", "receipt", kReceiptBody)), Journal::Begun::kYes);
  // Each register's entry is finished, noted and found apart.
  EXPECT_TRUE(journal.Note("b", "x-1", "why"));
  EXPECT_TRUE(journal.Finish("b", "x-1", EntryState::kDone, 200, "{}"));
  EXPECT_FALSE(journal.Finish("b", "x-1", EntryState::kDone, 200, "{}"));  // no longer pending
  EXPECT_EQ(journal.Find("a", "x-1")->state, EntryState::kPending);
  EXPECT_EQ(journal.Find("b", "x-1")->state, EntryState::kDone);
  const auto both = journal.FindKey("x-1");
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0].registerId, "b");  // begun first: a's failed entry gave way to its repeat
  EXPECT_EQ(both[1].registerId, "a");
}

TEST(JournalRetention, SettledEntriesPastTheRetentionArePrunedPendingOnesNever) {
  TempFolder folder;
  const fs::path path = folder.Path() / "journal.db";
  {
    Journal journal;
    std::string error;
    ASSERT_TRUE(journal.Open(path.string(), true, error)) << error;
    for (const char* key : {"old-done", "old-failed", "old-pending", "new-done"}) {
      ASSERT_EQ(journal.Begin(Entry("a", key)), Journal::Begun::kYes);
    }
    ASSERT_TRUE(journal.Finish("a", "old-done", EntryState::kDone, 200, "{}"));
    ASSERT_TRUE(journal.Finish("a", "old-failed", EntryState::kFailed, 422, "{}"));
    ASSERT_TRUE(journal.Finish("a", "new-done", EntryState::kDone, 200, "{}"));
    // A cut-off before every entry prunes nothing.
    EXPECT_EQ(journal.PruneBefore("2000-01-01 00:00:00"), 0);
  }
  Exec(path, "UPDATE requests SET created = '2001-02-03 04:05:06' WHERE key LIKE 'old-%'");
  Journal journal;
  journal.SetRetentionDays(30);
  std::string error;
  ASSERT_TRUE(journal.Open(path.string(), false, error)) << error;  // pruned at open
  EXPECT_FALSE(journal.Find("a", "old-done"));
  EXPECT_FALSE(journal.Find("a", "old-failed"));
  EXPECT_TRUE(journal.Find("a", "old-pending"));
  EXPECT_TRUE(journal.Find("a", "new-done"));
  // A key pruned is free again.
  EXPECT_EQ(journal.Begin(Entry("a", "old-done", "cash", kCashBody)), Journal::Begun::kYes);
  EXPECT_EQ(journal.PruneBefore("9999-12-31 23:59:59"), 1);  // new-done; the pending stay
  EXPECT_EQ(journal.Pending("a").size(), 2u);
}

TEST(JournalRetention, TheCutOffIsCountedInCalendarTime) {
  struct {
    const char* from;
    int days;
    int hours;
    const char* cutoff;
  } cases[] = {
      {"2026-03-01 00:30:00", 1, 0, "2026-02-28 00:30:00"},
      {"2024-03-01 12:00:00", 1, 0, "2024-02-29 12:00:00"},
      {"2027-01-01 00:10:00", 0, 1, "2026-12-31 23:10:00"},
      {"2026-12-14 10:00:00", 90, 0, "2026-09-15 10:00:00"},
      {"2026-12-14 10:00:59", 3650, 0, "2016-12-16 10:00:59"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TimestampBefore(c.from, c.days, c.hours), c.cutoff) << c.from << " - " << c.days;
  }
}

}  // namespace
}  // namespace feliks::service::testing
