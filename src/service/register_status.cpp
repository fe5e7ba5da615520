// The register's state as status requests read it: refreshed by the worker between documents,
// answered from the cache without waiting for the register.
#include "core/ole_date.h"
#include "core/result_codes.h"
#include "device/register_state.h"
#include "fiscal/driver.h"
#include "fiscal/register_reads.h"
#include "host/variant_json.h"
#include "service/register_worker.h"

namespace feliks::service {

using nlohmann::json;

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
    fiscal::RegisterState state;
    code = fiscal::ReadRegisterState(*driver_, state);
    if (code == rc::kOk) {
      s["connected"] = true;
      s["state"] = "ready";
      s["model"] = std::string(device::ModelName(driver_->Model()));
      s["serial"] = state.counters.serial;
      s["shiftOpen"] = state.shiftOpen;
      s["shiftNumber"] = state.counters.closedShift;  // the last closed shift
      s["receiptOpen"] = state.receiptOpen;
      s["lastReceipt"] = state.counters.nextReceipt > 0 ? state.counters.nextReceipt - 1 : 0;
      s["paper"] = state.paperOut ? "out" : "ok";
      s["coverOpen"] = state.coverOpen;
      s["cash"] = host::VariantToJson(Variant(state.counters.cash))["currency"];
      s["registerTime"] = IsoDate(state.clock);
    } else {
      text = driver_->GetDriverResultDescription(code);
      AfterFailure(code);
    }
  }
  json before;
  {
    std::lock_guard lock(mutex_);
    before = status_;
  }
  if (code != rc::kOk) {
    s["connected"] = false;
    s["state"] = "not answering";
    s["error"] = {{"code", code}, {"text", text}};
    // Which register is missing, and since when: what the last read that reached it said.
    for (const char* known : {"model", "serial"}) {
      if (before.contains(known)) s[known] = before[known];
    }
    s["lostSince"] = before.value("connected", false) || !before.contains("lostSince")
                         ? json(LocalTimestamp())
                         : before["lostSince"];
  } else {
    std::optional<bool> wasOpen;
    if (before.value("serial", "") == s["serial"] && before.contains("shiftOpen")) {
      wasOpen = before["shiftOpen"].get<bool>();
    }
    facts_.Add(s, journal_, config_.id, wasOpen, LocalNow());
  }
  s["pending"] = PendingJson();
  s["unsettled"] = !s["pending"].empty();
  s["updated"] = LocalTimestamp();
  std::vector<std::pair<LogLevel, std::string>> changes;
  {
    std::lock_guard lock(mutex_);
    changes = RegisterStateChanges(status_, s);
    status_ = std::move(s);
    lastRefresh_ = Clock::now();
    dirty_ = false;
  }
  for (const auto& [level, line] : changes) log_.Write(level, line);
}

}  // namespace feliks::service
