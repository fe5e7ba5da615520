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
    const framework::InvokeResult r = driver->Invoke(dispId, flags, std::move(params));
    if (r.status == framework::status::kOk) (void)r.result.Kind();
  }
  driver.reset();
  templates::ClearTemplates();
  return 0;
}
