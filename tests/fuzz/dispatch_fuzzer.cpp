// Every host method through the dispatch entry point, with arguments of any kind, shape and
// value, on a driver enabled against the emulator's register model on a fake clock. One input is
// a short run of calls on one driver object, so a call may meet whatever the previous calls left
// (an open receipt, a stored template, changed settings).
//
// Input: repeated [method index, flags choice, argument count, arguments...] until it runs out.
#include <fuzzer/FuzzedDataProvider.h>

#include "fiscal/driver.h"
#include "framework/object_factory.h"
#include "framework/status.h"
#include "fuzz_input.h"
#include "support/emulated_register.h"
#include "templates/template_store.h"

namespace {

using namespace feliks;

// The driver as the host creates it, except that a wrapped component is never loaded (the name
// of a library comes from the input) and the debug log goes to a folder that does not exist.
class FuzzDriver : public fiscal::TDriver {
 public:
  using TDriver::TDriver;

 protected:
  std::unique_ptr<addins::TCustomProxyVorn> CreateProxy(int, const std::string&,
                                                        const std::string&) override {
    return nullptr;
  }
};

constexpr int kMaxCalls = 8;

// A text that comes from the C++ library rather than from the driver: an internal fault (an
// index out of range, a failed allocation) surfacing as the host's error text.
bool LibraryText(std::string_view text) {
  for (std::string_view marker : {"std::", "basic_string", "vector::", "_M_", "bad_alloc",
                                  "bad_variant_access", "stoi", "stod", "map::at"}) {
    if (text.find(marker) != std::string_view::npos) return true;
  }
  return false;
}

// A value conversion error quotes the host's string ("... String (\"value\") в тип ..."): what
// the host wrote there is not the driver's text. The text travels as an exception's C string,
// so a value with a zero byte ends it inside the quotes.
std::string WithoutHostValue(const std::string& text) {
  const std::size_t open = text.find(" (\"");
  if (open == std::string::npos) return text;
  const std::size_t close = text.rfind("\")");
  if (close == std::string::npos || close < open) return text.substr(0, open);
  return text.substr(0, open) + text.substr(close + 2);
}

// What every call must give the host: a public method answers a Boolean, and on failure a code
// and a text of the driver's own; an exception (private methods only) is one of ours or a
// runtime error with its own text, never a logic error or a failed allocation of the library.
void CheckResult(const framework::InvokeResult& r, bool publicMethod) {
  if (r.status == framework::status::kDispException) {
    if (!r.exception || LibraryText(WithoutHostValue(r.exception->description)) ||
        (r.exception->source.starts_with("std::") && r.exception->source != "std::runtime_error")) {
      std::abort();
    }
    return;
  }
  if (r.status != framework::status::kOk || !publicMethod) return;
  if (r.result.Kind() != VarKind::Bool) std::abort();
  if (r.result.AsBool()) return;
  if (r.params.size() < 2 || !r.params[1].IsArray()) std::abort();
  const VariantArray& out = r.params[1].AsArray();
  if (out.Dims() != 1 || out.Size() < 2) std::abort();
  const Variant& code = out.Elements()[0];
  const Variant& text = out.Elements()[1];
  if (code.Kind() != VarKind::Int32 || code.AsInt32() == 0) std::abort();
  if (!text.IsString() || text.AsString().empty() || LibraryText(WithoutHostValue(text.AsString())))
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  templates::ClearTemplates();
  device::testing::EmulatedRegister reg;
  auto driver = framework::CreateObject<FuzzDriver>(reg.Line());
  driver->Log().SetFallbackFolder("/nonexistent/feliks-fuzz/");
  driver->SetSettingValue("PortNumber", Variant(std::int32_t{1}));
  if (in.ConsumeBool()) driver->CallMethod("Enable", {Variant(), Variant(), Variant(0)});

  const auto methods = static_cast<std::int32_t>(driver->Methods().size());
  for (int call = 0; call < kMaxCalls && in.remaining_bytes() > 0; ++call) {
    // Now and then an identifier outside the table or a call that is not a method call.
    const std::int32_t dispId = in.ConsumeIntegralInRange<std::int32_t>(-1, methods);
    const std::uint16_t flags = in.ConsumeIntegralInRange<int>(0, 15) == 0
                                    ? in.ConsumeIntegral<std::uint16_t>()
                                    : framework::kDispatchMethod;
    framework::ParamArray params(in.ConsumeIntegralInRange<std::size_t>(0, 5));
    for (Variant& p : params) p = fuzzing::ConsumeVariant(in);
    const bool publicMethod = dispId >= 0 && dispId < methods &&
                              driver->Methods()[static_cast<std::size_t>(dispId)].IsPublic;
    CheckResult(driver->Invoke(dispId, flags, std::move(params)), publicMethod);
  }
  driver.reset();
  templates::ClearTemplates();
  return 0;
}
