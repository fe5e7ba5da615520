/*
 * Turns what the journal recorded into status facts the register does not report.
 * ParseLocalTimestamp reads the journal's local timestamps as OleDate values, MoneyText writes an
 * amount as the API does, and DocumentSummary reads one back from a stored receipt or cash
 * request. StatusFacts::Add builds a key from the register's serial, shift, open state and last
 * receipt number. It asks the journal (FirstOfShift, DoneReceipt) again only when that key changes
 * or JournalChanged marked the cache stale. From the answers it derives when the open shift began
 * and the last receipt's amount and time.
 */
#include "service/journal_facts.h"

#include <cmath>
#include <cstdio>

#include "core/ole_date.h"
#include "service/requests.h"

namespace feliks::service {

using nlohmann::json;

namespace {

// The request a journal entry stored (its JSON body; the register and kind are columns).
json StoredRequest(const JournalEntry& entry) {
  // Parsed without exceptions: a body that is not JSON gives a discarded value, which is not an
  // object, so DocumentSummary answers an empty summary instead of throwing.
  return json::parse(entry.body, nullptr, false);
}

std::string IsoTimestamp(std::string text) {
  // Only the character after the ten-character date is changed, so "YYYY-MM-DD HH:MM:SS" becomes
  // the ISO form with "T"; shorter text is returned unchanged.
  if (text.size() > 10 && text[10] == ' ') text[10] = 'T';
  return text;
}

}  // namespace

std::optional<OleDate> ParseLocalTimestamp(const std::string& text) {
  DateTimeParts p;
  char separator = 0;
  // sscanf ignores anything after the seventh field, so the exact length of 19 is what refuses
  // trailing text.
  if (text.size() != 19 ||
      std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d", &p.year, &p.month, &p.day, &separator,
                  &p.hour, &p.minute, &p.second) != 7 ||
      (separator != ' ' && separator != 'T')) {
    return std::nullopt;
  }
  return MakeOleDate(p);
}

std::string MoneyText(Currency amount) {
  // Amounts are scaled by 10000. Negating through uint64 gives the magnitude even for the most
  // negative int64, with no signed overflow.
  const bool negative = amount.scaled < 0;
  const std::uint64_t scaled = negative ? 0 - static_cast<std::uint64_t>(amount.scaled)
                                        : static_cast<std::uint64_t>(amount.scaled);
  char buffer[48];
  // For example, 529000 has no digits below the cent, so it prints 529000/10000 = 52 and
  // 529000/100%100 = 90, giving "52.90". 529012 prints 529012%10000 = 9012, giving "52.9012".
  if (scaled % 100 == 0) {
    std::snprintf(buffer, sizeof buffer, "%s%llu.%02llu", negative ? "-" : "",
                  static_cast<unsigned long long>(scaled / 10000),
                  static_cast<unsigned long long>(scaled / 100 % 100));
  } else {
    std::snprintf(buffer, sizeof buffer, "%s%llu.%04llu", negative ? "-" : "",
                  static_cast<unsigned long long>(scaled / 10000),
                  static_cast<unsigned long long>(scaled % 10000));
  }
  return buffer;
}

json DocumentSummary(const JournalEntry& entry) {
  json summary = json::object();
  // Kinds other than receipts and cash documents have no amount, type or direction and answer an
  // empty object.
  if (entry.kind != "receipt" && entry.kind != "cash") return summary;
  const json request = StoredRequest(entry);
  if (!request.is_object()) return summary;
  try {
    // The amount comes from the call MapDocument builds, not from the raw JSON. When it throws,
    // only the amount is left out; the type or direction below is still added.
    const DocumentCall call = MapDocument(entry.kind, request);
    if (call.amount) summary["amount"] = MoneyText(*call.amount);
  } catch (const std::exception&) {
    // A request of an older service that today's checks refuse: no amount is told.
  }
  if (entry.kind == "receipt") summary["type"] = request.value("type", "sale");
  if (entry.kind == "cash" && request.contains("direction")) {
    summary["direction"] = request["direction"];
  }
  return summary;
}

void StatusFacts::Add(json& status, Journal& journal, const std::string& registerId,
                      std::optional<bool> wasOpen, OleDate now) {
  // A status lacking either field is returned unchanged.
  if (!status.contains("serial") || !status.contains("shiftOpen")) return;
  const std::string serial = status["serial"];
  // The register reports the last closed shift; while a shift is open its number is one more, as
  // written below.
  const std::int64_t closedShift = status.value("shiftNumber", 0);
  const bool open = status["shiftOpen"];
  const std::int64_t last = status.value("lastReceipt", 0);
  const std::string shiftKey = serial + " " + std::to_string(closedShift);
  const std::string key = shiftKey + (open ? " open " : " closed ") + std::to_string(last);
  // The journal is queried only when this key moved or JournalChanged set stale_; otherwise the
  // cached first_ and lastReceipt_ are reused.
  if (stale_ || key != key_) {
    // After shift 42 closes, the register reports shiftNumber 42 and closed, so the last receipt
    // is looked up after closed shift 41, which is the shift it belonged to.
    first_ = open ? journal.FirstOfShift(registerId, serial, closedShift) : std::nullopt;
    // After a Z report the last receipt is one of the shift it closed.
    lastReceipt_ = last > 0 ? journal.DoneReceipt(registerId, serial,
                                                  open ? closedShift : closedShift - 1, last)
                            : std::nullopt;
    key_ = key;
    stale_ = false;
  }
  if (open) {
    status["currentShift"] = closedShift + 1;
    // Only a read that follows a read finding the shift closed counts; a first read (nullopt) does
    // not. The observedKey_ check keeps the time of the first such sighting for this shift.
    if (wasOpen == false && observedKey_ != shiftKey) {
      observedKey_ = shiftKey;
      observedOpened_ = LocalTimestamp();
    }
    // The first document of the shift printed through the journal opened it, or came after
    // whatever opened it; only an opening of its own tells the minute exactly.
    std::optional<std::string> opened;
    bool exact = false;
    if (first_) {
      opened = first_->created;
      exact = first_->kind == "open-shift";
    }
    // The earlier time wins. Comparing the strings is enough because both have the fixed
    // "YYYY-MM-DD HH:MM:SS" form.
    if (observedKey_ == shiftKey && (!opened || observedOpened_ < *opened)) {
      opened = observedOpened_;
      exact = false;
    }
    if (opened) {
      if (const auto since = ParseLocalTimestamp(*opened)) {
        status["shiftOpened"] = IsoTimestamp(*opened);
        status["shiftOpenedExact"] = exact;
        // The difference in days times 1440 gives minutes; 1e-6 keeps a value like 89.9999999 from
        // flooring to 89. A clock behind the opening gives 0.
        const double minutes = std::floor((now.days - since->days) * 24 * 60 + 1e-6);
        status["shiftAgeMinutes"] = minutes > 0 ? static_cast<std::int64_t>(minutes) : 0;
      }
    }
  }
  if (lastReceipt_) {
    const json summary = DocumentSummary(*lastReceipt_);
    if (summary.contains("amount")) status["lastReceiptAmount"] = summary["amount"];
    // The finish time is used when it was recorded, else the time the entry was begun.
    status["lastReceiptTime"] = IsoTimestamp(
        lastReceipt_->finished.empty() ? lastReceipt_->created : lastReceipt_->finished);
  }
}

}  // namespace feliks::service
