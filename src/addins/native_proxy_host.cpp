// The host's side of a native-API component: the connection object (IAddInDefBase) and the
// memory manager that TNativeProxyVorn hands over. Each entry finds its proxy through the back
// reference that follows its table. Nothing thrown here may reach the component: every entry
// that can fail catches and answers false.
#include <exception>

#include "addins/native_proxy.h"

namespace feliks::addins {

// Static entries the component calls through IConnection and IMemoryManager; as a friend, they
// reach the proxy's private members.
struct TNativeProxyVorn::HostEntries {
  // self is the host object the component was given. Its table points at procs, the first member
  // of a THostTable, so that address is the THostTable itself and leads to the back reference. N
  // must match the table the object was built with.
  template <int N>
  static TNativeProxyVorn& ProxyOf(void* self) {
    NativeTable table = static_cast<THostObject*>(self)->table;
    return *reinterpret_cast<THostTable<N>*>(table)->self;
  }
  static TNativeProxyVorn& Connection(void* self) { return ProxyOf<cnCount>(self); }
  static TNativeProxyVorn& Memory(void* self) { return ProxyOf<mmCount>(self); }

  // The report is passed on, and the answer is false in every case, whether or not reporting
  // succeeded.
  static bool FELIKS_NATIVE_CALL AddError(void* self, std::uint16_t /*code*/,
                                          const char16_t* /*source*/, const char16_t* description,
                                          std::int32_t /*scode*/) {
    try {
      Connection(self).ReportError(NativeTextToUtf8(description));
    } catch (const std::exception&) {
    }
    return false;
  }
  static bool FELIKS_NATIVE_CALL Read(void* self, char16_t* name, TNativeVariant* value,
                                      std::int32_t* /*errCode*/, char16_t** /*errText*/) {
    TNativeProxyVorn& proxy = Connection(self);
    // Without a handler no property can be read, and the component is told so.
    if (!proxy.OnReadWriteProperty || value == nullptr) return false;
    try {
      Variant read;
      proxy.OnReadWriteProperty(NativeTextToUtf8(name), read, true);
      // A text or binary result goes into a block of this proxy's memory manager. The component
      // may free it through FreeMemory; otherwise UnloadLib releases it.
      ToNative(read, *value, proxy.FMemory);
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }
  static bool FELIKS_NATIVE_CALL Write(void* self, char16_t* name, TNativeVariant* value) {
    TNativeProxyVorn& proxy = Connection(self);
    if (!proxy.OnReadWriteProperty || value == nullptr) return false;
    try {
      // Strict reading refuses a 64-bit integer from the component; the exception is caught and
      // false returned.
      Variant written = FromNative(*value);
      proxy.OnReadWriteProperty(NativeTextToUtf8(name), written, false);
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }
  // Profile registration and the status line are accepted and ignored. The event buffer keeps a
  // fixed depth of 1 and refuses any change.
  static bool FELIKS_NATIVE_CALL RegisterProfileAs(void*, char16_t*) { return true; }
  static bool FELIKS_NATIVE_CALL SetEventBufferDepth(void*, std::int32_t) { return false; }
  static std::int32_t FELIKS_NATIVE_CALL GetEventBufferDepth(void*) { return 1; }
  static bool FELIKS_NATIVE_CALL ExternalEvent(void* self, char16_t* source, char16_t* message,
                                               char16_t* data) {
    TNativeProxyVorn& proxy = Connection(self);
    if (!proxy.OnExternalEvent) return false;
    try {
      proxy.OnExternalEvent(NativeTextToUtf8(source), NativeTextToUtf8(message),
                            NativeTextToUtf8(data));
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }
  static void FELIKS_NATIVE_CALL CleanEventBuffer(void*) {}
  static bool FELIKS_NATIVE_CALL SetStatusLine(void*, char16_t*) { return true; }
  static void FELIKS_NATIVE_CALL ResetStatusLine(void*) {}

  static bool FELIKS_NATIVE_CALL AllocMemory(void* self, void** block, std::uint32_t size) {
    // An allocation failure such as std::bad_alloc is caught and answered with a null block and
    // false.
    if (block == nullptr) return false;
    try {
      *block = Memory(self).FMemory.Allocate(size);
      return true;
    } catch (const std::exception&) {
      *block = nullptr;
      return false;
    }
  }
  static void FELIKS_NATIVE_CALL FreeMemory(void* self, void** block) {
    // A null pointer or null block is ignored; after freeing, the component's pointer is set to
    // null.
    if (block == nullptr || *block == nullptr) return;
    Memory(self).FMemory.Free(*block);
    *block = nullptr;
  }

  template <class F>
  static NativeProc Proc(F f) {
    return reinterpret_cast<NativeProc>(f);
  }
  // Each entry is stored at its cn or mm index. The back reference is set in the same step as the
  // table is published, so ProxyOf finds the proxy from the first call on.
  static void Fill(TNativeProxyVorn& proxy) {
    auto& c = proxy.IConnectionInternal.procs;
    c[cnAddError] = Proc(&AddError);
    c[cnRead] = Proc(&Read);
    c[cnWrite] = Proc(&Write);
    c[cnRegisterProfileAs] = Proc(&RegisterProfileAs);
    c[cnSetEventBufferDepth] = Proc(&SetEventBufferDepth);
    c[cnGetEventBufferDepth] = Proc(&GetEventBufferDepth);
    c[cnExternalEvent] = Proc(&ExternalEvent);
    c[cnCleanEventBuffer] = Proc(&CleanEventBuffer);
    c[cnSetStatusLine] = Proc(&SetStatusLine);
    c[cnResetStatusLine] = Proc(&ResetStatusLine);
    proxy.IConnectionInternal.self = &proxy;
    proxy.IConnection.table = c.data();

    auto& m = proxy.IMemoryManagerInternal.procs;
    m[mmAllocMemory] = Proc(&AllocMemory);
    m[mmFreeMemory] = Proc(&FreeMemory);
    proxy.IMemoryManagerInternal.self = &proxy;
    proxy.IMemoryManager.table = m.data();
  }
};

// The call buffer is allocated once here and reused by every call. The host tables point into this
// object and stay valid only while it lives; the base class deletes copying.
TNativeProxyVorn::TNativeProxyVorn(std::string addinName, std::string fileName)
    : TCustomProxyVorn(std::move(addinName), std::move(fileName), ltNativeAPI),
      FParams(std::make_unique<std::array<TNativeVariant, kMaxParams>>()) {
  HostEntries::Fill(*this);
}

}  // namespace feliks::addins
