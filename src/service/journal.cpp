/*
 * Keeps a SQLite journal of requests, one row per register and key: a request is written as
 * pending before it is carried out, then finished as done or failed with its HTTP status and
 * outcome. Open takes the held file, opens the database with a write-ahead log and full sync,
 * converts older layouts and prunes old finished entries; Begin prunes again at most about once an
 * hour. The lookups, pages and pending lists all read rows through Select. Finish may skip its own
 * sync; unsynced_ records that until MakeDurable's checkpoint or a later synced commit covers it.
 */
#include "service/journal.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdio>

#include "core/ole_date.h"

namespace feliks::service {
namespace {

// One prepared statement, finalised however the caller leaves.
class Statement {
 public:
  // ok_ is false when preparing fails; stmt_ is then null, and finalising a null statement does
  // nothing, so the destructor needs no check.
  Statement(sqlite3* db, const char* sql) {
    ok_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) == SQLITE_OK;
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  bool Ok() const { return ok_; }
  void Text(int i, const std::string& s) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so `s` may be gone before Step runs.
    sqlite3_bind_text(stmt_, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
  }
  // An empty optional binds SQL NULL, so an unknown count is stored as NULL and not as 0.
  void Int(int i, std::optional<std::int64_t> v) {
    if (v) {
      sqlite3_bind_int64(stmt_, i, *v);
    } else {
      sqlite3_bind_null(stmt_, i);
    }
  }
  int Step() { return sqlite3_step(stmt_); }
  // A NULL column reads as an empty string; the length comes from sqlite3_column_bytes, so bytes
  // after an embedded zero are kept.
  std::string ColumnText(int i) {
    const auto* p = sqlite3_column_text(stmt_, i);
    return p ? std::string(reinterpret_cast<const char*>(p),
                           static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i)))
             : std::string();
  }
  // Tells NULL apart from 0, which is how Select fills the optional counts.
  std::optional<std::int64_t> ColumnInt(int i) {
    if (sqlite3_column_type(stmt_, i) == SQLITE_NULL) return std::nullopt;
    return sqlite3_column_int64(stmt_, i);
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  bool ok_ = false;
};

// Any name other than "done" or "failed" reads as pending.
EntryState StateFromName(const std::string& s) {
  if (s == "done") return EntryState::kDone;
  if (s == "failed") return EntryState::kFailed;
  return EntryState::kPending;
}

// Select reads these columns by position, so their order must match its indices; rowid at 12
// becomes the entry's seq.
constexpr const char* kColumns =
    "key, register, kind, body, state, receipt_before, shift_before, cash_before, http_status, "
    "outcome, created, finished, rowid, serial, fiscal, note";

// Columns added to the first layout after its first journals were written.
constexpr const char* kLaterColumns[][2] = {
    {"serial", "TEXT NOT NULL DEFAULT ''"},
    {"fiscal", "INTEGER NOT NULL DEFAULT 1"},
    {"note", "TEXT NOT NULL DEFAULT ''"},
};

// The current layout of the journal (its user_version).
constexpr int kLayout = 2;
// The table of layout 2, keyed by register and key together; Migrate creates it both for a new
// journal and as the target of a conversion.
constexpr const char* kCreateRequests =
    "CREATE TABLE requests ("
    " register TEXT NOT NULL, key TEXT NOT NULL, kind TEXT NOT NULL, body TEXT NOT NULL,"
    " state TEXT NOT NULL, receipt_before INTEGER, shift_before INTEGER, cash_before INTEGER,"
    " http_status INTEGER NOT NULL DEFAULT 0, outcome TEXT NOT NULL DEFAULT '',"
    " created TEXT NOT NULL, finished TEXT NOT NULL DEFAULT '',"
    " serial TEXT NOT NULL DEFAULT '', fiscal INTEGER NOT NULL DEFAULT 1,"
    " note TEXT NOT NULL DEFAULT '', PRIMARY KEY (register, key));";

// False also when the query cannot be prepared, which makes Migrate try to add the column.
bool HasColumn(sqlite3* db, const char* name) {
  Statement st(db, "SELECT 1 FROM pragma_table_info('requests') WHERE name = ?1");
  if (!st.Ok()) return false;
  st.Text(1, name);
  return st.Step() == SQLITE_ROW;
}

}  // namespace

// Fixed-width fields make these strings sort in time order, which pruning (created < cutoff) and
// the lastPrune_ check rely on.
std::string LocalTimestamp() {
  const DateTimeParts p = SplitOleDate(LocalNow());
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day,
                p.hour, p.minute, p.second);
  return buffer;
}

// Input that does not parse into six numbers, or is not a valid date, is returned unchanged. For
// example, a time of 00:30:00 with days 0 and hours 1 gives 23:30:00 of the day before.
std::string TimestampBefore(const std::string& timestamp, int days, int hours) {
  DateTimeParts p;
  if (std::sscanf(timestamp.c_str(), "%d-%d-%d %d:%d:%d", &p.year, &p.month, &p.day, &p.hour,
                  &p.minute, &p.second) != 6) {
    return timestamp;
  }
  const std::optional<OleDate> date = MakeOleDate(p);
  if (!date) return timestamp;
  // Whole seconds, so that the time of day does not round up or down a second.
  const double seconds =
      std::round(date->days * 86400.0) - (static_cast<double>(days) * 24.0 + hours) * 3600.0;
  const DateTimeParts q = SplitOleDate(OleDate{seconds / 86400.0});
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", q.year, q.month, q.day,
                q.hour, q.minute, q.second);
  return buffer;
}

std::string Journal::StateName(EntryState state) {
  switch (state) {
    case EntryState::kDone:
      return "done";
    case EntryState::kFailed:
      return "failed";
    case EntryState::kPending:
      break;
  }
  return "pending";
}

Journal::~Journal() {
  Close();
}

// The database closes before the held file, and db_ is nulled so that a second Close, or the
// destructor after one, does nothing.
void Journal::Close() {
  if (db_ != nullptr) sqlite3_close(db_);
  db_ = nullptr;
  // Only now: closing the held file earlier would drop SQLite's own locks on it.
  file_.Close();
}

// The order matters: the file is taken first, then SQLite opens it, sets the log mode, migrates,
// and prunes once. Any failure leaves the journal closed, with `error` naming the path.
bool Journal::Open(const std::string& path, bool create, std::string& error) {
  std::lock_guard lock(mutex_);
  Close();
  if (!file_.Open(path, create, error)) return false;
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr) !=
      SQLITE_OK) {
    error = "journal " + path + ": " + (db_ ? sqlite3_errmsg(db_) : "cannot open");
    Close();
    return false;
  }
  // Waits up to 5000 ms for another connection's lock before a statement fails as busy.
  sqlite3_busy_timeout(db_, 5000);
  // Every entry is on the disk before the register is touched: a write-ahead log synced at each
  // commit. The log and its index take the journal's own (owner-only) permissions.
  char* message = nullptr;
  bool ok = sqlite3_exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", nullptr, nullptr,
                         &message) == SQLITE_OK;
  if (!ok) {
    error = "journal " + path + ": " + (message ? message : "cannot set up");
    sqlite3_free(message);
    Close();
    return false;
  }
  if (!Migrate(error)) {
    error = "journal " + path + ": " + error;
    Close();
    return false;
  }
  file_.RememberLog();
  // Clearing the last prune time makes the PruneIfDue below run now.
  lastPrune_.clear();
  PruneIfDue();
  return true;
}

// Layout 2 keys an entry by its register and key, and keeps the request's register, kind and
// canonical body in their own columns. A journal of layout 0 (one key for all registers, the
// body written as "register kind json") is rewritten to it in one transaction at open, its
// entries (pending ones too) and their order kept.
bool Journal::Migrate(std::string& error) {
  // The version and whether the table exists are read in a scope of their own, so both statements
  // are finalised before the conversion script runs.
  int version = 0;
  bool exists = false;
  {
    Statement st(db_, "PRAGMA user_version");
    if (st.Ok() && st.Step() == SQLITE_ROW) version = static_cast<int>(st.ColumnInt(0).value_or(0));
    Statement table(db_, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'requests'");
    exists = table.Ok() && table.Step() == SQLITE_ROW;
  }
  // A journal already at the current layout, or a newer one, is left alone.
  if (version >= kLayout) return true;
  // The whole script is one transaction: if any step fails, the ROLLBACK below leaves the old
  // table as it was.
  std::string sql = "BEGIN IMMEDIATE;";
  if (exists) {
    // Columns the first journals lacked, so that the copy below reads every one.
    for (const auto& [name, type] : kLaterColumns) {
      if (!HasColumn(db_, name)) {
        sql += std::string("ALTER TABLE requests ADD COLUMN ") + name + " " + type + ";";
      }
    }
    sql += "ALTER TABLE requests RENAME TO requests_layout0;";
  }
  sql += kCreateRequests;
  if (exists) {
    // Strips the old "register kind " prefix from the body. For register "R1" and kind "receipt",
    // the prefix is 2 + 7 + 2 = 11 characters, so a body "R1 receipt {…}" becomes the text from
    // character 12 on, "{…}". A body without the prefix is copied as it is. The rowids are kept,
    // so the order of entries and their seq values survive.
    sql +=
        "INSERT INTO requests (rowid, register, key, kind, body, state, receipt_before, "
        " shift_before, cash_before, http_status, outcome, created, finished, serial, fiscal, note)"
        " SELECT rowid, register, key, kind,"
        "  CASE WHEN substr(body, 1, length(register) + length(kind) + 2) ="
        "   register || ' ' || kind || ' '"
        "  THEN substr(body, length(register) + length(kind) + 3) ELSE body END,"
        "  state, receipt_before, shift_before, cash_before, http_status, outcome, created,"
        "  finished, serial, fiscal, note FROM requests_layout0 ORDER BY rowid;"
        "DROP TABLE requests_layout0;";
  }
  sql +=
      "CREATE INDEX IF NOT EXISTS requests_created ON requests(created);"
      "CREATE INDEX IF NOT EXISTS requests_state ON requests(state, register);"
      "PRAGMA user_version = " +
      std::to_string(kLayout) + ";COMMIT;";
  char* message = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
  error = std::string(exists ? "cannot convert to the current layout: " : "cannot set up: ") +
          (message ? message : "unknown");
  sqlite3_free(message);
  // The failed script may have stopped inside its transaction, so that transaction is ended here.
  sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  return false;
}

// Clearing the last prune time makes the next Begin prune at once under the new period.
void Journal::SetRetentionDays(int days) {
  std::lock_guard lock(mutex_);
  retentionDays_ = days;
  lastPrune_.clear();
}

// A period of zero or less turns pruning off. Otherwise it prunes only when the last prune was at
// least an hour ago; the check compares timestamp strings.
void Journal::PruneIfDue() {
  if (retentionDays_ <= 0 || db_ == nullptr) return;
  const std::string now = LocalTimestamp();
  if (!lastPrune_.empty() && lastPrune_ > TimestampBefore(now, 0, 1)) return;
  lastPrune_ = now;
  PruneLocked(TimestampBefore(now, retentionDays_));
}

std::int64_t Journal::PruneBefore(const std::string& cutoff) {
  std::lock_guard lock(mutex_);
  return PruneLocked(cutoff);
}

// Pending entries are never deleted, however old. Returns the number of rows deleted, or -1 when
// the journal is closed or the statement fails.
std::int64_t Journal::PruneLocked(const std::string& cutoff) {
  if (db_ == nullptr) return -1;
  Statement st(db_, "DELETE FROM requests WHERE state <> 'pending' AND created < ?1");
  if (!st.Ok()) return -1;
  st.Text(1, cutoff);
  if (st.Step() != SQLITE_DONE) return -1;
  return sqlite3_changes(db_);
}

bool Journal::StillInPlace(std::string& error) {
  std::lock_guard lock(mutex_);
  return file_.StillInPlace(error);
}

// Beyond the read-only flag, BEGIN IMMEDIATE takes the write lock, which proves that a write would
// be accepted now; it is then rolled back at once, so nothing is written.
bool Journal::Writable(std::string& error) {
  std::lock_guard lock(mutex_);
  if (db_ == nullptr) {
    error = "the journal is not open";
    return false;
  }
  if (!file_.StillInPlace(error)) return false;
  if (sqlite3_db_readonly(db_, "main") == 1) {
    error = "the journal is read-only";
    return false;
  }
  char* message = nullptr;
  if (sqlite3_exec(db_, "BEGIN IMMEDIATE; ROLLBACK;", nullptr, nullptr, &message) != SQLITE_OK) {
    error = std::string("the journal takes no write: ") + (message ? message : "unknown error");
    sqlite3_free(message);
    sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
    return false;
  }
  return true;
}

// `where` and `order` are spliced into the SQL; only `args` are bound, as text, to ?1, ?2 and so
// on in order. The method locks mutex_ itself, so a caller must not already hold it.
std::vector<JournalEntry> Journal::Select(const std::string& where,
                                          const std::vector<std::string>& args,
                                          const std::string& order, std::size_t limit) {
  std::vector<JournalEntry> entries;
  std::lock_guard lock(mutex_);
  if (db_ == nullptr) return entries;
  const std::string sql = std::string("SELECT ") + kColumns + " FROM requests WHERE " + where +
                          " ORDER BY " + order + " LIMIT " + std::to_string(limit);
  Statement st(db_, sql.c_str());
  if (!st.Ok()) return entries;
  for (std::size_t i = 0; i < args.size(); ++i) st.Text(static_cast<int>(i + 1), args[i]);
  while (st.Step() == SQLITE_ROW) {
    JournalEntry e;
    e.key = st.ColumnText(0);
    e.registerId = st.ColumnText(1);
    e.kind = st.ColumnText(2);
    e.body = st.ColumnText(3);
    e.state = StateFromName(st.ColumnText(4));
    e.receiptBefore = st.ColumnInt(5);
    e.shiftBefore = st.ColumnInt(6);
    e.cashBefore = st.ColumnInt(7);
    e.httpStatus = static_cast<int>(st.ColumnInt(8).value_or(0));
    e.outcome = st.ColumnText(9);
    e.created = st.ColumnText(10);
    e.finished = st.ColumnText(11);
    e.seq = st.ColumnInt(12).value_or(0);
    e.serial = st.ColumnText(13);
    e.fiscal = st.ColumnInt(14).value_or(1) != 0;
    e.note = st.ColumnText(15);
    entries.push_back(std::move(e));
  }
  return entries;
}

std::optional<JournalEntry> Journal::Find(const std::string& registerId, const std::string& key) {
  auto found = Select("register = ?1 AND key = ?2", {registerId, key}, "rowid", 1);
  if (found.empty()) return std::nullopt;
  return std::move(found.front());
}

std::vector<JournalEntry> Journal::FindKey(const std::string& key) {
  return Select("key = ?1", {key}, "rowid", 1000);
}

// Drops a failed entry of the very same request (same register, key, kind and body), then inserts
// a pending one, all in one synced transaction. It returns kYes only when that commit succeeds.
Journal::Begun Journal::Begin(const JournalEntry& e) {
  std::lock_guard lock(mutex_);
  if (db_ == nullptr) return Begun::kNotDurable;
  // A Finish with Sync::kLater may have failed to switch full sync back on. Begin retries that
  // here and refuses to write until it succeeds.
  if (!syncEachCommit_) {
    syncEachCommit_ =
        sqlite3_exec(db_, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!syncEachCommit_) return Begun::kNotDurable;
  }
  PruneIfDue();
  if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
    return Begun::kNotDurable;
  }
  // A failed entry of the same request gives way (the repeat becomes the newest entry); a
  // pending or done one, or another request under the key, never does.
  Begun begun = Begun::kNotDurable;
  bool ok = false;
  {
    Statement drop(db_,
                   "DELETE FROM requests WHERE register = ?1 AND key = ?2 AND state = 'failed' "
                   "AND kind = ?3 AND body = ?4");
    if (drop.Ok()) {
      drop.Text(1, e.registerId);
      drop.Text(2, e.key);
      drop.Text(3, e.kind);
      drop.Text(4, e.body);
      ok = drop.Step() == SQLITE_DONE;
    }
  }
  if (ok) {
    Statement st(db_,
                 "INSERT INTO requests (register, key, kind, body, state, receipt_before, "
                 "shift_before, cash_before, created, serial, fiscal) "
                 "VALUES (?1, ?2, ?3, ?4, 'pending', ?5, ?6, ?7, ?8, ?9, ?10)");
    ok = st.Ok();
    if (ok) {
      st.Text(1, e.registerId);
      st.Text(2, e.key);
      st.Text(3, e.kind);
      st.Text(4, e.body);
      st.Int(5, e.receiptBefore);
      st.Int(6, e.shiftBefore);
      st.Int(7, e.cashBefore);
      st.Text(8, LocalTimestamp());
      st.Text(9, e.serial);
      st.Int(10, e.fiscal ? 1 : 0);
      const int step = st.Step();
      // The primary key rejects a second entry under the same register and key. That happens when
      // a pending or done entry exists, or a failed one with a different kind or body.
      if (step == SQLITE_CONSTRAINT) begun = Begun::kKeyInUse;
      ok = step == SQLITE_DONE && sqlite3_changes(db_) == 1;
    }
  }
  if (ok && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) {
    unsynced_ = false;  // the synced commit carried every write before it
    return Begun::kYes;
  }
  // Also undoes the deletion of the failed entry. The result stays kNotDurable unless the insert
  // hit the key constraint.
  sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  return begun;
}

// Only a pending entry is finished. The result is false when no pending entry matches, so
// finishing the same entry twice fails the second time.
bool Journal::Finish(const std::string& registerId, const std::string& key, EntryState state,
                     int httpStatus, const std::string& outcome, Sync sync) {
  std::lock_guard lock(mutex_);
  if (db_ == nullptr) return false;
  // In the write-ahead log a commit without its own sync is still written to the log file (a
  // crash of the process keeps it); the next synced commit or checkpoint syncs the log file,
  // and with it every commit before.
  const bool later = sync == Sync::kLater;
  if (later &&
      sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr) != SQLITE_OK)
    return false;
  bool ok = false;
  {
    Statement st(db_,
                 "UPDATE requests SET state = ?3, http_status = ?4, outcome = ?5, finished = ?6, "
                 "note = '' WHERE register = ?1 AND key = ?2 AND state = 'pending'");
    if (st.Ok()) {
      st.Text(1, registerId);
      st.Text(2, key);
      st.Text(3, StateName(state));
      st.Int(4, httpStatus);
      st.Text(5, outcome);
      st.Text(6, LocalTimestamp());
      ok = st.Step() == SQLITE_DONE && sqlite3_changes(db_) == 1;
    }
  }
  if (later) {
    // The flag records a commit that is written but not synced. Once set, it stays set until a
    // synced commit or a checkpoint clears it.
    unsynced_ = unsynced_ || ok;
    // Every other write syncs at its commit again (Begin refuses to run until it does).
    syncEachCommit_ =
        sqlite3_exec(db_, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr) == SQLITE_OK;
  } else if (ok) {
    unsynced_ = false;
  }
  return ok;
}

// A passive checkpoint that fails, or that is blocked by a reader, leaves unsynced_ set, so a
// later call tries again.
void Journal::MakeDurable() {
  std::lock_guard lock(mutex_);
  if (db_ == nullptr || !unsynced_) return;
  // A checkpoint syncs the log before it copies the log into the database file.
  if (sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) ==
      SQLITE_OK)
    unsynced_ = false;
}

// The result is true whenever the statement runs, even when no pending entry matched and nothing
// changed.
bool Journal::Note(const std::string& registerId, const std::string& key, const std::string& note) {
  std::lock_guard lock(mutex_);
  if (db_ == nullptr) return false;
  Statement st(db_,
               "UPDATE requests SET note = ?3 WHERE register = ?1 AND key = ?2 AND "
               "state = 'pending'");
  if (!st.Ok()) return false;
  st.Text(1, registerId);
  st.Text(2, key);
  st.Text(3, note);
  return st.Step() == SQLITE_DONE;
}

// Lists the register's pending entries, oldest first by rowid, up to 100000 of them.
std::vector<JournalEntry> Journal::Pending(const std::string& registerId) {
  return Select("state = 'pending' AND register = ?1", {registerId}, "rowid", 100000);
}

// For example, with closedShift 41 this matches a done receipt begun after shift 41, or a done
// open-shift whose outcome reports shift 42. The earliest match by creation time, then rowid, is
// returned.
std::optional<JournalEntry> Journal::FirstOfShift(const std::string& registerId,
                                                  const std::string& serial,
                                                  std::int64_t closedShift) {
  // A receipt keeps the last closed shift it was begun after; the opening of a shift answers
  // the number of the shift it opened.
  const std::string shift = std::to_string(closedShift);
  const std::string opened = std::to_string(closedShift + 1);
  auto found = Select(
      "register = ?1 AND serial = ?2 AND state = 'done' AND ((kind = 'receipt' "
      "AND shift_before = " +
          shift +
          ") OR (kind = 'open-shift' AND "
          "json_valid(outcome) AND json_extract(outcome, '$.result.shift') = " +
          opened + "))",
      {registerId, serial}, "created, rowid", 1);
  if (found.empty()) return std::nullopt;
  return std::move(found.front());
}

// The newest match is returned when the same counts were journalled more than once.
std::optional<JournalEntry> Journal::DoneReceipt(const std::string& registerId,
                                                 const std::string& serial,
                                                 std::int64_t closedShift, std::int64_t receipt) {
  auto found = Select(
      "register = ?1 AND serial = ?2 AND state = 'done' AND kind = 'receipt' AND "
      "shift_before = " +
          std::to_string(closedShift) + " AND receipt_before = " + std::to_string(receipt),
      {registerId, serial}, "rowid DESC", 1);
  if (found.empty()) return std::nullopt;
  return std::move(found.front());
}

// Pages through one day's entries, newest first, with `day` matched against the first 10
// characters of `created`. For example, with a limit of 50, up to 51 rows are read; if 51 come
// back, the last is dropped and next is set to the seq of the 50th. Passing next back as `before`
// continues below it. The total counts the whole day, whatever the cursor.
Journal::Page Journal::Day(const std::string& day, std::size_t limit,
                           std::optional<std::int64_t> before) {
  Page page;
  const std::string cursor = before ? " AND rowid < " + std::to_string(*before) : std::string();
  // One more than asked tells whether a next page exists.
  page.entries = Select("substr(created, 1, 10) = ?1" + cursor, {day}, "rowid DESC", limit + 1);
  if (page.entries.size() > limit) {
    page.entries.resize(limit);
    page.next = page.entries.back().seq;
  }
  std::lock_guard lock(mutex_);
  if (db_ == nullptr) return page;
  Statement st(db_, "SELECT count(*) FROM requests WHERE substr(created, 1, 10) = ?1");
  if (!st.Ok()) return page;
  st.Text(1, day);
  if (st.Step() == SQLITE_ROW) page.total = st.ColumnInt(0).value_or(0);
  return page;
}

}  // namespace feliks::service
