// `feliks ports`: what a technician reads to find the register's port.
#include "feliks/ports_command.h"

#include <gtest/gtest.h>

namespace feliks::host {
namespace {

using device::PortCheck;

TEST(PortsCommand, NumbersStatesAndNamesInColumns) {
  const std::string text = FormatPortList(
      {{"/dev/ttyS0 (serial8250)", 1},
       {"/dev/ttyUSB0 (FT232R USB UART, ftdi_sio)", 101},
       {"/dev/null", 7},
       {"/dev/ttyACM3", 204}},
      {PortCheck::kBusy, PortCheck::kFree, PortCheck::kNotSerial, PortCheck::kMissing});
  EXPECT_EQ(text.substr(0, text.find("free:")),
            "Port    State       Device\n"
            "COM1    busy        /dev/ttyS0 (serial8250)\n"
            "COM101  free        /dev/ttyUSB0 (FT232R USB UART, ftdi_sio)\n"
            "COM7    not serial  /dev/null\n"
            "COM204  vanished    /dev/ttyACM3\n");
  EXPECT_NE(text.find("PortNumber"), std::string::npos);
}

TEST(PortsCommand, NoPortsIsSaidPlainly) {
  const std::string text = FormatPortList({}, {});
  EXPECT_EQ(text.rfind("No serial ports found on this computer.\n", 0), 0u) << text;
  // How another device gets a number here (FELIKS_COM<N> on Linux, its driver on Windows).
  EXPECT_NE(text.find(NoPortsHint()), std::string::npos) << text;
}

TEST(PortsCommand, TheLegendSaysWhatNotSerialIsHere) {
  const std::string text = FormatPortList({{"COM7", 7}}, {PortCheck::kNotSerial});
  EXPECT_NE(text.find("not serial: no serial device (" + std::string(NotSerialExamples()) + ")"),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace feliks::host
