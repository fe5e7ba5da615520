/*
 * Connect starts the emulator, maps FELIKS_COM<kComPort> to its pseudo-terminal and enables the
 * driver with fixed passwords; TearDown undoes all three, and Control fails the test on a refused
 * line.
 */
#include "emulator_fixture.h"

#include <cstdlib>

namespace feliks::integration {

void EmulatorTest::Connect(emu::ModelKind model) {
  emu::EmulatorOptions options;
  options.model = model;
  emu_ = std::make_unique<emu::Emulator>(options);
  std::string error;
  // GTEST_SKIP only leaves Connect; each test must check IsSkipped itself.
  if (!emu_->Start(&error)) GTEST_SKIP() << "no pseudo-terminal: " << error;
  ::setenv(("FELIKS_COM" + std::to_string(kComPort)).c_str(), emu_->SlavePath().c_str(), 1);
  dev.SetConnectPwd("0000");
  dev.SetOperatorPwd("00000030");
  ASSERT_EQ(dev.Enable(kComPort, 115200), 0) << dev.ExtResultDescription();
}

void EmulatorTest::TearDown() {
  dev.Disable();
  if (emu_) emu_->Stop();
  ::unsetenv(("FELIKS_COM" + std::to_string(kComPort)).c_str());
}

void EmulatorTest::Control(std::string_view line) {
  const auto reply = emu_->Control(line);
  ASSERT_TRUE(reply.ok) << line << ": " << reply.text;
}

}  // namespace feliks::integration
