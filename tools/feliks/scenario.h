// Scenario files: a list of calls run one after another on ONE driver object (a shift opened by
// one step is open for the next).
//
//   [ {"caption": "Открытие смены", "call": "OpenDay", "in": ["1", "Иванова"]},
//     {"call": "Open", "args": ["Dev1", ""]},
//     {"call": "PrintText", "in": 5, "expect": false},
//     {"caption": "A caption alone prints a heading"} ]
//
// or an object {"settings": {ID: value, ...}, "steps": [...]} whose settings are applied before
// the first step. "in" is the InData of a public method (OutData Empty and TimeOut 0 are added);
// "args" lists every argument; "expect": false marks a call that must fail.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/host_session.h"

namespace feliks::host {

struct ScenarioStep {
  std::string caption;
  std::string call;  // empty: a caption alone
  std::vector<Variant> args;
  bool expectSuccess = true;
};

struct Scenario {
  std::vector<SettingAssignment> settings;
  std::vector<ScenarioStep> steps;
};

// Throws VariantJsonError naming the step and field for anything malformed.
Scenario ParseScenario(std::string_view jsonText);

// How a call is shown: every argument after the call, or only OutData of a public method.
// Named shows OutData by the names of the method's description (named_output.h).
enum class PrintMode { Args, OutData, Named };

struct PrintOptions {
  PrintMode mode = PrintMode::Args;
  int indent = -1;  // -1: one line per call
  // Values of password settings in "GetSettings"/"SetSettings" tables are shown as "******"
  // unless asked for.
  bool showSecrets = false;
  // The object's method table, where Named finds the names (set by whoever runs the calls).
  const framework::TMethodArray* methods = nullptr;
};

// One call as a JSON object {"call", "status", "value", "args" | "out"[, "exception"]}.
std::string FormatCallRecord(const CallRecord& record, const PrintOptions& options);

// Runs the steps in order, printing each caption and call record to `out`. Stops at the first
// call whose outcome differs from its step's expectation unless `keepGoing`. Answers whether
// every call went as expected.
// `records`, when given, receives every call's record.
bool RunSteps(HostSession& session, const std::vector<ScenarioStep>& steps, std::ostream& out,
              const PrintOptions& options, bool keepGoing,
              std::vector<CallRecord>* records = nullptr);

}  // namespace feliks::host
