#include <windows.h>

#include "win32/server_class_win32.h"

#include "win32/driver_factory.h"

namespace feliks::win32 {

const ServerClass& DriverClass() {
  // The class identifier is fixed for good: hosts keep it in their equipment lists.
  static const ServerClass driver{
      {0xBFB6A8AA, 0xCF6F, 0x430C, {0x96, 0x32, 0x95, 0x92, 0x24, 0x5E, 0x0A, 0xB0}},
      L"VornEq.FeliksRMK",
      L"8.2 Equipment Driver 2.0",
      &CreateDriverObject,
  };
  return driver;
}

}  // namespace feliks::win32
