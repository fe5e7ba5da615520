#include "service/counter_cache.h"

#include "core/ole_date.h"
#include "core/result_codes.h"
#include "fiscal/driver.h"
#include "fiscal/register_reads.h"
#include "service/register_worker.h"

namespace feliks::service {

using nlohmann::json;

void CounterCache::ReceiptRegistered(const RegisterCounters& before,
                                     const nlohmann::json& numbers) {
  known_.reset();
  const auto number = [&numbers](const char* name) -> std::int64_t {
    if (!numbers.is_object()) return 0;
    const auto it = numbers.find(name);
    return it != numbers.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
  };
  const std::int64_t receipt = number("receipt");
  const std::int64_t shift = number("shift");
  // No numbers (the driver's reading after the receipt was lost), or others than foretold (the
  // register was used by someone else in between): they are read again.
  if (receipt <= 0 || receipt != before.nextReceipt || shift != before.closedShift + 1) return;
  RegisterCounters next;
  next.serial = before.serial;
  next.nextReceipt = before.nextReceipt + 1;
  next.closedShift = before.closedShift;
  known_ = std::move(next);
}

int RegisterWorker::ReadCounters(const DocumentCall& call, RegisterCounters& counters) {
  if (call.counter == Counter::kReceipt && counters_.Known()) {
    counters = *counters_.Known();
    return rc::kOk;
  }
  const int code = fiscal::ReadCounters(*driver_, counters, call.counter == Counter::kCash);
  if (code == rc::kOk) counters_.Read(counters);
  return code;
}

void RegisterWorker::ReceiptAnswered(const RegisterCounters& before,
                                     const nlohmann::json& numbers) {
  counters_.ReceiptRegistered(before, numbers);
  if (counters_.Known()) receiptAnswer_ = numbers;
}

void RegisterWorker::TakeReceiptAnswer() {
  if (!receiptAnswer_) return;
  const json numbers = std::move(*receiptAnswer_);
  receiptAnswer_.reset();
  // A register shown as lost is read in full first.
  if (!status_.value("connected", false)) return;
  // It answered a receipt just now: its shift is open, no receipt is, and the last one is
  // this. The rest of the state is read when the register has been idle a refresh interval, so
  // a stream of receipts is not interleaved with state reads.
  std::optional<bool> wasOpen;
  if (status_.contains("shiftOpen")) wasOpen = status_["shiftOpen"].get<bool>();
  status_["shiftOpen"] = true;
  status_["receiptOpen"] = false;
  status_["lastReceipt"] = numbers["receipt"];
  // What the journal tells of the shift and the receipt (its amount, the shift's age) follows.
  facts_.Add(status_, journal_, config_.id, wasOpen, LocalNow());
  lastRefresh_ = Clock::now();
}

}  // namespace feliks::service
