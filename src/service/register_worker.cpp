#include "service/register_worker.h"

#include <filesystem>
#include <ostream>

#include "core/result_codes.h"
#include "fiscal/driver.h"
#include "host/equipment_manager.h"
#include "host/host_session.h"
#include "host/service_commands.h"
#include "host/variant_json.h"

namespace feliks::service {

using nlohmann::json;

struct RegisterWorker::Job {
  std::function<Reply()> work;
  bool started = false;
  bool done = false;
  Reply reply;
};

RegisterWorker::RegisterWorker(RegisterConfig config, const ServiceConfig& limits, Journal& journal,
                               Log& log)
    : config_(std::move(config)),
      queueLimit_(limits.queueLimit),
      wait_(limits.waitMs),
      refresh_(limits.statusRefreshMs),
      journal_(journal),
      log_(log) {
  // Events and log records of the driver's host call-backs go nowhere: the journal and the
  // status are the service's record.
  events_ = std::make_unique<std::ostream>(nullptr);
  // The driver's own files (the virtual register's tape, its record of an unsettled receipt)
  // live beside the journal, in a folder of the register's own.
  std::error_code ignored;
  const std::filesystem::path journalPath = std::filesystem::absolute(limits.journal, ignored);
  devicesFolder_ = journalPath.parent_path().string();
  const std::filesystem::path own = journalPath.parent_path() / DeviceId();
  std::filesystem::create_directories(own, ignored);
  std::filesystem::permissions(own, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace, ignored);
  // A record the driver left of an unsettled receipt (the service stopped before it could
  // drop it): the journal settles that receipt, see ForgetDriverRecord.
  for (const auto& file : std::filesystem::directory_iterator(own, ignored)) {
    const std::string name = file.path().filename().string();
    if (name.starts_with("FeliksRMK_Unsettled_")) std::filesystem::remove(file.path(), ignored);
  }
  status_ = {{"id", config_.id},
             {"virtual", config_.isVirtual},
             {"fiscal", !config_.isVirtual},
             {"connected", false},
             {"state", "starting"}};
}

std::string RegisterWorker::DeviceId() const {
  return "feliks-serve-" + config_.id;
}

RegisterWorker::~RegisterWorker() {
  Stop();
}

void RegisterWorker::Start() {
  thread_ = std::thread([this] { Run(); });
}

void RegisterWorker::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  // Whoever still waits gets an answer.
  std::lock_guard lock(mutex_);
  for (auto& job : queue_) {
    job->done = true;
    job->reply = ErrorReply(503, rc::kBusy, "the service is stopping");
  }
  queue_.clear();
  progress_.notify_all();
}

json RegisterWorker::Status() const {
  std::lock_guard lock(mutex_);
  json s = status_;
  s["busy"] = running_;
  s["queued"] = queue_.size();
  return s;
}

Reply RegisterWorker::Submit(std::function<Reply()> work) {
  auto job = std::make_shared<Job>();
  job->work = std::move(work);
  std::unique_lock lock(mutex_);
  if (stopping_) return ErrorReply(503, rc::kBusy, "the service is stopping");
  if (queue_.size() >= queueLimit_ && (running_ || !queue_.empty())) {
    return ErrorReply(503, rc::kBusy,
                      "register " + config_.id + ": " + std::to_string(queue_.size()) +
                          " requests are waiting already; try again later");
  }
  queue_.push_back(job);
  wake_.notify_all();
  const bool started =
      progress_.wait_for(lock, wait_, [&job] { return job->started || job->done; });
  if (!started) {
    std::erase(queue_, job);
    return ErrorReply(503, rc::kBusy,
                      "register " + config_.id + " stayed busy for " +
                          std::to_string(wait_.count()) + " ms; the request was not started");
  }
  // Once begun, a document is seen through: the register may be printing it. The driver bounds
  // every wait on the line.
  progress_.wait(lock, [&job] { return job->done; });
  return job->reply;
}

void RegisterWorker::Run() {
  int code = 0;
  std::string text;
  EnsureEnabled(code, text);
  SettlePending();
  RefreshStatus();
  {
    std::lock_guard lock(mutex_);
    ready_ = true;
  }
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait_until(lock, lastRefresh_ + refresh_,
                       [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      if (!queue_.empty()) {
        job = queue_.front();
        queue_.pop_front();
        job->started = true;
        running_ = true;
      }
    }
    if (job) {
      progress_.notify_all();
      Reply reply;
      try {
        reply = job->work();
      } catch (const std::exception& e) {
        reply = ErrorReply(500, rc::kUnknownError, e.what());
        unsettled_ = true;  // a document it stopped may be pending
      }
      // A document left pending shows at once, not after the register's next state read.
      json pending = unsettled_ ? PendingJson() : json::array();
      facts_.JournalChanged();
      std::lock_guard lock(mutex_);
      job->reply = std::move(reply);
      job->done = true;
      running_ = false;
      dirty_ = true;
      status_["unsettled"] = !pending.empty();
      status_["pending"] = std::move(pending);
      TakeReceiptAnswer();
      progress_.notify_all();
      continue;
    }
    // Outcomes written since are made safe from a power loss while the register is idle.
    journal_.MakeDurable();
    // A register that came back settles what it left pending at once.
    if (unsettled_) {
      SettlePending();
      facts_.JournalChanged();
    }
    RefreshStatus();
  }
}

bool RegisterWorker::EnsureEnabled(int& code, std::string& text) {
  code = rc::kOk;
  text.clear();
  try {
    if (!attached_) {
      host::ManagerOptions manager;
      manager.appProperties["DevicesFolder"] = devicesFolder_;
      session_ = std::make_unique<host::HostSession>(
          fiscal::CreateDriver(),
          std::make_shared<host::HostEquipmentManager>(std::move(manager), *events_));
      for (const auto& record : session_->Attach(DeviceId())) {
        if (!record.Succeeded()) {
          code = rc::kDeviceNotInitialized;
          text = "the driver object refused " + record.name;
          return false;
        }
      }
      const PortSettings port = PortSettingsFor(config_);
      std::vector<host::SettingAssignment> settings{
          {"PortNumber", Variant(std::int32_t{port.portNumber}), {}},
          {std::string(fiscal::kVirtualDeviceSetting), Variant(port.virtualDevice), {}},
          {"BaudRate", Variant(std::int32_t{config_.baud}), {}},
          {"ConnectPassword", Variant(config_.password), {}}};
      if (!config_.operatorPassword.empty()) {
        settings.push_back({"OperatorPassword", Variant(config_.operatorPassword), {}});
      }
      session_->ApplySettings(settings);
      driver_ = dynamic_cast<fiscal::TDriver*>(&session_->Object());
      attached_ = driver_ != nullptr;
      if (!attached_) {
        code = rc::kDeviceNotInitialized;
        return false;
      }
    }
    if (driver_->Enabled()) return true;
    counters_.Forget();  // a new connection: the register may have been used meanwhile
    code = driver_->Enable(text);
  } catch (const std::exception& e) {
    code = rc::kDeviceNotInitialized;
    text = e.what();
  }
  if (code != rc::kOk && text.empty())
    text = driver_ ? driver_->GetDriverResultDescription(code) : "";
  return code == rc::kOk;
}

void RegisterWorker::AfterFailure(int code) {
  // The line may be gone (an adapter pulled, the device replaced): the port is closed and
  // opened again at the next request or state refresh, so a register that comes back on the
  // same path is reached through its new device, not the dead descriptor.
  counters_.Forget();
  if (IsLinkCode(code) && driver_ != nullptr && driver_->Enabled()) driver_->Disable();
}

Reply RegisterWorker::Marked(Reply reply, bool fiscalDocument) const {
  if (reply.body.is_object() && !reply.body.contains("fiscal")) {
    reply.body["fiscal"] = !config_.isVirtual && fiscalDocument;
  }
  return reply;
}

Reply RegisterWorker::Document(const std::string& key, const std::string& canonicalBody,
                               DocumentCall call) {
  const bool fiscalDocument = call.fiscal;
  // A key seen before is answered without waiting for the register when its outcome is known.
  if (auto recorded = Recorded(key, call.kind, canonicalBody, false)) {
    return Marked(std::move(*recorded), fiscalDocument);
  }
  return Marked(Submit([this, key, canonicalBody, call = std::move(call)] {
                  return RunDocument(key, canonicalBody, call);
                }),
                fiscalDocument);
}

Reply RegisterWorker::Table(const std::string& name, const std::string& jsonText) {
  return Submit([this, name, jsonText]() -> Reply {
    int code = 0;
    std::string text;
    if (!EnsureEnabled(code, text)) {
      return ErrorReply(HttpStatusForCode(code), code, "register " + config_.id, text);
    }
    // The table windows connect and disconnect the driver themselves.
    counters_.Forget();
    driver_->Disable();
    std::optional<host::CommandResult> result;
    Reply reply;
    try {
      result = host::RunTable(*driver_, {name, jsonText});
    } catch (const host::HostError& e) {
      reply = ErrorReply(400, rc::kBadParameters, e.what());
    } catch (const host::VariantJsonError& e) {
      reply = ErrorReply(400, rc::kBadParameters, e.what());
    }
    EnsureEnabled(code, text);
    if (!result) return reply;
    if (!result->Ok()) {
      // A refusal is the register's (422 with its code), silence 502: the texts the windows
      // showed say which.
      std::string shown;
      for (const std::string& message : result->messages)
        shown += (shown.empty() ? "" : "; ") + message;
      return ErrorReply(HttpStatusForCode(result->code), result->code,
                        "register " + config_.id + ": table " + name, shown);
    }
    reply.body = json::parse(result->value.dump(-1, ' ', false, json::error_handler_t::replace));
    return reply;
  });
}

}  // namespace feliks::service
