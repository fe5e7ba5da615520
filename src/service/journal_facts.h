// What the journal knows that the register does not tell: when its open shift began (the
// register refuses sales once a shift is 24 hours old but has no command that says when it
// opened), the amount of its last receipt, and what each journal entry was worth.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "core/variant.h"
#include "service/journal.h"

namespace feliks::service {

// Adds to a register's status (as read from the register: "serial", "shiftOpen",
// "shiftNumber", "lastReceipt") what the journal and earlier reads tell: "currentShift",
// "shiftOpened", "shiftOpenedExact", "shiftAgeMinutes", "lastReceiptAmount",
// "lastReceiptTime". The journal is asked again only when the register's counters moved or
// the journal changed, not at every state read.
class StatusFacts {
 public:
  // A document or a settlement of this register wrote to the journal.
  void JournalChanged() { stale_ = true; }
  // `wasOpen`: what the read before this one found (none: not read yet, or another register).
  void Add(nlohmann::json& status, Journal& journal, const std::string& registerId,
           std::optional<bool> wasOpen, OleDate now);

 private:
  bool stale_ = true;
  std::string key_;  // the counters the journal was asked about
  std::optional<JournalEntry> first_;
  std::optional<JournalEntry> lastReceipt_;
  // When the shift was seen to open without a document of this journal: the first state read
  // that found it open after one that found it closed.
  std::string observedKey_;
  std::string observedOpened_;  // local "YYYY-MM-DD HH:MM:SS"
};

// A journal entry's amount ("52.90") and the receipt's "type" or the cash "direction", read
// from its stored request; an empty object when it has none.
nlohmann::json DocumentSummary(const JournalEntry& entry);

// "YYYY-MM-DD HH:MM:SS" (or with a "T") local time; none when it is not one.
std::optional<OleDate> ParseLocalTimestamp(const std::string& text);

// An amount as the API writes it: "52.90", with four decimals only when it has them.
std::string MoneyText(Currency amount);

}  // namespace feliks::service
