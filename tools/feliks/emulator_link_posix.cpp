/*
 * Serves the embedded emulator on POSIX. StartEmulator resolves the model name, wraps an
 * emu::Emulator in PtyEmulator and starts it before returning it, so a caller only receives one
 * that is running. MapComPort publishes the pseudo-terminal's path as this process's FELIKS_COM<N>
 * environment variable.
 */
#include "feliks/emulator_link.h"

#include <stdlib.h>

#include "emulator/emulator.h"
#include "feliks/cli_options.h"
#include "host/host_session.h"

namespace feliks::host {
namespace {

class PtyEmulator : public EmbeddedEmulator {
 public:
  explicit PtyEmulator(emu::EmulatorOptions options) : emulator_(std::move(options)) {}

  void Start() {
    std::string error;
    // A failed start becomes a HostError that carries the emulator's own error text.
    if (!emulator_.Start(&error)) throw HostError("--emulator: cannot start: " + error);
  }
  std::string DevicePath() const override { return emulator_.SlavePath(); }
  std::string PaperTape() const override { return emulator_.TapeText(); }
  void Control(std::string_view line) override {
    const emu::ControlReply reply = emulator_.Control(line);
    if (!reply.ok)
      throw HostError("--emulator-control \"" + std::string(line) + "\": " + reply.text);
  }

 private:
  emu::Emulator emulator_;
};

}  // namespace

std::unique_ptr<EmbeddedEmulator> StartEmulator(std::string_view model) {
  emu::EmulatorOptions options;
  if (!model.empty()) {
    const auto kind = emu::ParseModel(model);
    if (!kind) {
      std::string known;
      // Builds the list of accepted models for the message; for example, models "a" and "b" give
      // "a or b".
      for (std::string_view m : kEmulatorModels)
        known += (known.empty() ? "" : " or ") + std::string(m);
      throw HostError("--emulator: unknown model \"" + std::string(model) + "\"; use " + known);
    }
    options.model = *kind;
  }
  auto emulator = std::make_unique<PtyEmulator>(std::move(options));
  emulator->Start();
  return emulator;
}

void MapComPort(int portNumber, const std::string& devicePath) {
  const std::string name = "FELIKS_COM" + std::to_string(portNumber);
  ::setenv(name.c_str(), devicePath.c_str(), 1);
}

}  // namespace feliks::host
