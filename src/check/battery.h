// The field check's battery: a fixed list of questions put to a register that registers no
// document and writes no table. It reads identity, state and mode, the clock, the tables the
// settings windows read, the counters of "GetCountersInfo" and the last document, and (when
// asked) prints a short non-fiscal text and an X report. Each answer becomes an Item: what the
// register said, the raw bytes (password bytes masked), and what of it the driver relies on and
// did not get. Running the same battery against the emulator (reference.h) and comparing the
// items marks what differs.
//
// A register that stops answering ends the battery at once: the rest is "not read", so a dead
// line costs one time-out, not one per question. A register in the middle of a receipt is left
// as it is unless the caller asks for the receipt to be cancelled; the questions that need a
// mode of the register are then not asked.
#pragma once

#include <string>
#include <vector>

#include "device/feliks_rmk.h"

namespace feliks::check {

enum class Verdict { kPassed, kDiffered, kNotRead };

struct Item {
  std::string name;   // "identify.version", "tables.operator.3"
  std::string value;  // what the register answered, for a person (passwords masked)
  // What is compared with the emulator's item of the same name: the value itself where the
  // driver depends on it, only the answer's shape where the value is the owner's (a header
  // line, a counter). Empty: not compared.
  std::string key;
  std::string raw;                    // the answer bytes in hex, password bytes as **
  int code = 0;                       // the driver operation's result; not 0: not read
  std::vector<std::string> problems;  // what the driver relies on and did not get
  Verdict verdict = Verdict::kPassed;
  std::string expected;  // the emulator's value when it differs
};

struct BatteryOptions {
  bool print = false;       // also print a non-fiscal text and an X report
  bool cancelOpen = false;  // cancel a receipt found open (otherwise it is left alone)
};

struct BatteryRun {
  std::vector<Item> items;
  // What a person must read first: a receipt open, a password refused, the register gone.
  std::vector<std::string> notices;
  // Control lines that make the emulator answer as this register ("state version 3 12 0").
  std::vector<std::string> profile;
  bool stopped = false;                             // the register stopped answering
  device::TDeviceModel model = device::devUnknown;  // by the model name it answered
};

// Runs the battery on `dev`, whose line is connected (TFeliksRMK::Enable is not needed and not
// used: it beeps).
BatteryRun RunBattery(device::TFeliksRMK& dev, const BatteryOptions& options);

// Marks each item of `real` against the item of the same name in `reference`: a result code,
// a key that differs, or a problem makes it differ; an item the register did not answer is not
// read. Items only one side has are not compared.
void Compare(BatteryRun& real, const BatteryRun& reference);

// "3641 Неверный пароль": a result code and its text.
std::string ResultText(int code);

struct Tally {
  int passed = 0;
  int differed = 0;
  int notRead = 0;
};
Tally Count(const BatteryRun& run);

}  // namespace feliks::check
