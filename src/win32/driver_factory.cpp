/*
 * Builds the fiscal driver object that the automation class hands each host instance.
 */
#include "win32/driver_factory.h"

#include "fiscal/driver.h"

namespace feliks::win32 {

framework::ObjectPtr<framework::TBaseObject> CreateDriverObject() {
  return framework::CreateObject<fiscal::TDriver>();
}

}  // namespace feliks::win32
