// Wire constants of the Феликс-РМК link: control bytes, command codes, answer prefix.
//
// Words used throughout the device layer:
//   message  - the unframed bytes of one command: connection password (2 bytes packed BCD),
//              command code, command data;
//   frame    - a message on the wire: STX, escaped body, ETX, check byte (frame_codec.h);
//   answer   - the register's message in reply; most start with kAnswerPrefix and an error byte;
//   handshake- ENQ from the sender, ACK from the receiver, then the frame, ACK, and EOT.
//
// These are free of driver state so that the register emulator can share them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace feliks::device {

// Link control bytes. The register never sends NAK as such: any byte other than ACK where ACK
// is expected is a refusal. kNak is the conventional refusal byte for a peer that sends one.
enum class Ctl : std::uint8_t {
  kStx = 0x02,
  kEtx = 0x03,
  kEot = 0x04,
  kEnq = 0x05,
  kAck = 0x06,
  kDle = 0x10,
  kNak = 0x15,
};

constexpr std::uint8_t Byte(Ctl c) {
  return static_cast<std::uint8_t>(c);
}

// First byte of an answer that carries an error byte next to it.
inline constexpr std::uint8_t kAnswerPrefix = 0x55;

// Command codes (the byte after the connection password).
enum class Cmd : std::uint8_t {
  // state, registers and tables
  kGetStateCode = 0x45,
  kGetState = 0x3F,
  kGetCash = 0x4D,
  kGetVersion = 0x9D,
  kGetDeviceType = 0xA5,
  kEnterMode = 0x56,
  kExitMode = 0x52,
  kReadRegister = 0x91,
  kWriteTableField = 0x50,
  kReadTableField = 0x46,
  kSetDate = 0x64,
  kSetTime = 0x4B,
  kBeep = 0x47,
  // documents and reports
  kOpenShift = 0x9A,
  kOpenReceipt = 0x92,
  kSaleItem = 0x48,
  kReturnItem = 0x57,
  kPrintLine = 0x4C,
  kDiscount = 0x43,
  kPayment = 0x99,
  kCloseReceipt = 0x4A,
  kCancelReceipt = 0x59,
  kCashIn = 0x49,
  kCashOut = 0x4F,
  kPrintHeader = 0x6C,
  kPrintFooter = 0x73,
  kBarcode = 0xC2,
  kCut = 0x75,
  kOpenDrawer = 0x80,
  kXReport = 0x67,
  kZReport = 0x5A,
  kReportByDates = 0xAC,
  kReportByShifts = 0xAD,
  kShiftJournal = 0xAA,
};

constexpr std::uint8_t Byte(Cmd c) {
  return static_cast<std::uint8_t>(c);
}

// Register state values (answer of kGetStateCode, byte 1) that the report waits interpret.
inline constexpr std::uint8_t kStateXReportPrinting = 0x22;
inline constexpr std::uint8_t kStateXReportDone = 0x02;
inline constexpr std::uint8_t kStateZReportPrinting = 0x23;
inline constexpr std::uint8_t kStateZReportFiscalMemory = 0x17;

// Flag bits of the state-code answer (byte 2).
inline constexpr int kFlagNoPaper = 0;
inline constexpr int kFlagNoPrinterLink = 1;
inline constexpr int kFlagPrinterFault = 2;

// Length of the state record (answer of kGetState) that the driver reads.
inline constexpr std::size_t kStateRecordSize = 30;

}  // namespace feliks::device
