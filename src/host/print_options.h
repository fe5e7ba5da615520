// How the host shows what it answers: the call records of the command line, the tables and the
// service reports.
#pragma once

#include "framework/method_table.h"

namespace feliks::host {

// How a call is shown: every argument after the call, or only OutData of a public method.
// Named shows OutData by the names of the method's description (the command line's named output).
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

}  // namespace feliks::host
