/*
 * Makes the host's driver object by handing off to the fiscal driver's factory.
 */
#include "host/driver_factory.h"

#include "fiscal/driver.h"

namespace feliks::host {

framework::ObjectPtr<framework::TBaseObject> CreateDriverObject() {
  return fiscal::CreateDriver();
}

}  // namespace feliks::host
