// The virtual register: the emulator's register model (src/emulator) running inside the
// driver, reached over the same byte stream as a register on a COM port, so every command,
// answer, error and time-out of the link behaves as with a real register. Integrators set up a
// till before the register arrives; nothing it prints is fiscal. It is reached only when the
// setting "VirtualDevice" is switched on, never by a port number.
//
// One register per process: its state (shifts, receipts, fiscal memory, tables) lasts until the
// process ends, whichever driver object uses it. Like a real port it serves one connection at
// a time; a second one is refused as busy (1012). What it prints is appended, line by line, to
// kVirtualTapeFile in the folder the connecting driver names (its debug log's folder): UTF-8
// with a byte-order mark, CR LF line ends. Its serial number is kVirtualSerialNumber, and every
// document it prints carries kNotFiscalMark under its title.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "device/byte_stream.h"
#include "device/serial_port.h"

namespace feliks::fiscal {

inline constexpr std::string_view kVirtualTapeFile = "VirtualKKM_Tape.txt";
// The setting that switches the virtual register on (default off).
inline constexpr std::string_view kVirtualDeviceSetting = "VirtualDevice";
// A serial number that no register leaves its factory with, so nothing the virtual register
// prints or answers can be taken for a real register's.
inline constexpr std::string_view kVirtualSerialNumber = "00000000";
inline constexpr std::string_view kNotFiscalMark = "НЕ ФИСКАЛЬНЫЙ ДОКУМЕНТ";
// How the driver names the virtual register to people (settings page, device information,
// connection test).
inline constexpr std::string_view kVirtualRegisterName = "Виртуальный ККМ";
inline constexpr std::string_view kVirtualRegisterNote =
    "Виртуальный ККМ: эмулятор внутри драйвера, не фискальный регистратор; "
    "чеки печатаются в файл VirtualKKM_Tape.txt";

class VirtualRegisterLine;

// The line a driver talks over when no other line is given: COM port N through its own serial
// port, or the virtual register while UseVirtualRegister(true) holds.
class DriverLine final : public device::SerialLine {
 public:
  // `tapeFolder` gives the folder (with its trailing delimiter) of the virtual register's tape
  // file when the virtual register connects.
  explicit DriverLine(std::function<std::string()> tapeFolder);
  ~DriverLine() override;
  DriverLine(const DriverLine&) = delete;
  DriverLine& operator=(const DriverLine&) = delete;

  // Whether the next Connect goes to the virtual register (any port number) instead of a port.
  void UseVirtualRegister(bool on) { useVirtual_ = on; }

  int Connect(int port, int baud) override;
  void Disconnect() override;
  bool IsConnected() const override;
  std::string ConnectFailure() const override { return current_->ConnectFailure(); }
  // Whether the line leads to the virtual register now.
  bool Virtual() const { return current_ != &port_; }
  // The COM port's text of its last failure (it names the device and why).
  const std::string& PortFailureText() const { return port_.ExtResultDescription(); }

  bool WriteBytes(std::string_view bytes, device::Millis deadline) override;
  std::size_t ReadSome(char* buffer, std::size_t max, device::Millis deadline) override;
  bool PurgeBuffers() override;
  std::size_t BytesWaiting() override;
  const device::MonotonicClock& Clock() const override;

 private:
  device::TComm port_;
  std::unique_ptr<VirtualRegisterLine> virtual_;  // made when first connected
  device::SerialLine* current_ = &port_;
  bool useVirtual_ = false;
  std::function<std::string()> tapeFolder_;
};

// The virtual register's end of the line on its own: Connect (any port number) takes the
// process's register, starts its link session on a thread of its own and sends its tape to
// `tapeFile`; Disconnect stops the session and frees the register.
class VirtualRegisterLine final : public device::SerialLine {
 public:
  VirtualRegisterLine();
  ~VirtualRegisterLine() override;
  VirtualRegisterLine(const VirtualRegisterLine&) = delete;
  VirtualRegisterLine& operator=(const VirtualRegisterLine&) = delete;

  // UTF-8 path of the tape file for the next connection; empty: the tape is kept in memory only.
  void SetTapeFile(std::string path) { tapeFile_ = std::move(path); }

  int Connect(int port, int baud) override;
  void Disconnect() override;
  bool IsConnected() const override;

  bool WriteBytes(std::string_view bytes, device::Millis deadline) override;
  std::size_t ReadSome(char* buffer, std::size_t max, device::Millis deadline) override;
  bool PurgeBuffers() override;
  std::size_t BytesWaiting() override;
  const device::MonotonicClock& Clock() const override { return device::SteadyClock(); }

 private:
  struct Session;
  std::unique_ptr<Session> session_;
  std::string tapeFile_;
};

}  // namespace feliks::fiscal
