/*
 * Reads the register's identity, counters, drawer and flags through the driver's device, each read
 * running inside one TFeliksRMK::Operation that lives for the whole function. Both reads reset
 * their output first and return the first non-zero device code. On a failure, fields filled by
 * later commands keep their defaults.
 */
#include "fiscal/register_reads.h"

#include "core/result_codes.h"
#include "device/register_state.h"
#include "fiscal/driver.h"

namespace feliks::fiscal {
namespace {

// Shared by both reads; it does not touch the cash field.
void TakeCounters(const device::TECRState& ecr, RegisterCounters& counters) {
  counters.serial = ecr.SerialNum;
  counters.nextReceipt = ecr.RecNumber;
  counters.closedShift = ecr.DayNumber;
}

}  // namespace

int ReadCounters(TDriver& driver, RegisterCounters& counters, bool withCash) {
  counters = RegisterCounters{};
  device::TFeliksRMK& device = driver.Device();
  // Held to the end of the function, so every command below runs inside this one operation.
  const device::TFeliksRMK::Operation operation(device);
  device::TECRState ecr;
  if (int code = device.GetECRState(ecr); code != rc::kOk) return code;
  TakeCounters(ecr, counters);
  return withCash ? device.GetCash(counters.cash) : rc::kOk;
}

int ReadRegisterState(TDriver& driver, RegisterState& state) {
  state = RegisterState{};
  device::TFeliksRMK& device = driver.Device();
  const device::TFeliksRMK::Operation operation(device);
  device::TECRState ecr;
  if (int code = device.GetECRState(ecr); code != rc::kOk) return code;
  std::uint8_t stateCode = 0;
  std::uint8_t flags = 0;
  // The flags byte from this command is where paper-out is decoded.
  if (int code = device.GetECRStateCode(stateCode, flags); code != rc::kOk) return code;
  if (int code = device.GetCash(state.counters.cash); code != rc::kOk) return code;
  TakeCounters(ecr, state.counters);
  state.shiftOpen = device::ShiftOpen(ecr);
  // Any non-zero receipt state counts as an open receipt.
  state.receiptOpen = ecr.RecState != 0;
  state.coverOpen = device::CoverOpen(ecr);
  state.paperOut = device::PaperOut(flags);
  state.clock = ecr.ECRDateTime;
  return rc::kOk;
}

}  // namespace feliks::fiscal
