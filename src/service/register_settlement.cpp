// The journal's side of a document: the request recorded with the register's counters before
// the first byte, the outcome after, and the settlement of an entry whose outcome was lost, read
// from the same register's counters.
#include <filesystem>

#include "core/result_codes.h"
#include "fiscal/driver.h"
#include "fiscal/register_reads.h"
#include "fiscal/unsettled_record.h"
#include "host/host_session.h"
#include "service/register_worker.h"

namespace feliks::service {
namespace {

using nlohmann::json;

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

// An answer for a document that did not reach the register: the request may be repeated.
Reply NotSent(int httpStatus, int code, const std::string& detail, const std::string& text = {}) {
  Reply r = ErrorReply(httpStatus, code, detail + "; nothing was sent", text);
  r.body["error"]["sent"] = false;
  return r;
}

}  // namespace

std::optional<Reply> RegisterWorker::Recorded(const std::string& key, const std::string& kind,
                                              const std::string& canonicalBody, bool anyEntry) {
  const auto entry = journal_.Find(config_.id, key);
  if (!entry) return std::nullopt;
  const bool same = entry->kind == kind && entry->body == canonicalBody;
  if (same && entry->state == EntryState::kDone) {
    return Reply{entry->httpStatus, json::parse(entry->outcome, nullptr, false), true};
  }
  if (same && !anyEntry) return std::nullopt;
  return ErrorReply(409, rc::kBadParameters,
                    "register " + config_.id + ": the key " + key +
                        " was used for another request (" + entry->kind + ", " + entry->created +
                        ")");
}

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
  if (auto recorded = Recorded(key, call.kind, canonicalBody, false)) return *recorded;
  // The register's identity and the counters the document moves, read before it: the
  // settlement's reference. A line that fails here has carried nothing of the document.
  JournalEntry entry;
  entry.key = key;
  entry.registerId = config_.id;
  entry.kind = call.kind;
  entry.body = canonicalBody;
  entry.fiscal = !config_.isVirtual && call.fiscal;
  RegisterCounters before;
  code = ReadCounters(call, before);
  if (code != rc::kOk) {
    AfterFailure(code);
    return NotSent(HttpStatusForCode(code), code,
                   "register " + config_.id + ": its state could not be read",
                   driver_->GetDriverResultDescription(code));
  }
  // Until this document is answered with its numbers, the next one reads them again.
  counters_.Forget();
  entry.serial = before.serial;
  if (call.counter == Counter::kCash) {
    entry.cashBefore = before.cash.scaled;
  } else if (call.counter != Counter::kNone) {
    entry.receiptBefore = before.nextReceipt;
    entry.shiftBefore = before.closedShift;
  }
  switch (journal_.Begin(entry)) {
    case Journal::Begun::kYes:
      break;
    case Journal::Begun::kKeyInUse:
      if (auto recorded = Recorded(key, call.kind, canonicalBody, true)) return *recorded;
      [[fallthrough]];
    case Journal::Begun::kNotDurable:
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
    if (auto still = journal_.Find(config_.id, key); still && still->note.empty()) {
      NoteOnce(*still, "ответ кассы потерян (" + said +
                           "); исход будет прочитан с кассы, когда она ответит");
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
  if (journal_.Finish(config_.id, key, state, recorded.httpStatus, recorded.body.dump(), sync)) {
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
  if (entry.note != note) journal_.Note(config_.id, entry.key, note);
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
    NoteOnce(entry, "нет связи с кассой " + config_.id + " (" +
                        GetResultCodeDescription(code, text) +
                        "); исход будет прочитан с кассы, когда она ответит");
    return std::nullopt;
  }
  // Serial number and counters in one operation: the link's recovery covers both reads.
  fiscal::RegisterCounters now;
  if (const int r = fiscal::ReadCounters(*driver_, now, call.counter == Counter::kCash);
      r != rc::kOk) {
    AfterFailure(r);
    return std::nullopt;
  }
  // Only the register the document went to can tell its fate.
  if (!entry.serial.empty() && now.serial != entry.serial) {
    otherRegister_ = true;
    NoteOnce(entry, "начат на кассе с заводским номером " + entry.serial +
                        ", а на этом порту теперь касса с номером " + now.serial +
                        ": исход неизвестен, пока касса " + entry.serial +
                        " не вернется на порт или техник не решит его");
    return std::nullopt;
  }
  bool registered = false;
  if (call.counter == Counter::kCash) {
    registered = entry.cashBefore && now.cash.scaled == *entry.cashBefore + call.cashDelta.scaled;
  } else {
    registered = call.counter == Counter::kReceipt
                     ? entry.receiptBefore && now.nextReceipt == *entry.receiptBefore + 1
                     : entry.shiftBefore && now.closedShift == *entry.shiftBefore + 1;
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
      call = MapDocument(entry.kind, json::parse(entry.body));
    } catch (const std::exception&) {
      call.kind = entry.kind;
    }
    otherRegister_ = false;
    if (SettleEntry(entry, call, 0, {}) || refused) continue;
    if (otherRegister_) {
      const auto still = journal_.Find(config_.id, entry.key);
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
    const auto entry = journal_.Find(config_.id, key);
    if (!entry) {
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

}  // namespace feliks::service
