// The register's state for a caller keeping its own record of documents (the print service's
// journal). Each read is one operation of the driver's register (TFeliksRMK::Operation), so that
// the link's recovery covers every command of it, as it covers the driver's own methods.
#pragma once

#include <string>

#include "core/ole_date.h"
#include "core/variant.h"

namespace feliks::fiscal {

class TDriver;

// The register's identity and the counters a document moves, as the register reports them.
struct RegisterCounters {
  std::string serial;
  int nextReceipt = 0;  // the number the next receipt gets
  int closedShift = 0;  // the last closed shift
  Currency cash;        // the drawer, when read
};

// The register's state at a glance, its flags decoded.
struct RegisterState {
  RegisterCounters counters;  // the drawer read
  bool shiftOpen = false;
  bool receiptOpen = false;
  bool coverOpen = false;
  bool paperOut = false;
  OleDate clock;  // the computer's when the register's is not valid
};

// The serial number and counters (and the drawer when `withCash`): read before a document and to
// settle one whose answer was lost. 0 or the failure's code.
int ReadCounters(TDriver& driver, RegisterCounters& counters, bool withCash);
// The whole state, between documents.
int ReadRegisterState(TDriver& driver, RegisterState& state);

}  // namespace feliks::fiscal
