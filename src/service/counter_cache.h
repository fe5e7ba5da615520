// The register's counters as the service last knew them: the serial number, the number the next
// receipt gets and the last closed shift. A document's journal entry records them before its
// first byte, and a document whose answer is lost is settled against them.
//
// The port is the service's alone, so between two receipts nothing else moves them: a receipt
// registered with its numbers in its own answer tells the next receipt's numbers, and a steady
// stream of receipts sends no command to read them. They are read again from the register
// after the connection is opened, after any failure or unknown outcome, after any other kind of
// document, once the register has been idle a state refresh interval (its keyboard may have
// been used), and whenever a receipt's answer does not carry the numbers they foretold.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>

#include "fiscal/register_reads.h"

namespace feliks::service {

using fiscal::RegisterCounters;

class CounterCache {
 public:
  // The counters, when they are known without asking the register.
  const std::optional<RegisterCounters>& Known() const { return known_; }
  // What the register answered when asked.
  void Read(RegisterCounters counters) { known_ = std::move(counters); }
  // A receipt begun with the counters `before` was registered, and its answer gave `numbers`
  // ({"shift": the open shift, "receipt": its number}). Only numbers that match what `before`
  // foretold carry over to the next receipt; otherwise nothing is known.
  void ReceiptRegistered(const RegisterCounters& before, const nlohmann::json& numbers);
  void Forget() { known_.reset(); }

 private:
  std::optional<RegisterCounters> known_;
};

}  // namespace feliks::service
