// Settings from outside: the "SetSettings" table as the host sends it (ID and value per row, of
// any shape and kind), and the wrapped component's XML tables (its parameter table, which
// declares settings, and its list of additional actions). A table the driver cannot take must
// be refused with a result, a malformed XML document with an exception of the runtime kind (the
// dispatcher turns it into the host's error); "GetSettings" must still answer afterwards.
//
// Input: a mode, then the table or the XML text.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

#include "fiscal/driver.h"
#include "framework/object_factory.h"
#include "fuzz_input.h"

namespace {

using namespace feliks;

class FuzzDriver : public fiscal::TDriver {
 public:
  using TBaseVornDevice::AddActionsFromXml;
  using TBaseVornDevice::DeclareSettingsFromXml;
};

std::string ConsumeSettingId(FuzzedDataProvider& in, const std::vector<std::string>& ids) {
  if (ids.empty() || in.ConsumeIntegralInRange<int>(0, 4) == 0) return fuzzing::ConsumeText(in);
  return ids[in.ConsumeIntegralInRange<std::size_t>(0, ids.size() - 1)];
}

// [0..1, rows] of ID and value, as the host builds it, inside the InData list; now and then
// any value at all.
Variant ConsumeSettingsInData(FuzzedDataProvider& in, const std::vector<std::string>& ids) {
  if (in.ConsumeIntegralInRange<int>(0, 5) == 0) return fuzzing::ConsumeVariant(in);
  const auto rows = in.ConsumeIntegralInRange<std::int32_t>(0, 6);
  VariantArray table;
  try {
    table = VariantArray({ArrayBound{fuzzing::ConsumeBoundLower(in), 2},
                          ArrayBound{in.ConsumeBool() ? 0 : fuzzing::ConsumeBoundLower(in), rows}});
  } catch (const VariantError&) {
    return Variant();  // bounds no host array can have
  }
  for (std::int32_t row = 0; row < rows; ++row) {
    table.Elements()[static_cast<std::size_t>(row) * 2] = Variant(ConsumeSettingId(in, ids));
    table.Elements()[static_cast<std::size_t>(row) * 2 + 1] = fuzzing::ConsumeVariant(in, 2);
  }
  return Variant(VariantArray::FromList({Variant(std::move(table))}));
}

std::vector<std::string> SettingIds(const FuzzDriver& driver) {
  std::vector<std::string> ids;
  for (const auto& setting : driver.Settings().Records()) ids.push_back(setting.ID);
  return ids;
}

framework::InvokeResult Call(FuzzDriver& driver, std::string_view method, Variant in) {
  return driver.CallMethod(method, {std::move(in), Variant(), Variant(std::int32_t{0})});
}

void SetAndReadBack(FuzzDriver& driver, FuzzedDataProvider& in) {
  const std::vector<std::string> ids = SettingIds(driver);
  for (int round = 0; round < 3 && in.remaining_bytes() > 0; ++round) {
    if (Call(driver, "SetSettings", ConsumeSettingsInData(in, ids)).status !=
        framework::status::kOk) {
      std::abort();
    }
  }
  const framework::InvokeResult read = Call(driver, "GetSettings", Variant());
  if (read.status != framework::status::kOk || !read.result.AsBool()) std::abort();
  // What "GetSettings" gave must go back in unchanged.
  if (!Call(driver, "SetSettings", read.params[1]).result.AsBool()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  auto driver = framework::CreateObject<FuzzDriver>();
  driver->Log().SetFallbackFolder("/nonexistent/feliks-fuzz/");
  switch (in.ConsumeIntegralInRange<int>(0, 2)) {
    case 0:
      SetAndReadBack(*driver, in);
      break;
    case 1:
      try {
        driver->DeclareSettingsFromXml(in.ConsumeRandomLengthString(8192));
      } catch (const std::runtime_error&) {
      }
      SetAndReadBack(*driver, in);
      break;
    default:
      try {
        driver->AddActionsFromXml(in.ConsumeRemainingBytesAsString());
      } catch (const std::runtime_error&) {
      }
      break;
  }
  return 0;
}
