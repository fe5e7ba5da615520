// The service's journal: every document request, written to SQLite before the first byte goes
// to the register and completed with its outcome after. It is what makes a request with an
// idempotency key print at most once, across crashes and restarts, and it answers "what was
// printed today" for support.
//
// An entry is "pending" from before the register is touched until its outcome is known, "done"
// when the document was registered (the outcome is kept and answered again for the same key),
// and "failed" when the register surely did not print it (the same request may then run again).
// A pending entry carries what the register's counters read before the document and the
// register's serial number, so its fate can be settled from that register alone.
//
// A key belongs to its register: the same key on two registers names two requests. Entries that
// are no longer pending are kept for the retention period (by their creation time) and then
// pruned, which bounds the journal; a pending entry is never pruned.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "service/journal_file.h"

struct sqlite3;

namespace feliks::service {

enum class EntryState { kPending, kDone, kFailed };

struct JournalEntry {
  std::int64_t seq = 0;  // the order entries were begun in
  std::string key;
  std::string registerId;
  std::string kind;  // the document kind ("receipt", "cash", "z-report", ...)
  std::string body;  // the request in canonical JSON, its key left out
  EntryState state = EntryState::kPending;
  // The serial number of the register the document went to (empty: not known, an entry of an
  // older journal), and whether that register is a fiscal one.
  std::string serial;
  bool fiscal = true;
  // Why a pending entry is still pending (for the technician); empty otherwise.
  std::string note;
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

  // Opens the journal at `path` and holds it for this process alone (JournalFile::Open says when
  // a journal is created); false with a reason.
  bool Open(const std::string& path, bool create, std::string& error);
  // Whether the journal written is still the file at its path; false with what happened.
  bool StillInPlace(std::string& error);
  // Whether an entry could be written now: the file is still in place and takes a write
  // transaction (a lock on a read-only or lost file fails). False with the reason.
  bool Writable(std::string& error);

  std::optional<JournalEntry> Find(const std::string& registerId, const std::string& key);
  // The entries of `key` on every register, in the order they were begun.
  std::vector<JournalEntry> FindKey(const std::string& key);

  enum class Begun {
    kYes,       // pending now: the request may run
    kKeyInUse,  // the register's key names another request, or one that is pending or done
    kNotDurable,
  };
  // Records a request about to run (state pending, created now), replacing a failed entry of
  // the same register, key, kind and body. The request must not run unless kYes.
  Begun Begin(const JournalEntry& entry);
  // When a write must be on the disk itself, not only handed to the system: kNow before it
  // returns; kLater with the next kNow write or MakeDurable(), whichever comes first (a crash of
  // this process loses nothing either way, a power loss may lose a kLater write until then).
  enum class Sync { kNow, kLater };
  // Records the outcome of a pending entry. False when the disk refused or the entry is no
  // longer pending.
  bool Finish(const std::string& registerId, const std::string& key, EntryState state,
              int httpStatus, const std::string& outcome, Sync sync = Sync::kNow);
  // Puts every write so far on the disk itself.
  void MakeDurable();
  // Says why a pending entry stays pending. False when the disk refused.
  bool Note(const std::string& registerId, const std::string& key, const std::string& note);
  std::vector<JournalEntry> Pending(const std::string& registerId);

  // How long a key is kept once its entry is no longer pending; 0 keeps it for ever. Entries
  // past it are pruned at open and then at most once an hour as requests begin.
  void SetRetentionDays(int days);
  // Removes the entries that are no longer pending and were created before `cutoff` (local time
  // "YYYY-MM-DD HH:MM:SS"); answers how many, or -1 when the disk refused.
  std::int64_t PruneBefore(const std::string& cutoff);

  struct Page {
    std::vector<JournalEntry> entries;  // newest first
    std::int64_t total = 0;             // entries of the day in all
    std::optional<std::int64_t> next;   // `before` for the next page; none after the last
  };
  // Entries created on `day` ("YYYY-MM-DD"), newest first, at most `limit`, begun before the
  // entry `before` when given.
  Page Day(const std::string& day, std::size_t limit, std::optional<std::int64_t> before);

  // The first entry done on register `registerId` (serial number `serial`) in the shift after
  // the closed shift `closedShift`: a receipt begun after that shift closed, or the opening of
  // the next one. None when no document of that shift went through this journal.
  std::optional<JournalEntry> FirstOfShift(const std::string& registerId, const std::string& serial,
                                           std::int64_t closedShift);
  // The receipt done on that register with number `receipt` after the closed shift
  // `closedShift`.
  std::optional<JournalEntry> DoneReceipt(const std::string& registerId, const std::string& serial,
                                          std::int64_t closedShift, std::int64_t receipt);

  static std::string StateName(EntryState state);

 private:
  std::vector<JournalEntry> Select(const std::string& where, const std::vector<std::string>& args,
                                   const std::string& order, std::size_t limit);
  void Close();
  bool Migrate(std::string& error);
  // Prunes past the retention when the last pruning is over an hour old. Under mutex_.
  void PruneIfDue();
  std::int64_t PruneLocked(const std::string& cutoff);
  std::mutex mutex_;
  int retentionDays_ = 0;
  std::string lastPrune_;  // local time of the last pruning
  sqlite3* db_ = nullptr;
  JournalFile file_;
  bool unsynced_ = false;       // a kLater write is not on the disk itself yet
  bool syncEachCommit_ = true;  // the connection syncs at each commit (FULL)
};

// Local time now as "YYYY-MM-DD HH:MM:SS".
std::string LocalTimestamp();
// Local time `days` days and `hours` hours before `timestamp`, in the same form.
std::string TimestampBefore(const std::string& timestamp, int days, int hours = 0);

}  // namespace feliks::service
