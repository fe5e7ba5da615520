// One register behind the service: its driver object, its queue and its cached state. The
// worker's parts live in three files: the queue, the thread and the connection
// (register_worker.cpp), the journal's side of a document and its settlement
// (register_settlement.cpp), and the state cache (register_status.cpp).
//
// Requests to the register run one at a time, in arrival order, on the worker's own thread; the
// queue is bounded and a request waits for its turn at most the configured time (then 503; a
// request that has started is always seen through, since the register may be printing it).
// Between requests the worker refreshes the register's state, which status requests read from
// the cache without waiting for the register.
//
// Documents go through the journal: the register's serial number and counters (counter_cache.h)
// are written with the request (pending) before the first byte of the document goes to the
// register, and the outcome after. An entry left pending (the service stopped, the register's
// answer was lost, its outcome could not be written) is settled from the counters of the register
// with the same serial number before the worker takes any other document. Another register on the
// port leaves it pending and the register refuses documents until the first one is back or a
// technician resolves the entry. After a link failure the port is closed and opened again at the
// next state refresh, so a register that comes back is used again.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "service/config.h"
#include "service/counter_cache.h"
#include "service/journal.h"
#include "service/journal_facts.h"
#include "service/log.h"
#include "service/replies.h"
#include "service/requests.h"

namespace feliks::fiscal {
class TDriver;
}
namespace feliks::host {
class HostSession;
}

namespace feliks::service {

class RegisterWorker {
 public:
  // `log` hears of the register's state changes (connected, lost, paper).
  RegisterWorker(RegisterConfig config, const ServiceConfig& limits, Journal& journal, Log& log);
  ~RegisterWorker();
  RegisterWorker(const RegisterWorker&) = delete;
  RegisterWorker& operator=(const RegisterWorker&) = delete;

  // Starts the thread: connect, settle the journal's pending entries, then serve the queue.
  void Start();
  void Stop();

  const std::string& Id() const { return config_.id; }

  // A document request (already mapped). Answers the recorded outcome for a key seen before.
  Reply Document(const std::string& key, const std::string& canonicalBody, DocumentCall call);
  // Reads or writes one of the register's tables (host::kTableNames); `json` empty reads.
  Reply Table(const std::string& name, const std::string& json);
  // A technician's word on a pending entry of this register: `printed` true records it done,
  // false failed (the request may then run again). `note` is kept with the outcome.
  Reply Resolve(const std::string& key, bool printed, const std::string& note);
  // The last known state, at once.
  nlohmann::json Status() const;

 private:
  struct Job;
  using Clock = std::chrono::steady_clock;

  Reply Submit(std::function<Reply()> work);
  // The driver object's device name: its files go to a folder of this name.
  std::string DeviceId() const;
  void Run();
  // Runs on the worker thread only.
  bool EnsureEnabled(int& code, std::string& text);
  void AfterFailure(int code);
  // The journal's answer for this register's `key`: the recorded outcome of the same request
  // when it is done, 409 when the key names another request (or, `anyEntry`, any entry at all);
  // nothing when the request may run.
  std::optional<Reply> Recorded(const std::string& key, const std::string& kind,
                                const std::string& canonicalBody, bool anyEntry);
  Reply RunDocument(const std::string& key, const std::string& canonicalBody,
                    const DocumentCall& call);
  // Settles every pending entry of this register. Answers nothing when none is left, or why a
  // document may not run now (nothing sent).
  std::optional<Reply> SettlePending();
  // The outcome of a pending entry read from the register; nothing when it cannot be read or
  // the register on the port is another one (the entry then says so in its note).
  std::optional<Reply> SettleEntry(const JournalEntry& entry, const DocumentCall& call,
                                   int failedCode, const std::string& failedText);
  nlohmann::json DocumentNumbers();
  void RefreshStatus();
  nlohmann::json PendingJson();
  // Records the outcome; when the disk refuses, keeps it here until it can be written.
  void Finish(const std::string& key, const Reply& reply, EntryState state,
              Journal::Sync sync = Journal::Sync::kNow);
  // The counters a document is journalled with (carried over for a receipt when known; read
  // otherwise), and the drawer for a cash operation (counter_cache.cpp). A result code.
  int ReadCounters(const DocumentCall& call, RegisterCounters& counters);
  // A receipt registered with `numbers` in its answer, after `before` was journalled.
  void ReceiptAnswered(const RegisterCounters& before, const nlohmann::json& numbers);
  // Under mutex_: what a receipt's answer told about the register goes into the status, and
  // stands for a state refresh.
  void TakeReceiptAnswer();
  // Drops the driver's own record of a document it could not settle (and the driver object
  // holding it).
  void ForgetDriverRecord(const std::string& serial);
  // Says why an entry stays pending, unless it says so already.
  void NoteOnce(const JournalEntry& entry, const std::string& note);
  // The document's answer with the marks every answer of this register carries.
  Reply Marked(Reply reply, bool fiscalDocument) const;

  RegisterConfig config_;
  std::size_t queueLimit_;
  std::chrono::milliseconds wait_;
  std::chrono::milliseconds refresh_;
  Journal& journal_;
  Log& log_;

  std::string devicesFolder_;  // the journal's folder
  std::unique_ptr<std::ostream> events_;
  std::unique_ptr<host::HostSession> session_;
  fiscal::TDriver* driver_ = nullptr;
  bool attached_ = false;
  CounterCache counters_;
  std::optional<nlohmann::json> receiptAnswer_;  // the numbers of the last receipt's answer
  bool unsettled_ = true;       // the journal may hold pending entries of this register
  bool otherRegister_ = false;  // the last settlement found another register on the port
  // Outcomes the journal refused to record, by key, with their state: written by the next
  // settlement.
  std::map<std::string, std::pair<Reply, EntryState>> unwritten_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;      // the worker: a job or stop
  std::condition_variable progress_;  // the submitters: a job started or finished
  std::deque<std::shared_ptr<Job>> queue_;
  bool stopping_ = false;
  bool running_ = false;  // a job is running
  bool ready_ = false;    // start-up settlement done
  bool dirty_ = true;     // the state changed since the last refresh
  Clock::time_point lastRefresh_{};
  nlohmann::json status_;  // guarded by mutex_
  StatusFacts facts_;      // the worker thread's own
  std::thread thread_;
};

}  // namespace feliks::service
