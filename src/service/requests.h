// The API's document requests, mapped to the driver's host methods: names instead of positions,
// each value checked for its kind before anything is queued. A request that does not map throws
// RequestError with the place and what was expected ("items[2].price: a number or a decimal
// text expected").
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>

#include "core/variant.h"

namespace feliks::service {

class RequestError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Which register counter tells whether a document was registered when its answer was lost.
enum class Counter {
  kNone,     // nothing to read: the outcome of a lost answer stays unknown
  kReceipt,  // a fiscal receipt moves the next receipt's number by one
  kCash,     // a cash operation moves the drawer by its amount
  kShift,    // a Z report moves the shift number by one
};

// One host method call standing for a request.
struct DocumentCall {
  std::string kind;    // "receipt", "text", "open-shift", "x-report", "z-report", "cash", "report"
  std::string method;  // the driver's method name
  Variant inData;
  Counter counter = Counter::kNone;
  bool fiscal = true;  // false: printed text or a non-fiscal copy, registered nowhere
  Currency cashDelta;  // kCash: what the drawer gains (negative: takes out)
  // What the document is worth: a receipt's total (its lines after their discounts), the
  // amount of a cash operation. None for the other kinds.
  std::optional<Currency> amount;
};

// `kind` is the route's document kind; `body` the parsed request (an object). The key field
// ("key") is not part of the call.
DocumentCall MapDocument(const std::string& kind, const nlohmann::json& body);

// The request as it is compared with a repeat of its key on the same register and route:
// canonical JSON (keys sorted), the key field left out.
std::string CanonicalBody(const nlohmann::json& body);

// An idempotency key: 1..128 visible ASCII characters.
bool IsValidKey(const std::string& key);

}  // namespace feliks::service
