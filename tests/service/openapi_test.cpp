// The OpenAPI description of the service is valid JSON of the expected shape, every reference in
// it resolves, and it describes exactly the routes the service serves.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <set>

#include "host/service_commands.h"
#include "service/service.h"

namespace feliks::service::testing {
namespace {

using nlohmann::json;

// Parsing with exceptions off gives a discarded value on text that is not JSON, which the test
// checks with is_discarded rather than crashing on a throw.
json Load() {
  std::ifstream file(FELIKS_OPENAPI_FILE);
  EXPECT_TRUE(file) << FELIKS_OPENAPI_FILE;
  return json::parse(file, nullptr, false);
}

// Recurses through every object member and array item, extending `where` as a "#/..."-style trail
// for messages; each "$ref" must be a string, must be local ("#/"), and must point at something
// inside root.
void CheckReferences(const json& root, const json& node, const std::string& where) {
  if (node.is_object()) {
    if (auto ref = node.find("$ref"); ref != node.end()) {
      ASSERT_TRUE(ref->is_string()) << where;
      const std::string r = ref->get<std::string>();
      // An ASSERT in this void helper ends only the current call; sibling members are still walked
      // by the caller.
      ASSERT_TRUE(r.starts_with("#/")) << where << ": " << r;
      // Dropping the leading '#' turns "#/components/x" into the JSON pointer "/components/x".
      EXPECT_TRUE(root.contains(json::json_pointer(r.substr(1)))) << where << ": " << r;
    }
    for (const auto& [k, v] : node.items()) CheckReferences(root, v, where + "/" + k);
  } else if (node.is_array()) {
    for (std::size_t i = 0; i < node.size(); ++i)
      CheckReferences(root, node[i], where + "/" + std::to_string(i));
  }
}

TEST(OpenApi, TheDescriptionIsWellFormedAndMatchesTheRoutes) {
  const json api = Load();
  ASSERT_FALSE(api.is_discarded()) << "not JSON";
  ASSERT_TRUE(api["openapi"].is_string());
  EXPECT_TRUE(api["openapi"].get<std::string>().starts_with("3."));
  EXPECT_TRUE(api["info"]["title"].is_string());
  EXPECT_TRUE(api["info"]["version"].is_string());
  ASSERT_TRUE(api["paths"].is_object());
  const std::set<std::string> methods{"get", "put", "post", "delete", "patch"};
  std::set<std::string> described;
  // Every path key must start with '/', and each of its operations must have a summary and a
  // non-empty responses object whose entries carry a description or a "$ref".
  for (const auto& [path, item] : api["paths"].items()) {
    ASSERT_TRUE(path.starts_with("/")) << path;
    for (const auto& [method, op] : item.items()) {
      // "parameters" on a path item lists parameters shared by its operations; it is not a method.
      if (method == "parameters") continue;
      EXPECT_TRUE(methods.count(method)) << path << " " << method;
      EXPECT_TRUE(op["summary"].is_string()) << path << " " << method;
      ASSERT_TRUE(op["responses"].is_object()) << path << " " << method;
      EXPECT_FALSE(op["responses"].empty());
      for (const auto& [status, response] : op["responses"].items()) {
        EXPECT_TRUE(response.contains("description") || response.contains("$ref"))
            << path << " " << status;
      }
      // Path parameters in braces are declared.
      std::set<std::string> declared;
      // Path parameters may be declared on the path item, on the operation, or on both. A "$ref"
      // entry is resolved first, so that its "in" and "name" can be read.
      for (const json* params : {&item, &op}) {
        if (!params->contains("parameters")) continue;
        for (const auto& p : (*params)["parameters"]) {
          const json& resolved =
              p.contains("$ref")
                  ? api.at(json::json_pointer(p["$ref"].get<std::string>().substr(1)))
                  : p;
          if (resolved["in"] == "path") declared.insert(resolved["name"].get<std::string>());
        }
      }
      // Every "{name}" in the path must be declared as a path parameter; for example,
      // "/api/registers/{id}/status" yields "id".
      for (std::size_t open = path.find('{'); open != std::string::npos;
           open = path.find('{', open + 1)) {
        const std::string name = path.substr(open + 1, path.find('}', open) - open - 1);
        EXPECT_TRUE(declared.count(name)) << path << " " << method << ": {" << name << "}";
      }
      std::string upper = method;
      // Upper-cases by ASCII offset, which holds for the lower-case method names expected here
      // ("post" becomes "POST"). The result can then be compared with the strings built from
      // ApiRoutes().
      for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
      described.insert(upper + " " + path);
    }
  }
  CheckReferences(api, api, "#");
  std::set<std::string> served;
  for (const ApiRoute& route : ApiRoutes())
    served.insert(std::string(route.method) + " " + route.path);
  // Set equality: a route that is served but not described fails, and so does a route that is
  // described but not served.
  EXPECT_EQ(described, served);
  // The tables are those the table command knows.
  std::set<std::string> tables;
  for (std::string_view name : host::kTableNames) tables.insert(std::string(name));
  // The shared Table parameter's enum must list exactly host::kTableNames, in any order.
  const json& tableEnum = api["components"]["parameters"]["Table"]["schema"]["enum"];
  EXPECT_EQ(tableEnum.get<std::set<std::string>>(), tables);
}

}  // namespace
}  // namespace feliks::service::testing
