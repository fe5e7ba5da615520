// One register behind the service: its driver object, its queue and its cached state.
//
// Requests to the register run one at a time, in arrival order, on the worker's own thread; the
// queue is bounded and a request waits for its turn at most the configured time (then 503; a
// request that has started is always seen through, since the register may be printing it).
// Between requests the worker refreshes the register's state, which status requests read from
// the cache without waiting for the register.
//
// Documents go through the journal: the register's counters are read and the request written
// (pending) before the first byte of the document goes to the register, and the outcome after.
// An entry left pending (the service stopped, the register's answer was lost and the driver
// could not tell) is settled from the counters before the worker takes any other document.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "service/config.h"
#include "service/journal.h"
#include "service/requests.h"

namespace feliks::fiscal {
class TDriver;
}
namespace feliks::host {
class HostSession;
}

namespace feliks::service {

// What goes back to the HTTP client.
struct Reply {
  int httpStatus = 200;
  nlohmann::json body;
  bool replayed = false;  // the recorded outcome of an earlier request with the same key
};

// The error body: {"error": {"code", "text", "detail"}}; the text is the driver's for `code`.
Reply ErrorReply(int httpStatus, int code, const std::string& detail, const std::string& text = {});
// The HTTP status that fits a driver result code.
int HttpStatusForCode(int code);

class RegisterWorker {
 public:
  RegisterWorker(RegisterConfig config, const ServiceConfig& limits, Journal& journal);
  ~RegisterWorker();
  RegisterWorker(const RegisterWorker&) = delete;
  RegisterWorker& operator=(const RegisterWorker&) = delete;

  // Starts the thread: connect, settle the journal's pending entries, then serve the queue.
  void Start();
  void Stop();

  const std::string& Id() const { return config_.id; }

  // A document request (already mapped). Answers the recorded outcome for a key seen before.
  Reply Document(const std::string& key, const std::string& canonicalBody, DocumentCall call);
  // Reads or writes one of the register's tables ("header-footer", "operators", "departments",
  // "options"); `json` empty reads.
  Reply Table(const std::string& name, const std::string& json);
  // The last known state, at once.
  nlohmann::json Status() const;

 private:
  struct Job;
  using Clock = std::chrono::steady_clock;

  Reply Submit(std::function<Reply()> work);
  void Run();
  // Runs on the worker thread only.
  bool EnsureEnabled(int& code, std::string& text);
  void AfterFailure(int code);
  Reply RunDocument(const std::string& key, const std::string& canonicalBody,
                    const DocumentCall& call);
  // Settles every pending entry of this register; false while any stays unknown.
  bool SettlePending();
  // The outcome of a pending entry read from the register; nothing when it cannot be read.
  std::optional<Reply> SettleEntry(const JournalEntry& entry, const DocumentCall& call,
                                   int failedCode, const std::string& failedText);
  nlohmann::json DocumentNumbers();
  void RefreshStatus();
  void Finish(const std::string& key, const Reply& reply, EntryState state);

  RegisterConfig config_;
  std::size_t queueLimit_;
  std::chrono::milliseconds wait_;
  std::chrono::milliseconds refresh_;
  Journal& journal_;

  std::unique_ptr<std::ostream> events_;
  std::unique_ptr<host::HostSession> session_;
  fiscal::TDriver* driver_ = nullptr;
  bool attached_ = false;
  bool unsettled_ = true;  // the journal may hold pending entries of this register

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
  std::thread thread_;
};

}  // namespace feliks::service
