/*
 * Reads a scenario from JSON: either a bare list of steps or an object with "settings" and
 * "steps". Every key is checked, and errors carry a path such as "step 3.args[1]". RunSteps calls
 * each step on the session in order, prints it through FormatCallRecord and compares its outcome
 * with the step's expectation. FormatCallRecord's "out" or "args" part depends on the print mode,
 * the method's visibility and secret masking.
 */
#include "feliks/scenario.h"

#include "core/text.h"
#include "feliks/named_output.h"
#include "framework/settings.h"
#include "host/variant_json.h"

namespace feliks::host {
namespace {

using json = nlohmann::json;

// Every scenario error is a VariantJsonError, so main reports it like any other JSON error.
[[noreturn]] void Fail(const std::string& where, const std::string& message) {
  throw VariantJsonError(where + ": " + message);
}

Variant ValueAt(const json& j, const std::string& where) {
  try {
    return VariantFromJson(j);
  } catch (const VariantJsonError& e) {
    // Replace the "$" of the value's own path with the place in the scenario.
    std::string message = e.what();
    // For the value at "step 2.in", a message "$..." becomes "step 2.in...".
    if (message.rfind("$", 0) == 0) message = where + message.substr(1);
    throw VariantJsonError(message);
  }
}

ScenarioStep StepFrom(const json& j, const std::string& where) {
  if (!j.is_object()) Fail(where, "a step is an object like {\"call\": \"PrintXReport\"}");
  ScenarioStep step;
  for (const auto& [key, value] : j.items()) {
    const std::string at = where + "." + key;
    if (key == "caption") {
      if (!value.is_string()) Fail(at, "expected text");
      step.caption = value.get<std::string>();
    } else if (key == "call") {
      if (!value.is_string() || value.get_ref<const std::string&>().empty()) {
        Fail(at, "expected a method name");
      }
      step.call = value.get<std::string>();
    } else if (key == "in") {
      // "in" is shorthand for a single argument, the InData; "args" lists every argument in order.
      step.args = {ValueAt(value, at)};
    } else if (key == "args") {
      if (!value.is_array()) Fail(at, "expected a list of arguments");
      for (std::size_t i = 0; i < value.size(); ++i) {
        step.args.push_back(ValueAt(value[i], at + "[" + std::to_string(i) + "]"));
      }
    } else if (key == "expect") {
      if (!value.is_boolean()) Fail(at, "expected true (the call succeeds) or false (it fails)");
      // Without an "expect" key, the step keeps ScenarioStep's default expectation.
      step.expectSuccess = value.get<bool>();
    } else {
      Fail(at, "unknown key; a step has caption, call, in, args and expect");
    }
  }
  // Checked after the loop; by then, whichever of the two keys came second has already filled or
  // extended args.
  if (j.contains("in") && j.contains("args")) Fail(where, "give either \"in\" or \"args\"");
  if (step.call.empty() && (j.contains("in") || j.contains("args") || j.contains("expect"))) {
    Fail(where, "arguments without \"call\"");
  }
  // A step with only a caption prints a heading and calls nothing.
  if (step.call.empty() && step.caption.empty()) Fail(where, "empty step");
  return step;
}

}  // namespace

Scenario ParseScenario(std::string_view jsonText) {
  const json root = ParseJsonText(jsonText, "scenario");
  Scenario scenario;
  // A bare top-level array is the step list itself, with no settings.
  const json* steps = &root;
  if (root.is_object()) {
    for (const auto& [key, value] : root.items()) {
      if (key != "settings" && key != "steps") {
        Fail("scenario." + key, "unknown key; a scenario object has settings and steps");
      }
    }
    if (!root.contains("steps")) Fail("scenario", "no \"steps\"");
    steps = &root.at("steps");
    if (root.contains("settings")) {
      const json& settings = root.at("settings");
      if (!settings.is_object()) Fail("scenario.settings", "expected {\"ID\": value, ...}");
      for (const auto& [id, value] : settings.items()) {
        scenario.settings.push_back({id, ValueAt(value, "scenario.settings." + id), {}});
      }
    }
  }
  if (!steps->is_array()) Fail("scenario", "expected a list of steps");
  for (std::size_t i = 0; i < steps->size(); ++i) {
    // Steps are numbered from 1 in error messages.
    scenario.steps.push_back(StepFrom((*steps)[i], "step " + std::to_string(i + 1)));
  }
  return scenario;
}

std::string FormatCallRecord(const CallRecord& record, const PrintOptions& options) {
  // Fields in reading order: which call, how it went, what came back.
  nlohmann::ordered_json j;
  // Reparses the dump as ordered_json, replacing invalid UTF-8 so that the record always
  // serialises.
  const auto plain = [](const json& value) {
    return nlohmann::ordered_json::parse(
        value.dump(-1, ' ', false, json::error_handler_t::replace));
  };
  j["call"] = record.name;
  j["status"] = StatusName(record.status);
  j["value"] = plain(VariantToJson(record.value));
  // The settings tables of GetSettings and SetSettings are masked unless showSecrets is set. Named
  // output is skipped for these calls, so nothing is shown unmasked.
  const bool mask = !options.showSecrets && (text::EqualsNoCase(record.name, "GetSettings") ||
                                             text::EqualsNoCase(record.name, "SetSettings"));
  const auto shown = [&](const Variant& value) {
    return plain(VariantToJson(mask ? framework::MaskSettingsTables(value) : value));
  };
  const framework::TMethodStruct* method = nullptr;
  if (options.methods != nullptr) {
    // Method names match without regard to case, and the first match is used.
    for (const framework::TMethodStruct& m : *options.methods) {
      if (text::EqualsNoCase(m.Name, record.name)) {
        method = &m;
        break;
      }
    }
  }
  // A call without an OutData argument shows null as its out.
  if (options.mode == PrintMode::Named && record.isPublic && method != nullptr && !mask) {
    j["out"] = record.args.size() > 1 ? NamedOutData(*method, record.args[1], record.Succeeded())
                                      : nlohmann::ordered_json(nullptr);
  } else if (options.mode != PrintMode::Args && record.isPublic) {
    j["out"] = record.args.size() > 1 ? shown(record.args[1]) : nullptr;
  } else {
    auto args = nlohmann::ordered_json::array();
    for (const Variant& a : record.args) args.push_back(shown(a));
    j["args"] = std::move(args);
  }
  if (record.exception) {
    j["exception"] = {{"code", record.exception->code},
                      {"description", record.exception->description},
                      {"source", record.exception->source}};
  }
  if (!record.detail.empty()) j["detail"] = record.detail;
  return j.dump(options.indent, ' ', false, json::error_handler_t::replace);
}

bool RunSteps(HostSession& session, const std::vector<ScenarioStep>& steps, std::ostream& out,
              const PrintOptions& options, bool keepGoing, std::vector<CallRecord>* records) {
  bool allAsExpected = true;
  for (const ScenarioStep& step : steps) {
    if (!step.caption.empty()) out << "\n== " << step.caption << "\n";
    if (step.call.empty()) continue;
    const CallRecord record = session.Call(step.call, step.args);
    out << FormatCallRecord(record, options) << "\n";
    if (records != nullptr) records->push_back(record);
    // A step counts as expected when its success matches expectSuccess, so a step expected to fail
    // that does fail is fine.
    const bool asExpected = record.Succeeded() == step.expectSuccess;
    if (!asExpected) {
      out << "!! " << step.call << (step.expectSuccess ? " failed" : " succeeded")
          << " unexpectedly\n";
      allAsExpected = false;
      // Without keepGoing, the first unexpected outcome skips every remaining step.
      if (!keepGoing) break;
    }
  }
  out.flush();
  return allAsExpected;
}

}  // namespace feliks::host
