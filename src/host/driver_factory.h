// The one place where the `feliks` host makes its driver object. Everything else reaches the
// object only through the dispatch entry point (method name -> identifier, Invoke with a
// parameter array), exactly as the Windows automation binding does.
#pragma once

#include "framework/base_object.h"
#include "framework/object_factory.h"

namespace feliks::host {

framework::ObjectPtr<framework::TBaseObject> CreateDriverObject();

}  // namespace feliks::host
