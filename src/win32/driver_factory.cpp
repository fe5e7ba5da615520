#include "win32/driver_factory.h"

#include "framework/base_device.h"

namespace feliks::win32 {

framework::ObjectPtr<framework::TBaseObject> CreateDriverObject() {
  // The device base stands in until the register driver class joins the build.
  return framework::CreateObject<framework::TBaseDevice>();
}

}  // namespace feliks::win32
