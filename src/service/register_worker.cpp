#include "service/register_worker.h"

#include <filesystem>
#include <ostream>
#include <sstream>

#include "core/ole_date.h"
#include "core/result_codes.h"
#include "feliks/equipment_manager.h"
#include "feliks/host_session.h"
#include "feliks/service_commands.h"
#include "feliks/variant_json.h"
#include "fiscal/driver.h"
#include "fiscal/unsettled_record.h"

namespace feliks::service {
namespace {

using nlohmann::json;

// Codes after which the register may or may not have done the command, or the line is gone.
bool IsLinkCode(int code) {
  return device::IsLinkFailure(code) || code == rc::kReceiptOutcomeUnknown ||
         code == rc::kPortUnavailable || code == rc::kPortBusy || code == rc::kPortWriteError ||
         code == rc::kPortReadError || code == rc::kDeviceNotEnabled ||
         code == rc::kDeviceNotInitialized || code == rc::kUnknownError;
}

std::string IsoDate(OleDate date) {
  const DateTimeParts p = SplitOleDate(date);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", p.year, p.month, p.day,
                p.hour, p.minute, p.second);
  return buffer;
}

json NumbersFromOutData(const Variant& out) {
  json j = json::object();
  if (out.Kind() != VarKind::Array) return j;
  const VariantArray& a = out.AsArray();
  if (a.Dims() != 1 || a.Bound(0).count < 4) return j;
  const std::int32_t lower = a.Bound(0).lower;
  j["shift"] = a.At(lower).ToInt();
  j["receipt"] = a.At(lower + 1).ToInt();
  j["document"] = a.At(lower + 2).ToInt();
  if (a.At(lower + 3).Kind() == VarKind::Date) j["date"] = IsoDate(a.At(lower + 3).AsDate());
  return j;
}

std::string ModelName(device::TDeviceModel model) {
  switch (model) {
    case device::devFeliksRMK:
      return "ФЕЛИКС РМК";
    case device::devFeliksPTK:
      return "ФЕЛИКС ПТК";
    case device::devFeliks80K:
      return "ФЕЛИКС - 80К";
    case device::devUnknown:
      break;
  }
  return "";
}

// The numbers of a receipt from the counters read before it: it got the number the register
// offered, in the shift after the last closed one.
json ReceiptNumbers(const JournalEntry& entry) {
  const std::int64_t receipt = entry.receiptBefore.value_or(0);
  return {
      {"shift", entry.shiftBefore.value_or(0) + 1}, {"receipt", receipt}, {"document", receipt}};
}

// A Z report answers the shift it closed: the driver's shift number after it is the next one's.
void NameClosedShift(json& result, const JournalEntry& entry) {
  if (entry.shiftBefore && result.is_object()) result["shift"] = *entry.shiftBefore + 1;
}

}  // namespace

struct RegisterWorker::Job {
  std::function<Reply()> work;
  bool started = false;
  bool done = false;
  Reply reply;
};

Reply ErrorReply(int httpStatus, int code, const std::string& detail, const std::string& text) {
  Reply r;
  r.httpStatus = httpStatus;
  r.body = {{"error",
             {{"code", code},
              {"text", text.empty() ? GetResultCodeDescription(code) : text},
              {"detail", detail}}}};
  return r;
}

int HttpStatusForCode(int code) {
  if (code == rc::kOk) return 200;
  if (code == rc::kBadParameters || code == rc::kCommandNotSupported ||
      code == rc::kTaxOutOfRange || code == rc::kPaymentOutOfRange ||
      code == rc::kDepartmentOutOfRange) {
    return 400;
  }
  if (code == rc::kBusy) return 503;
  if (IsLinkCode(code)) return 502;
  return 422;  // the register refused (no paper, shift over 24 hours, not enough cash, ...)
}

RegisterWorker::RegisterWorker(RegisterConfig config, const ServiceConfig& limits, Journal& journal)
    : config_(std::move(config)),
      queueLimit_(limits.queueLimit),
      wait_(limits.waitMs),
      refresh_(limits.statusRefreshMs),
      journal_(journal) {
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
    if (unsettled_) SettlePending();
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
  if (auto entry = journal_.Find(key)) {
    if (entry->body != canonicalBody) {
      return ErrorReply(409, rc::kBadParameters,
                        "the key " + key + " was used for another request (" + entry->registerId +
                            ", " + entry->kind + ")");
    }
    if (entry->state == EntryState::kDone) {
      Reply r{entry->httpStatus, json::parse(entry->outcome, nullptr, false), true};
      return Marked(std::move(r), fiscalDocument);
    }
  }
  return Marked(Submit([this, key, canonicalBody, call = std::move(call)] {
                  return RunDocument(key, canonicalBody, call);
                }),
                fiscalDocument);
}

namespace {

// An answer for a document that did not reach the register: the request may be repeated.
Reply NotSent(int httpStatus, int code, const std::string& detail, const std::string& text = {}) {
  Reply r = ErrorReply(httpStatus, code, detail + "; nothing was sent", text);
  r.body["error"]["sent"] = false;
  return r;
}

}  // namespace

Reply RegisterWorker::RunDocument(const std::string& key, const std::string& canonicalBody,
                                  const DocumentCall& call) {
  // Nothing is printed that the journal cannot keep: the file written must still be the one
  // the next start will read.
  std::string why;
  if (!journal_.StillInPlace(why)) {
    return NotSent(503, rc::kNotReady,
                   why +
                       ". Keys recorded there are lost to this service: stop it, restore the "
                       "journal, and start it again");
  }
  int code = 0;
  std::string text;
  if (!EnsureEnabled(code, text)) {
    return NotSent(HttpStatusForCode(code), code, "register " + config_.id + ": connection failed",
                   text);
  }
  if (unsettled_) {
    if (auto refused = SettlePending()) return *refused;
  }
  if (auto entry = journal_.Find(key)) {
    if (entry->body != canonicalBody) {
      return ErrorReply(409, rc::kBadParameters,
                        "the key " + key + " was used for another request");
    }
    if (entry->state == EntryState::kDone) {
      return Reply{entry->httpStatus, json::parse(entry->outcome, nullptr, false), true};
    }
  }
  // The register's identity and the counters the document moves, read before it: the
  // settlement's reference. A line that fails here has carried nothing of the document.
  JournalEntry entry;
  entry.key = key;
  entry.registerId = config_.id;
  entry.kind = call.kind;
  entry.body = canonicalBody;
  entry.fiscal = !config_.isVirtual && call.fiscal;
  Currency cash;
  code = ReadCounters(call, cash);
  if (code != rc::kOk) {
    AfterFailure(code);
    return NotSent(HttpStatusForCode(code), code,
                   "register " + config_.id + ": its state could not be read",
                   driver_->GetDriverResultDescription(code));
  }
  // Until this document is answered with its numbers, the next one reads them again.
  const RegisterCounters before = *counters_.Known();
  counters_.Forget();
  entry.serial = before.serial;
  if (call.counter == Counter::kCash) {
    entry.cashBefore = cash.scaled;
  } else if (call.counter != Counter::kNone) {
    entry.receiptBefore = before.nextReceipt;
    entry.shiftBefore = before.closedShift;
  }
  if (!journal_.Begin(entry)) {
    if (auto other = journal_.Find(key)) {
      return ErrorReply(409, rc::kBadParameters,
                        "the key " + key + " is in use by another request");
    }
    return NotSent(503, rc::kUnknownError, "the journal could not record the request");
  }
  const host::CallRecord record = session_->Call(call.method, {call.inData});
  Reply reply;
  if (record.Succeeded()) {
    json result = json::object();
    if (record.args.size() > 1) result = NumbersFromOutData(record.args[1]);
    if (call.counter == Counter::kReceipt) ReceiptAnswered(before, result);
    // The receipt got the number the register offered before it; the driver's own reading
    // after the document may have been lost on the line.
    if (call.counter == Counter::kReceipt && result.value("receipt", 0) <= 0) {
      result = ReceiptNumbers(entry);
    }
    if (call.counter == Counter::kShift) NameClosedShift(result, entry);
    reply.body = {{"key", key},
                  {"register", config_.id},
                  {"kind", call.kind},
                  {"fiscal", entry.fiscal},
                  {"result", result}};
    // A receipt's outcome reaches the disk itself with the next request's row: until then a
    // power loss leaves it pending, settled from the receipt counter like a lost answer.
    Finish(key, reply, EntryState::kDone,
           call.counter == Counter::kReceipt ? Journal::Sync::kLater : Journal::Sync::kNow);
    return reply;
  }
  code = rc::kUnknownError;
  text.clear();
  if (record.args.size() > 1 && record.args[1].Kind() == VarKind::Array) {
    const VariantArray& out = record.args[1].AsArray();
    if (out.Dims() == 1 && out.Bound(0).count >= 2) {
      code = out.At(out.Bound(0).lower).ToInt();
      text = out.At(out.Bound(0).lower + 1).ToString();
    }
  } else if (record.exception) {
    text = record.exception->description;
  }
  AfterFailure(code);
  if (IsLinkCode(code)) ForgetDriverRecord(entry.serial);
  // Whatever the driver says, the counters tell whether the register registered the document.
  entry.state = EntryState::kPending;
  if (call.counter != Counter::kNone || IsLinkCode(code)) {
    if (auto settled = SettleEntry(entry, call, code, text)) return *settled;
    unsettled_ = true;
    const std::string said = GetResultCodeDescription(code, text);
    if (auto still = journal_.Find(key); still && still->note.empty()) {
      NoteOnce(*still, "the register's answer was lost (" + said +
                           "); the outcome is read from the register when it answers");
    }
    return ErrorReply(
        502, code,
        "register " + config_.id +
            ": the outcome is not known yet; it will be settled "
            "from the register before its next document; repeat the request with the same key",
        text);
  }
  reply = ErrorReply(HttpStatusForCode(code), code, "register " + config_.id + ": " + call.method,
                     text);
  Finish(key, reply, EntryState::kFailed);
  return reply;
}

void RegisterWorker::Finish(const std::string& key, const Reply& reply, EntryState state,
                            Journal::Sync sync) {
  Reply recorded = reply;
  if (recorded.body.is_object() && !recorded.body.contains("fiscal") &&
      !recorded.body.contains("error")) {
    recorded.body["fiscal"] = !config_.isVirtual;
  }
  if (journal_.Finish(key, state, recorded.httpStatus, recorded.body.dump(), sync)) {
    unwritten_.erase(key);
    return;
  }
  // The entry stays pending on the disk: it is settled (from here, or from the register after
  // a restart) before this register's next document, and a repeat of its key settles it.
  unwritten_[key] = {recorded, state};
  unsettled_ = true;
}

void RegisterWorker::ForgetDriverRecord(const std::string& serial) {
  if (driver_ == nullptr) return;
  // The driver remembers a receipt whose outcome it could not tell, to answer the host's retry
  // of the same content without printing it again. Here the journal settles every document by
  // its key before the next one; the driver's record would take the next sale of the same items
  // for that retry and print nothing. It lives in the driver object and in a file beside it:
  // both go, and a new object is attached at the next use.
  const std::string file = fiscal::UnsettledRecordFile(driver_->Log().EffectiveFolder(), serial);
  if (driver_->Enabled()) driver_->Disable();
  driver_ = nullptr;
  attached_ = false;
  session_.reset();
  std::error_code ignored;
  if (!file.empty()) std::filesystem::remove(file, ignored);
}

void RegisterWorker::NoteOnce(const JournalEntry& entry, const std::string& note) {
  if (entry.note != note) journal_.Note(entry.key, note);
}

json RegisterWorker::DocumentNumbers() {
  fiscal::DocumentResult doc;
  doc.RecDate = LocalNow();
  if (driver_->ReadFiscalParams(doc) != rc::kOk) return json::object();
  return {{"shift", doc.DayNum},
          {"receipt", doc.RecNum},
          {"document", doc.DocumentNum},
          {"date", IsoDate(doc.RecDate)}};
}

std::optional<Reply> RegisterWorker::SettleEntry(const JournalEntry& entry,
                                                 const DocumentCall& call, int failedCode,
                                                 const std::string& failedText) {
  // An outcome known here but refused by the disk is written now.
  if (auto it = unwritten_.find(entry.key); it != unwritten_.end()) {
    const auto [reply, state] = it->second;
    Finish(entry.key, reply, state);
    if (unwritten_.count(entry.key) != 0) return std::nullopt;
    Reply r = reply;
    r.body["settled"] = true;
    return r;
  }
  if (call.counter == Counter::kNone) {
    // Nothing on the register tells whether it was printed; it is not fiscal, so the request
    // may be sent again.
    Reply r =
        ErrorReply(502, rc::kReceiptOutcomeUnknown,
                   "register " + config_.id + ": whether the " + entry.kind +
                       " was printed is unknown (see the paper); the request may be repeated",
                   failedCode ? GetResultCodeDescription(failedCode, failedText) : std::string());
    Finish(entry.key, r, EntryState::kFailed);
    return r;
  }
  int code = 0;
  std::string text;
  if (!EnsureEnabled(code, text)) {
    NoteOnce(entry, "register " + config_.id + " cannot be reached (" +
                        GetResultCodeDescription(code, text) +
                        "); the outcome is read from it when it answers");
    return std::nullopt;
  }
  auto& device = driver_->Device();
  device::TECRState ecr;
  if (const int r = device.GetECRState(ecr); r != rc::kOk) {
    AfterFailure(r);
    return std::nullopt;
  }
  // Only the register the document went to can tell its fate.
  if (!entry.serial.empty() && ecr.SerialNum != entry.serial) {
    otherRegister_ = true;
    NoteOnce(entry, "begun on the register with serial number " + entry.serial +
                        ", but the register on this port now has serial number " + ecr.SerialNum +
                        ": the entry stays pending until register " + entry.serial +
                        " is back on the port, or a technician resolves it");
    return std::nullopt;
  }
  bool registered = false;
  if (call.counter == Counter::kCash) {
    Currency cash;
    if (const int r = device.GetCash(cash); r != rc::kOk) {
      AfterFailure(r);
      return std::nullopt;
    }
    registered = entry.cashBefore && cash.scaled == *entry.cashBefore + call.cashDelta.scaled;
  } else {
    registered = call.counter == Counter::kReceipt
                     ? entry.receiptBefore && ecr.RecNumber == *entry.receiptBefore + 1
                     : entry.shiftBefore && ecr.DayNumber == *entry.shiftBefore + 1;
  }
  Reply r;
  if (registered) {
    r.body = {
        {"key", entry.key},
        {"register", config_.id},
        {"kind", entry.kind},
        {"fiscal", entry.fiscal},
        {"result", call.counter == Counter::kReceipt ? ReceiptNumbers(entry) : DocumentNumbers()},
        {"settled", true}};
    if (call.counter == Counter::kShift) NameClosedShift(r.body["result"], entry);
    Finish(entry.key, r, EntryState::kDone);
  } else {
    const int shown = failedCode ? failedCode : rc::kNoAnswer;
    r = ErrorReply(HttpStatusForCode(shown), shown,
                   "register " + config_.id + ": the " + entry.kind +
                       " was not registered; the request may be repeated",
                   failedCode ? GetResultCodeDescription(failedCode, failedText) : std::string());
    Finish(entry.key, r, EntryState::kFailed);
  }
  return r;
}

std::optional<Reply> RegisterWorker::SettlePending() {
  counters_.Forget();
  std::optional<Reply> refused;
  for (const JournalEntry& entry : journal_.Pending(config_.id)) {
    DocumentCall call;
    try {
      // The kind and body say which counter the entry relies on.
      const auto space = entry.body.find(' ', entry.registerId.size() + 1);
      const json body = json::parse(entry.body.substr(space + 1));
      call = MapDocument(entry.kind, body);
    } catch (const std::exception&) {
      call.kind = entry.kind;
    }
    otherRegister_ = false;
    if (SettleEntry(entry, call, 0, {}) || refused) continue;
    if (otherRegister_) {
      const auto still = journal_.Find(entry.key);
      refused = NotSent(409, rc::kNotReady,
                        "register " + config_.id + ": the outcome of " + entry.kind + " " +
                            entry.key + " is unknown: " + (still ? still->note : std::string()) +
                            " (POST /api/requests/" + entry.key + "/resolve)");
    } else if (unwritten_.count(entry.key) != 0) {
      refused = NotSent(
          503, rc::kUnknownError,
          "register " + config_.id + ": the journal cannot record the outcome of " + entry.key);
    } else {
      refused = NotSent(502, rc::kNoAnswer,
                        "register " + config_.id +
                            " does not answer, and the outcome of an earlier document (" +
                            entry.key + ") is still unknown");
    }
  }
  unsettled_ = refused.has_value();
  return refused;
}

Reply RegisterWorker::Resolve(const std::string& key, bool printed, const std::string& note) {
  return Submit([this, key, printed, note]() -> Reply {
    const auto entry = journal_.Find(key);
    if (!entry || entry->registerId != config_.id) {
      return ErrorReply(404, rc::kBadParameters,
                        "register " + config_.id + " has no request with this key");
    }
    if (entry->state != EntryState::kPending) {
      return ErrorReply(409, rc::kBadParameters,
                        "the request " + key + " is " + Journal::StateName(entry->state) +
                            " already; only a pending one is resolved");
    }
    const std::string said =
        "resolved by a technician" + (note.empty() ? std::string() : ": " + note);
    Reply r;
    if (printed) {
      r.body = {{"key", key},
                {"register", config_.id},
                {"kind", entry->kind},
                {"fiscal", entry->fiscal},
                {"result", json::object()},
                {"resolved", said}};
    } else {
      r = ErrorReply(422, rc::kReceiptOutcomeUnknown,
                     "register " + config_.id + ": the " + entry->kind + " was not printed (" +
                         said + "); the request may be repeated");
    }
    Finish(key, r, printed ? EntryState::kDone : EntryState::kFailed);
    if (unwritten_.count(key) != 0) {
      return ErrorReply(503, rc::kUnknownError, "the journal could not record the resolution");
    }
    unsettled_ = !journal_.Pending(config_.id).empty();
    Reply answer;
    answer.body = {{"key", key}, {"state", printed ? "done" : "failed"}, {"outcome", r.body}};
    return answer;
  });
}

json RegisterWorker::PendingJson() {
  // What the technician must look at: documents whose outcome is not known yet, and why.
  json pending = json::array();
  for (const JournalEntry& e : journal_.Pending(config_.id)) {
    pending.push_back({{"key", e.key},
                       {"kind", e.kind},
                       {"created", e.created},
                       {"serial", e.serial},
                       {"note", e.note}});
  }
  return pending;
}

void RegisterWorker::RefreshStatus() {
  json s = {{"id", config_.id}, {"virtual", config_.isVirtual}, {"fiscal", !config_.isVirtual}};
  // The register has been idle a while: its keyboard may have been used, the next document
  // reads its counters.
  counters_.Forget();
  int code = 0;
  std::string text;
  if (EnsureEnabled(code, text)) {
    auto& device = driver_->Device();
    device::TECRState ecr;
    std::uint8_t stateCode = 0, flags = 0;
    Currency cash;
    code = device.GetECRState(ecr);
    if (code == rc::kOk) code = device.GetECRStateCode(stateCode, flags);
    if (code == rc::kOk) code = device.GetCash(cash);
    if (code == rc::kOk) {
      s["connected"] = true;
      s["state"] = "ready";
      s["model"] = ModelName(driver_->Model());
      s["serial"] = ecr.SerialNum;
      s["shiftOpen"] = (ecr.Flags & 0x02) != 0;
      s["shiftNumber"] = ecr.DayNumber;  // the last closed shift
      s["receiptOpen"] = ecr.RecState != 0;
      s["lastReceipt"] = ecr.RecNumber > 0 ? ecr.RecNumber - 1 : 0;
      s["paper"] = (flags & 0x01) ? "out" : "ok";
      s["coverOpen"] = (ecr.Flags & 0x20) != 0;
      s["cash"] = host::VariantToJson(Variant(cash))["currency"];
      s["registerTime"] = IsoDate(ecr.ECRDateTime);
    } else {
      text = driver_->GetDriverResultDescription(code);
      AfterFailure(code);
    }
  }
  if (code != rc::kOk) {
    s["connected"] = false;
    s["state"] = "not answering";
    s["error"] = {{"code", code}, {"text", text}};
  }
  s["pending"] = PendingJson();
  s["unsettled"] = !s["pending"].empty();
  s["updated"] = LocalTimestamp();
  std::lock_guard lock(mutex_);
  status_ = std::move(s);
  lastRefresh_ = Clock::now();
  dirty_ = false;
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
    std::ostringstream out, err;
    bool ok = false;
    Reply reply;
    try {
      ok = host::RunTableCommand(*driver_, {name, jsonText}, {}, out, err);
    } catch (const host::HostError& e) {
      reply = ErrorReply(400, rc::kBadParameters, e.what());
    } catch (const host::VariantJsonError& e) {
      reply = ErrorReply(400, rc::kBadParameters, e.what());
    }
    EnsureEnabled(code, text);
    if (reply.httpStatus != 200) return reply;
    const json result = json::parse(out.str(), nullptr, false);
    if (!ok) {
      std::string message = err.str();
      while (!message.empty() && message.back() == '\n') message.pop_back();
      return ErrorReply(502, rc::kNoAnswer, "register " + config_.id + ": table " + name, message);
    }
    reply.body = result;
    return reply;
  });
}

}  // namespace feliks::service
