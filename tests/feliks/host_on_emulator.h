// A driver object attached as the host attaches it, on the built-in emulator behind a COM number
// of the fixture's own, so test programs running side by side never share a mapping.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "feliks/emulator_link.h"
#include "host/driver_factory.h"
#include "host/equipment_manager.h"

namespace feliks::host {

class HostOnEmulatorPort : public testing::Test {
 protected:
  HostOnEmulatorPort(int portNumber, std::string deviceName)
      : portNumber_(portNumber), deviceName_(std::move(deviceName)) {}

  void SetUp() override {
    try {
      emulator_ = StartEmulator("");
    } catch (const HostError& e) {
      GTEST_SKIP() << e.what();
    }
    session_ = std::make_unique<HostSession>(
        CreateDriverObject(), std::make_shared<HostEquipmentManager>(ManagerOptions{}, events_));
    for (const auto& record : session_->Attach(deviceName_)) ASSERT_TRUE(record.Succeeded());
    session_->ApplySettings({{"PortNumber", Variant(portNumber_), {}}});
    MapComPort(portNumber_, emulator_->DevicePath());
  }
  void TearDown() override { session_.reset(); }  // the driver goes before the emulator

  std::ostringstream events_;
  std::unique_ptr<EmbeddedEmulator> emulator_;
  std::unique_ptr<HostSession> session_;

 private:
  int portNumber_;
  std::string deviceName_;
};

}  // namespace feliks::host
