// TComm: one RS-232 port of this computer, opened by its COM number.
//
// The class keeps the port settings (line speed, parity, data and stop bits, flow control, the
// five time-out values with their serial-driver meaning), opens the port exclusively, reads and
// writes bytes and drives DTR and RTS. Opening and closing, their failure texts and the generic
// reads and exchanges are portable (serial_port.cpp); the operating-system side lives in a
// private Impl and the per-backend members below, defined by serial_port_posix.cpp or
// serial_port_win32.cpp; nothing here depends on the OS.
//
// Every wait on the port ends at a deadline, whatever the device behind it does; a read returns
// as soon as a byte arrives. Only a serial device is opened (on POSIX a terminal device that is
// not the master side of a pseudo-terminal; on Windows a device with a line state).
// Failures never throw: they answer false or a result code and leave the operating system's text,
// captured at the failing call, in ExtResultDescription(), and our result code in LastError().
//
// Port numbers: on Windows COM n is "\\.\COMn". On Linux see PortDevicePath().
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "device/byte_stream.h"

namespace feliks::device {

enum TBaudRate : std::uint8_t {
  br110,
  br300,
  br600,
  br1200,
  br2400,
  br4800,
  br9600,
  br14400,
  br19200,
  br38400,
  br56000,
  br57600,
  br115200
};
enum TParity : std::uint8_t { prNone, prOdd, prEven, prMark, prSpace };
enum TStopBits : std::uint8_t { sbOneStopBit, sbOne5StopBits, sbTwoStopBits };
enum TControlDtr : std::uint8_t { dtrDisable, dtrEnable, dtrHandshake };
enum TControlRts : std::uint8_t { rtsDisable, rtsEnable, rtsHandshake, rtsToggle };

struct TFlowControl {
  bool FOutCtsFlow = false;
  bool FOutDsrFlow = false;
  TControlDtr FControlDtr = dtrDisable;
  TControlRts FControlRts = rtsDisable;
  bool FXonXoffOut = false;
  bool FXonXoffIn = false;
};

// The five time-outs in milliseconds, with the serial-driver meaning: a read of N bytes ends
// when N bytes arrived, when more than ReadInterval passes between two bytes (0: no limit), or
// when ReadMultiplier * N + ReadConstant has passed (all three 0: no limit); a write of N bytes
// is bounded by WriteMultiplier * N + WriteConstant (both 0: no bound).
struct TCommTimeouts {
  std::uint32_t ReadInterval = 100;
  std::uint32_t ReadMultiplier = 0;
  std::uint32_t ReadConstant = 100;
  std::uint32_t WriteMultiplier = 50;
  std::uint32_t WriteConstant = 100;
};

// Numeric rate of a TBaudRate (0 for a value outside the list); the rate for a number, false
// when the number is not one of the thirteen rates.
int BaudRateToInt(TBaudRate rate);
bool BaudRateFromInt(int value, TBaudRate& rate);

// COM port numbers run from 1 to 256; any other number names no port.
inline constexpr int kFirstComPort = 1;
inline constexpr int kLastComPort = 256;
inline constexpr bool IsComPortNumber(int number) {
  return number >= kFirstComPort && number <= kLastComPort;
}
// The failure text of a number outside 1..256.
std::string NoSuchComPortText(int portNumber);
// An untimed read on a port whose read time-outs are all 0 (the serial-driver meaning: no
// limit) still ends after this long, so no call can hang on a device that never answers.
inline constexpr Millis kLongestUntimedRead{60 * 1000};

// The OS device behind COM `portNumber`; empty for a number outside 1..256. Windows: "\\.\COM" +
// number. Linux and other POSIX systems: the environment variable FELIKS_COM<n> when set
// (FELIKS_COM7=/dev/pts/5 or /dev/ttyUSB0), else the fixed numbering the port list shows
// (TtyOfComNumber): COM 1..100 are /dev/ttyS0..99, COM 101..200 /dev/ttyUSB0..99, COM 201..256
// /dev/ttyACM0..55. So any device, a pseudo-terminal included, can stand behind any COM number
// without changing the settings the host sees.
std::string PortDevicePath(int portNumber);

class TComm : public SerialLine {
 public:
  TComm();
  ~TComm() override;
  TComm(const TComm&) = delete;
  TComm& operator=(const TComm&) = delete;

  // Opens the port if closed: exclusive open, 4096-byte buffers, purge, line settings,
  // time-outs. False on failure, with LastError() 1011 (a number outside 1..256, no such port,
  // not a serial device, or it cannot be set up) or 1012 (held by another program).
  bool Open();
  // Drops DTR, purges and closes. Always true.
  bool Close();
  bool Opened() const;

  // Opens the port if needed and discards both buffers (Abort: pending reads and writes too).
  bool Purge(bool abort);
  // Discards the input queue only (and aborts a pending read); false on a closed port.
  bool PurgeInput();
  void SetCommDTR(bool value);
  void SetCommRTS(bool value);

  TBaudRate BaudRate() const { return FBaudRate; }
  // Stores the rate and applies it at once on an open port.
  void SetBaudRate(TBaudRate value);
  int BaudRateAsInt() const { return BaudRateToInt(FBaudRate); }
  // Stores the rate for the next Open; a number outside the list changes nothing.
  void SetBaudRateAsInt(int value);
  int PortNumber() const { return FPortNumber; }
  void SetPortNumber(int value) { FPortNumber = value; }
  const TCommTimeouts& Timeouts() const { return FTimeouts; }
  // Copies the values and applies them, opening the port if it is closed.
  void SetTimeouts(const TCommTimeouts& value);
  TParity Parity() const { return FParity; }
  void SetParity(TParity value) { FParity = value; }
  const TFlowControl& FlowControl() const { return FFlowControl; }
  void SetFlowControl(const TFlowControl& value) { FFlowControl = value; }
  std::uint8_t DataBits() const { return FDataBits; }
  void SetDataBits(std::uint8_t value) { FDataBits = value; }
  TStopBits StopBits() const { return FStopBits; }
  void SetStopBits(TStopBits value) { FStopBits = value; }
  const std::string& EndSymbol() const { return FEndSymbol; }
  void SetEndSymbol(std::string_view value) { FEndSymbol = value; }
  // Text of the last port failure (never cleared by a later success).
  const std::string& ExtResultDescription() const { return FExtResultDescription; }
  void SetExtResultDescription(std::string_view value) { FExtResultDescription = value; }
  // Result code of the last port failure: 1011, 1012, 1016 or 1017 (0 before any failure).
  int LastError() const { return FLastError; }

  // Writing. WriteStr of empty data succeeds without touching the port; after a complete write
  // it waits SleepTime ms when that is positive.
  bool WriteByte(std::uint8_t value);
  bool WriteChar(char value) { return WriteByte(static_cast<std::uint8_t>(value)); }
  bool WriteStr(std::string_view data, int sleepTime = 0);
  // WriteStr; 0 or 1001.
  int SendCmd(std::string_view data);

  // Reading (never opens the port). The untimed forms make one read call bounded by the port's
  // time-outs; the timed forms wait at most `timeout` ms for the first byte.
  bool ReadByte(std::uint8_t& value);
  bool ReadByte(std::uint8_t& value, std::uint32_t timeout);
  bool ReadChar(char& value);
  bool ReadChar(char& value, std::uint32_t timeout);
  // ReadByte; 0 or 1017 with the OS text.
  int iReadByte(std::uint8_t& value);
  // Exactly `count` bytes in one read call.
  bool ReadBytes(std::uint32_t count, std::string& buffer);
  // Up to `count` bytes in one read call; false only when the call fails.
  bool ReadString(std::uint32_t count, std::string& buffer);
  // Up to `count` bytes in one read call: 0, or 1001 when the call failed or, with
  // controlLength, fewer than `count` bytes arrived.
  int ReadStr(std::uint32_t count, std::string& data, bool controlLength);
  // As above without length control; 1014 when the data lacks `endSymb` (stored as EndSymbol).
  int ReadStr(std::uint32_t count, std::string& data, std::string_view endSymb);
  // Reads until the first `endSymb` is the last byte read: 0; at the deadline 1014 when some
  // data came, else 1007.
  int ReadStr(std::string& data, char endSymb, std::uint32_t timeout);
  // The first chunk (up to 255 bytes) that arrives within `timeout`: 0, else 1007.
  int ReadStr(std::string& data, std::uint32_t timeout);

  // Writes `inData`, then collects answer chunks (up to `maxLen` bytes each) until `timeout` ms
  // pass or the end symbol is followed by exactly `countAfterEnd` bytes. 0 when something was
  // read or maxLen is 0; 1007 otherwise (also for a failed write).
  int RunCmd(std::string_view inData, std::string& outData, int maxLen, std::uint32_t timeout,
             std::uint8_t countAfterEnd);
  // Stores `endSymb` as EndSymbol, runs RunCmd; a 0 result without `endSymb` in the data: 1014.
  int RunCmd(std::string_view inData, std::string& outData, std::string_view endSymb, int maxLen,
             int timeout, std::uint8_t countAfterEnd);

  // ByteStream: the face the frame protocol uses.
  bool WriteBytes(std::string_view bytes, Millis deadline) override;
  std::size_t ReadSome(char* buffer, std::size_t max, Millis deadline) override;
  bool PurgeBuffers() override { return PurgeInput(); }
  std::size_t BytesWaiting() override;
  const MonotonicClock& Clock() const override { return SteadyClock(); }

  // SerialLine: the port number and rate, then Open (LastError's code when it fails).
  int Connect(int port, int baud) override;
  void Disconnect() override { Close(); }
  bool IsConnected() const override { return Opened(); }
  std::string ConnectFailure() const override { return FExtResultDescription; }

 private:
  struct Impl;  // OS handle and OS calls, per backend

  // What the operating system answered to opening the port's device.
  enum class DeviceOpen { kOpened, kNotSerial, kBusy, kFailed };

  bool EnsureOpen() { return Opened() || Open(); }
  // ---- Per backend ----
  // Opens `path` exclusively and keeps it when it is a serial device; a device that is not
  // is closed again. The operating system's text of kBusy and kFailed goes to `osText`.
  DeviceOpen OpenDevice(const std::string& path, std::string& osText);
  // Closes the device OpenDevice kept.
  void CloseDevice();
  // The driver's queue sizes, the line settings and the time-outs: false with the failure
  // recorded (Fail).
  bool ApplyBufferSizes();
  bool ApplyLineSettings();
  bool ApplyTimeouts();
  // ---- Portable ----
  // Records a failure: our result code and the text to show.
  void Fail(int code, std::string text);
  // Records a failed open of `path` for `reason`; false.
  bool FailOpen(int code, const std::string& path, std::string_view reason);
  // One read call of up to `count` bytes bounded by the port's time-outs; -1 on failure.
  long ReadCall(char* buffer, std::size_t count);
  Millis Now() const { return Clock().Now(); }

  std::unique_ptr<Impl> FImpl;
  TBaudRate FBaudRate = br9600;
  int FPortNumber = 1;
  TCommTimeouts FTimeouts;
  TParity FParity = prNone;
  TFlowControl FFlowControl;
  std::uint8_t FDataBits = 8;
  TStopBits FStopBits = sbOneStopBit;
  std::string FEndSymbol;
  std::string FExtResultDescription;
  int FLastError = 0;
};

}  // namespace feliks::device
