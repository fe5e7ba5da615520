// OutData with the names of the method's description (framework/method_doc.h): {"DayNum": 1,
// "RecNum": 1, ...} for a call that succeeded, {"ResultCode": 70, "ResultDescription": "..."}
// for one that failed. Values keep their JSON form (docs/HOST.md); a one-dimensional table the
// description names element by element is shown by name too. A position the description does
// not name is shown as "#N".
#pragma once

#include <nlohmann/json.hpp>

#include "framework/method_table.h"

namespace feliks::host {

nlohmann::ordered_json NamedOutData(const framework::TMethodStruct& method, const Variant& outData,
                                    bool succeeded);

// True when `named` (a NamedOutData answer) has a "#N" key at any level.
bool HasUnnamedPosition(const nlohmann::ordered_json& named);

}  // namespace feliks::host
