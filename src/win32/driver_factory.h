// The one place that decides which driver class the DLL's automation class makes.
#pragma once

#include "framework/object_factory.h"

namespace feliks::win32 {

// A new, initialised driver object for one host instance.
framework::ObjectPtr<framework::TBaseObject> CreateDriverObject();

}  // namespace feliks::win32
