// Reading the service's JSON inputs (its configuration and the API's requests).
#pragma once

#include <nlohmann/json.hpp>

namespace feliks::service {

// The member `name` of `object`, or nullptr when it is missing or null: null stands for "not
// given" in every input of the service.
inline const nlohmann::json* Field(const nlohmann::json& object, const char* name) {
  auto it = object.find(name);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

}  // namespace feliks::service
