// Whether the DLL may be unloaded: the count of live objects and class-factory locks that
// DllCanUnloadNow answers from. This is the one process-wide counter an in-process server
// needs; nothing else in the binding keeps state outside its objects.
#pragma once

namespace feliks::win32 {

void LockModule();
void UnlockModule();
bool ModuleInUse();

}  // namespace feliks::win32
