// One automation class served by an in-process server DLL: its identity in the registry and
// how an instance is made. The driver DLL serves one (server_class_win32.cpp); the Wine tests'
// host object DLL serves its own through the same factory and registration code.
#pragma once

#include <guiddef.h>

#include <string_view>

#include "framework/object_factory.h"

namespace feliks::win32 {

struct ServerClass {
  CLSID clsid;
  std::wstring_view progId;       // "Server.Class"
  std::wstring_view description;  // default value of the class keys
  framework::ObjectPtr<framework::TBaseObject> (*create)();
};

// The driver's class: "VornEq.FeliksRMK", "8.2 Equipment Driver 2.0".
const ServerClass& DriverClass();

}  // namespace feliks::win32
