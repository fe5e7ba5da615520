#include "service/counter_cache.h"

#include "core/result_codes.h"
#include "fiscal/driver.h"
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
  known_ = RegisterCounters{before.serial, receipt + 1, before.closedShift};
}

int RegisterWorker::ReadCounters(const DocumentCall& call, Currency& cash) {
  if (call.counter == Counter::kReceipt && counters_.Known()) return rc::kOk;
  auto& device = driver_->Device();
  device::TECRState ecr;
  int code = device.GetECRState(ecr);
  if (code == rc::kOk && call.counter == Counter::kCash) code = device.GetCash(cash);
  if (code == rc::kOk) counters_.Read({ecr.SerialNum, ecr.RecNumber, ecr.DayNumber});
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
  status_["shiftOpen"] = true;
  status_["receiptOpen"] = false;
  status_["lastReceipt"] = numbers["receipt"];
  lastRefresh_ = Clock::now();
}

}  // namespace feliks::service
