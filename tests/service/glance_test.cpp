// What a register's status and the journal tell a technician at a glance beyond the register's
// own state: the shift's number and age (the register refuses sales once a shift is 24 hours
// old), the last receipt's amount, a lost register's identity and reason, and each journal
// entry's amount and kind. Hours of shift age are made by moving the journal's own times back,
// not by waiting.
#include <sqlite3.h>

#include "core/ole_date.h"
#include "service/journal_facts.h"
#include "service_fixture.h"

namespace feliks::service::testing {
namespace {

class Glance : public ServiceTest {
 protected:
  // Waits until the status of register `id` satisfies `done`.
  json WaitStatus(const std::function<bool(const json&)>& done, const std::string& id = "a") {
    json s;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      s = Get("/api/registers/" + id + "/status").body;
      if (done(s)) return s;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "the status never came: " << s;
    return s;
  }
  // Moves the journal entry `key` `minutes` back in time, as if it had been begun then.
  void Backdate(const std::string& key, int minutes) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((folder_->Path() / "journal.db").string().c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 5000);
    const std::string shift = "'-" + std::to_string(minutes) + " minutes'";
    const std::string sql = "UPDATE requests SET created = datetime(created, " + shift +
                            "), finished = datetime(finished, " + shift + ") WHERE key = '" + key +
                            "'";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  static json Receipt(const std::string& key, const std::string& price,
                      const std::string& type = "sale") {
    json r = Sale(key, price);
    r["type"] = type;
    return r;
  }
};

TEST_F(Glance, TheShiftTellsItsNumberWhenItOpenedAndHowOldItIs) {
  StartService();
  if (IsSkipped()) return;
  json s = Get("/api/registers/a/status").body;
  EXPECT_EQ(s["shiftOpen"], false) << s;
  for (const char* absent : {"currentShift", "shiftOpened", "shiftAgeMinutes"}) {
    EXPECT_FALSE(s.contains(absent)) << absent << ": " << s;
  }

  // The first receipt opens the shift: it began no later than that receipt.
  ASSERT_EQ(Post("/api/registers/a/receipts", Receipt("first", "52.90")).status, 200);
  std::string created = Get("/api/requests/first").body["created"];
  created[10] = 'T';
  s = WaitStatus([](const json& s) { return s.contains("shiftOpened"); });
  EXPECT_EQ(s["currentShift"], 1) << s;
  EXPECT_EQ(s["shiftOpened"], created) << s;
  EXPECT_EQ(s["shiftOpenedExact"], false) << s;
  EXPECT_LE(s["shiftAgeMinutes"].get<int>(), 1) << s;
  EXPECT_EQ(s["lastReceipt"], 1) << s;
  EXPECT_EQ(s["lastReceiptAmount"], "105.80") << s;

  // Twenty-three and a half hours later (by the journal) a second receipt: the age still counts
  // from the first one; the last receipt is the new one.
  Backdate("first", 23 * 60 + 30);
  ASSERT_EQ(Post("/api/registers/a/receipts", Receipt("second", "10")).status, 200);
  s = WaitStatus([](const json& s) { return s.value("lastReceipt", 0) == 2; });
  EXPECT_GE(s["shiftAgeMinutes"].get<int>(), 23 * 60 + 30) << s;
  EXPECT_LE(s["shiftAgeMinutes"].get<int>(), 23 * 60 + 31) << s;
  EXPECT_EQ(s["lastReceiptAmount"], "20.00") << s;

  // The Z report closes it: no age, the last receipt is still the closed shift's.
  ASSERT_EQ(Post("/api/registers/a/reports/z", json{{"key", "z"}}).status, 200);
  s = WaitStatus([](const json& s) { return s["shiftOpen"] == false; });
  EXPECT_FALSE(s.contains("shiftAgeMinutes")) << s;
  EXPECT_EQ(s["shiftNumber"], 1) << s;
  EXPECT_EQ(s["lastReceiptAmount"], "20.00") << s;

  // An opening of its own tells the minute exactly.
  ASSERT_EQ(Post("/api/registers/a/shift/open", json{{"key", "open-2"}}).status, 200);
  s = WaitStatus([](const json& s) { return s.contains("shiftOpened"); });
  EXPECT_EQ(s["currentShift"], 2) << s;
  EXPECT_EQ(s["shiftOpenedExact"], true) << s;
}

TEST_F(Glance, AShiftOpenedElsewhereCountsFromWhenTheServiceSawItOpen) {
  StartService();
  if (IsSkipped()) return;
  WaitStatus([](const json& s) { return s["shiftOpen"] == false; });
  // Opened at the register's keyboard: nothing in the journal, but the service saw it closed.
  ASSERT_TRUE(registers_[0]->Emu().Control("state shift open").ok);
  const json s = WaitStatus([](const json& s) { return s["shiftOpen"] == true; });
  EXPECT_EQ(s["currentShift"], 1) << s;
  EXPECT_EQ(s["shiftOpenedExact"], false) << s;
  EXPECT_LE(s["shiftAgeMinutes"].get<int>(), 1) << s;
}

TEST_F(Glance, ALostRegisterKeepsItsIdentityAndSaysWhyAndSinceWhen) {
  StartService();
  if (IsSkipped()) return;
  const json before = WaitStatus([](const json& s) { return s["connected"] == true; });
  registers_[0]->Emu().Stop();
  const json s = WaitStatus([](const json& s) { return s["connected"] == false; });
  EXPECT_EQ(s["serial"], before["serial"]) << s;
  EXPECT_EQ(s["model"], before["model"]) << s;
  EXPECT_NE(s["error"]["code"], 0) << s;
  const std::string reason = s["error"]["text"];
  EXPECT_FALSE(reason.empty()) << s;
  const std::string since = s["lostSince"];
  EXPECT_EQ(since.size(), 19u) << s;
  // Later reads keep the moment it was lost.
  const json later = WaitStatus([&](const json& l) { return l["updated"] != s["updated"]; });
  EXPECT_EQ(later["lostSince"], since) << later;
}

TEST_F(Glance, JournalEntriesTellTheirAmountAndKind) {
  StartService();
  if (IsSkipped()) return;
  ASSERT_EQ(
      Post("/api/registers/a/cash", json{{"key", "in"}, {"direction", "in"}, {"amount", 1200.5}})
          .status,
      200);
  ASSERT_EQ(Post("/api/registers/a/receipts", Receipt("sale", "52.90")).status, 200);
  json giveBack = Receipt("return", "10.00", "return");
  giveBack["payments"][0]["amount"] = "20.00";
  ASSERT_EQ(Post("/api/registers/a/receipts", giveBack).status, 200);
  ASSERT_EQ(
      Post("/api/registers/a/cash", json{{"key", "out"}, {"direction", "out"}, {"amount", "5"}})
          .status,
      200);
  ASSERT_EQ(Post("/api/registers/a/text", json{{"key", "text"}, {"text", "Заказ готов"}}).status,
            200);
  // A receipt the register refuses keeps what it was worth.
  registers_[0]->Emu().WithModel([](emu::RegisterModel& m) { m.State().paperOut = true; });
  EXPECT_EQ(Post("/api/registers/a/receipts", Receipt("no-paper", "3.00")).status, 422);

  const struct {
    const char* key;
    json amount;
    const char* field;
    const char* value;
    const char* state;
  } cases[] = {
      {"in", "1200.50", "direction", "in", "done"},  {"sale", "105.80", "type", "sale", "done"},
      {"return", "20.00", "type", "return", "done"}, {"out", "5.00", "direction", "out", "done"},
      {"text", nullptr, nullptr, nullptr, "done"},   {"no-paper", "6.00", "type", "sale", "failed"},
  };
  const json journal = Get("/api/journal").body;
  ASSERT_EQ(journal["entries"].size(), std::size(cases)) << journal;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const json e = Get(std::string("/api/requests/") + c.key).body;
    EXPECT_EQ(e["state"], c.state) << e;
    EXPECT_EQ(e.value("amount", json()), c.amount) << e;
    if (c.field != nullptr) {
      EXPECT_EQ(e[c.field], c.value) << e;
    }
    // The journal's page tells the same as the single entry.
    for (const json& listed : journal["entries"]) {
      if (listed["key"] == c.key) {
        EXPECT_EQ(listed.value("amount", json()), c.amount);
      }
    }
  }
}

TEST(GlanceText, MoneyAndTimesAsTheApiWritesThem) {
  const struct {
    std::int64_t scaled;
    const char* text;
  } amounts[] = {{0, "0.00"},
                 {529000, "52.90"},
                 {-5000, "-0.50"},
                 {12345, "1.2345"},
                 {214748364700, "21474836.47"}};
  for (const auto& a : amounts) EXPECT_EQ(MoneyText(Currency{a.scaled}), a.text) << a.scaled;

  const OleDate noon = MakeOleDate(2026, 12, 14, 12, 0, 0);
  EXPECT_EQ(ParseLocalTimestamp("2026-12-14 12:00:00"), noon);
  EXPECT_EQ(ParseLocalTimestamp("2026-12-14T12:00:00"), noon);
  for (const char* bad : {"", "2026-12-14", "2026-13-14 12:00:00", "2026-12-14 12:00:00x",
                          "2026-12-14x12:00:00", "2026-12-14 25:00:00"}) {
    EXPECT_EQ(ParseLocalTimestamp(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace feliks::service::testing
