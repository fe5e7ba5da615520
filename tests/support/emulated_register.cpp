/*
 * Connects the emulator's register model to a ScriptedPeer, so each message the line accepts is
 * run by the model and its reply, or silence, becomes the answer.
 */
#include "support/emulated_register.h"

#include <span>

namespace feliks::device::testing {
namespace {

// The register's clock: the computer's clock now, then moving with `clock`.
emu::Clock RegisterClock(emu::ModelKind model, const FakeClock& clock) {
  const emu::SysTime start = emu::RegisterModel(model).Now();
  const Millis origin = clock.Now();
  return [start, origin, &clock] { return start + (clock.Now() - origin); };
}

}  // namespace

// FLine is declared before FModel, so its fake clock exists when the model's clock is built from
// it.
EmulatedRegister::EmulatedRegister(emu::ModelKind model, int reportPolls)
    : FModel(model, RegisterClock(model, FLine.clock)) {
  FModel.SetReportPolls(reportPolls);
  FLine.answer = [this](const ByteString& message) -> std::optional<ByteString> {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(message.data());
    const std::optional<emu::Bytes> answer = FModel.Execute(std::span(bytes, message.size()));
    if (!answer) return std::nullopt;
    return ByteString(answer->begin(), answer->end());
  };
}

}  // namespace feliks::device::testing
