// The command-line host's readers: the JSON form of host values (arguments, settings), scenario
// files and the command line itself. Any text must parse or be refused with the host's own
// errors (VariantJsonError, HostError), before anything large is allocated; a value that
// parses must write back to JSON that reads as an equal value.
//
// Input: a mode, then the JSON text (or the command line, one argument per line).
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "feliks/cli_options.h"
#include "feliks/scenario.h"
#include "host/variant_json.h"

namespace {

using namespace feliks;
using namespace feliks::host;

// Equal as the JSON form promises: bit for bit for numbers except NaN.
bool SameValue(const Variant& a, const Variant& b) {
  if (a.Kind() != b.Kind()) return false;
  if (a.Kind() == VarKind::Double) return a.AsDouble() == b.AsDouble() || std::isnan(a.AsDouble());
  if (a.Kind() == VarKind::Single) return a.AsSingle() == b.AsSingle() || std::isnan(a.AsSingle());
  if (a.Kind() == VarKind::Date) return a.AsDate().days == b.AsDate().days;
  if (!a.IsArray()) return a == b;
  const VariantArray& x = a.AsArray();
  const VariantArray& y = b.AsArray();
  if (x.Bounds() != y.Bounds()) return false;
  for (std::size_t i = 0; i < x.Size(); ++i)
    if (!SameValue(x.Elements()[i], y.Elements()[i])) return false;
  return true;
}

void ValueRoundTrip(const std::string& json) {
  Variant value;
  try {
    value = ParseVariantJson(json);
  } catch (const VariantJsonError&) {
    return;
  }
  const std::string written = VariantToJsonText(value);
  Variant again;
  try {
    again = ParseVariantJson(written);
  } catch (const VariantJsonError&) {
    std::abort();  // what the host writes it must read
  }
  if (!SameValue(value, again)) std::abort();
}

void ReadScenario(const std::string& json) {
  try {
    const host::Scenario scenario = ParseScenario(json);
    for (const ScenarioStep& step : scenario.steps)
      for (const Variant& arg : step.args) (void)VariantToJsonText(arg);
  } catch (const VariantJsonError&) {
  } catch (const HostError&) {
  }
}

void CommandLine(const std::string& text) {
  std::vector<std::string> argv;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line) && argv.size() < 32;) argv.push_back(line);
  try {
    (void)ParseCommandLine(argv);
  } catch (const VariantJsonError&) {
  } catch (const HostError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const int mode = in.ConsumeIntegralInRange<int>(0, 2);
  const std::string text = in.ConsumeRemainingBytesAsString();
  switch (mode) {
    case 0:
      ValueRoundTrip(text);
      break;
    case 1:
      ReadScenario(text);
      break;
    default:
      CommandLine(text);
      break;
  }
  return 0;
}
