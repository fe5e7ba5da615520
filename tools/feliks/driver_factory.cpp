#include "feliks/driver_factory.h"

#include "framework/base_device.h"

namespace feliks::host {

// The register driver is not in the tree yet: the device object base stands in (lifecycle,
// settings, device information), so the host and its scenarios work end to end already.
framework::ObjectPtr<framework::TBaseObject> CreateDriverObject() {
  return framework::CreateObject<framework::TBaseDevice>();
}

}  // namespace feliks::host
