// The driver as a host holds it: an automation object created by its ProgID and called by name
// through IDispatch with by-reference InData/OutData arguments, as the host platform does.
#pragma once

#include <oaidl.h>

#include <map>
#include <string>

#include "com/com_ptr_win32.h"
#include "core/variant.h"

namespace feliks::guitest {

class DriverObject {
 public:
  // StepFailure when the class is not registered or cannot be created.
  explicit DriverObject(const wchar_t* progId);

  // Method(InData, OutData, 0): the Boolean result; `out` receives OutData.
  bool Call(const wchar_t* method, const Variant& in, Variant& out);
  // The "GetSettings" table as ID -> value.
  std::map<std::string, Variant> Settings();
  // "SetSettings" with one row.
  void SetSetting(const std::string& id, const Variant& value);

 private:
  win32::ComPtr<IDispatch> object_;
};

}  // namespace feliks::guitest
