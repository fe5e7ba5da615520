// TNativeProxyVorn: loads a native-API component library, hands the component a connection
// object and a memory manager (this proxy's own tables), and calls the component's methods
// through the object layout of native_abi.h.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <unordered_map>

#include "addins/library.h"
#include "addins/native_abi.h"
#include "addins/native_variant.h"
#include "addins/proxy_vorn.h"

namespace feliks::addins {

class TNativeProxyVorn : public TCustomProxyVorn {
 public:
  // Size of the call buffer: a method that declares more parameters is refused.
  static constexpr int kMaxParams = 1001;

  TNativeProxyVorn(std::string addinName, std::string fileName);
  ~TNativeProxyVorn() override;

  int LoadLib(std::string& resultDescription) override;
  void UnloadLib() override;
  void SetLocale(std::string_view locale) override;
  using TCustomProxyVorn::CallMethod;
  int CallMethod(std::string_view methName, TParams& params, Variant& retValue,
                 std::string& resultDescription) override;

  bool Loaded() const { return FLib.Loaded() && FObject != nullptr; }
  // Memory-manager blocks currently held (those the component did not give back).
  std::size_t BlocksInUse() const { return FMemory.Count(); }

 private:
  // The memory manager's blocks, owned by the proxy; released when it unloads the component.
  class TMemory : public TBlockAllocator {
   public:
    void* Allocate(std::uint32_t size) override;
    void Free(void* block) override;
    std::size_t Count() const { return FBlocks.size(); }
    void Clear() { FBlocks.clear(); }

   private:
    std::unordered_map<void*, std::unique_ptr<std::byte[]>> FBlocks;
  };
  // A host object's table followed by the back reference to this proxy.
  template <int N>
  struct THostTable {
    std::array<NativeProc, N> procs{};
    TNativeProxyVorn* self = nullptr;
  };
  struct HostEntries;  // the connection and memory-manager entries (native_proxy_host.cpp)
  friend struct HostEntries;

  int CallLoaded(std::string_view methName, TParams& params, Variant& retValue,
                 std::string& resultDescription);
  void ReleaseCallBuffer(std::size_t count, TNativeVariant& ret);

  TDynamicLibrary FLib;
  void* FInternalObject = nullptr;
  PObjectHeader2 FObject = nullptr;
  std::unique_ptr<std::array<TNativeVariant, kMaxParams>> FParams;
  TGetClassObject GetClassObject = nullptr;
  TDestroyObject DestroyObject = nullptr;
  THostObject IConnection{};
  THostTable<cnCount> IConnectionInternal;
  THostObject IMemoryManager{};
  THostTable<mmCount> IMemoryManagerInternal;
  TMemory FMemory;
};

}  // namespace feliks::addins
