// What goes back to an HTTP client: the reply, the error body, and the HTTP status that fits a
// driver result code. The register workers build their answers with these; the routes send them.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

#include "core/ole_date.h"

namespace feliks::service {

struct Reply {
  int httpStatus = 200;
  nlohmann::json body;
  bool replayed = false;  // the recorded outcome of an earlier request with the same key
};

// The error body: {"error": {"code", "text", "detail"}}; the text is the driver's for `code`.
Reply ErrorReply(int httpStatus, int code, const std::string& detail, const std::string& text = {});

// Codes after which the register may or may not have done the command, or the line is gone.
bool IsLinkCode(int code);

// The HTTP status that fits a driver result code: 400 for the caller's mistake, 503 busy, 502
// when the register did not answer, 422 when it refused.
int HttpStatusForCode(int code);

// A date as answers show it: 2026-12-14T09:30:00.
std::string IsoDate(OleDate date);

}  // namespace feliks::service
