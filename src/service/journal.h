// The service's journal: every document request, written to SQLite before the first byte goes
// to the register and completed with its outcome after. It is what makes a request with an
// idempotency key print at most once, across crashes and restarts, and it answers "what was
// printed today" for support.
//
// An entry is "pending" from before the register is touched until its outcome is known, "done"
// when the document was registered (the outcome is kept and answered again for the same key),
// and "failed" when the register surely did not print it (the same request may then run again).
// A pending entry carries what the register's counters read before the document, so its fate
// can be settled from the register alone.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace feliks::service {

enum class EntryState { kPending, kDone, kFailed };

struct JournalEntry {
  std::string key;
  std::string registerId;
  std::string kind;  // the document kind ("receipt", "cash", "z-report", ...)
  std::string body;  // the request in canonical JSON, its key left out
  EntryState state = EntryState::kPending;
  // Counters read before the document: the next receipt number, the shift number, the drawer
  // in kopecks × 100 (currency units). Absent when the kind does not use them.
  std::optional<std::int64_t> receiptBefore;
  std::optional<std::int64_t> shiftBefore;
  std::optional<std::int64_t> cashBefore;
  int httpStatus = 0;
  std::string outcome;  // the JSON answered for this request
  std::string created;  // local time "YYYY-MM-DD HH:MM:SS"
  std::string finished;
};

class Journal {
 public:
  Journal() = default;
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  // Opens (creating when missing) the journal at `path`; false with a reason.
  bool Open(const std::string& path, std::string& error);

  std::optional<JournalEntry> Find(const std::string& key);
  // Records a request about to run (state pending, created now), replacing a failed entry of
  // the same key. False when it could not be made durable: the request must not run.
  bool Begin(const JournalEntry& entry);
  // Records the outcome of a pending entry. False when the disk refused.
  bool Finish(const std::string& key, EntryState state, int httpStatus, const std::string& outcome);
  std::vector<JournalEntry> Pending(const std::string& registerId);
  // Entries created on `day` ("YYYY-MM-DD"), oldest first, at most `limit`.
  std::vector<JournalEntry> Day(const std::string& day, std::size_t limit);

  static std::string StateName(EntryState state);

 private:
  std::vector<JournalEntry> Select(const std::string& where, const std::vector<std::string>& args,
                                   std::size_t limit);
  std::mutex mutex_;
  sqlite3* db_ = nullptr;
};

// Local time now as "YYYY-MM-DD HH:MM:SS".
std::string LocalTimestamp();

}  // namespace feliks::service
