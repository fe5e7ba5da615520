// TCustomNativeComponent: a base for writing a native-API component of the host platform.
// A derived class registers its methods and properties by name; the base answers the host's
// entries (native_abi.h) from those tables, converts native variants, and reports errors
// through the host's connection object. Methods that are not in the table ("dynamic" ones)
// are answered through four hooks; their numbers start at kDynamicBase.
//
// A library exposes components through its two exports, for example:
//   long GetClassObject(const char16_t* name, void** object) {
//     if (name is "MyDriver") *object = TCustomNativeComponent::HandToHost(make_unique<My>());
//     return *object != nullptr; }
//   long DestroyObject(void** object) { TCustomNativeComponent::DestroyFromHost(object); ... }
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "addins/native_abi.h"
#include "addins/native_variant.h"
#include "core/variant.h"

namespace feliks::addins {

using VarArrayData = std::vector<Variant>;
using TObjectMethod = std::function<Variant(VarArrayData& params)>;

struct TMethod {
  std::string MethodName1;  // alias 0
  std::string MethodName2;  // alias 1
  std::int32_t ParamsCount = 0;
  TObjectMethod Mt;
};
using TMethodsList = std::vector<TMethod>;

struct TProperty {
  std::string PropertyName1;  // alias 0
  std::string PropertyName2;  // alias 1
  bool isReadonly = false;
  Variant Value;
};
using TPropertiesList = std::vector<TProperty>;

// Registration and property access errors, raised to the derived class's code.
class NativeComponentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The component object as the host sees it (136 bytes on 32-bit platforms). Table k is the
// word Object k; its entries find the component at word k + 4 (Self k).
struct TObjectHeader {
  NativeTable Object1;
  NativeTable Object2;
  NativeTable Object3;
  NativeTable Object4;
  void* Self1;
  void* Self2;
  void* Self3;
  void* Self4;
  NativeProc Procs[25];
  void* Self;
};
static_assert(sizeof(void*) != 4 || sizeof(TObjectHeader) == 136);

class TCustomNativeComponent;
// Points the header's tables at the entries that reach `component` (native_component_header.cpp).
void FillObjectHeader(TObjectHeader& header, TCustomNativeComponent* component);

inline constexpr std::int32_t kDynamicBase = 30000;
inline constexpr std::string_view kLastErrorProperty = "LastErrorDescription";
inline constexpr std::string_view kLastErrorPropertyRu = "ОписаниеПоследнейОшибки";

class TCustomNativeComponent {
 public:
  TCustomNativeComponent();
  virtual ~TCustomNativeComponent();
  TCustomNativeComponent(const TCustomNativeComponent&) = delete;
  TCustomNativeComponent& operator=(const TCustomNativeComponent&) = delete;

  // ---- Hooks for derived classes ------------------------------------------------------------
  virtual std::int32_t FindDynamicMethod(std::string_view /*name*/) { return -1; }
  virtual void CallDynamicMethod(std::int32_t /*number*/, VarArrayData& /*params*/,
                                 Variant& /*result*/) {}
  virtual std::int32_t GetDynamicParamCount(std::int32_t /*number*/) { return 0; }
  virtual void GetDynamicMethodName(std::int32_t /*number*/, std::int32_t /*alias*/,
                                    std::string& name) {
    name.clear();
  }
  virtual void OnInit() {}
  virtual void OnDone() {}
  virtual std::string_view NCClassName() const { return "AddInNativeExtension"; }

  // ---- Host entries (called through the header's tables) -----------------------------------
  virtual bool Init(void* connection);
  virtual bool setMemManager(void* memoryManager);
  virtual std::int32_t GetInfo() { return 2000; }
  virtual void Done();
  virtual bool RegisterExtensionAs(char16_t** name);
  virtual std::int32_t GetNProps() { return static_cast<std::int32_t>(_pl.size()); }
  virtual std::int32_t FindProp(const char16_t* name);
  virtual const char16_t* GetPropName(std::int32_t number, std::int32_t alias);
  virtual bool GetPropValue(std::int32_t number, TNativeVariant* value);
  virtual bool SetPropValue(std::int32_t /*number*/, TNativeVariant* /*value*/) { return true; }
  virtual bool IsPropReadable(std::int32_t /*number*/) { return true; }
  virtual bool IsPropWritable(std::int32_t number);
  virtual std::int32_t GetNMethods() { return static_cast<std::int32_t>(_mt.size()); }
  virtual std::int32_t FindMethod(const char16_t* name);
  virtual const char16_t* GetMethodName(std::int32_t number, std::int32_t alias);
  virtual std::int32_t GetNParams(std::int32_t number);
  virtual bool GetParamDefValue(std::int32_t method, std::int32_t param, TNativeVariant* value);
  virtual bool HasRetVal(std::int32_t /*number*/) { return true; }
  virtual bool CallAsProc(std::int32_t number, TNativeVariant* params, std::int32_t count);
  virtual bool CallAsFunc(std::int32_t number, TNativeVariant* ret, TNativeVariant* params,
                          std::int32_t count);
  virtual void SetLocale(const char16_t* locale);

  // ---- Tables --------------------------------------------------------------------------------
  void mt_Add(std::string_view methodName1, std::string_view methodName2, TObjectMethod mt,
              std::int32_t paramsCount);
  std::int32_t mt_Find(std::string_view name);
  TMethod mt_Get(std::int32_t number) const;
  std::int32_t mt_Count() const { return static_cast<std::int32_t>(_mt.size()); }
  void mt_Clear() { _mt.clear(); }
  void mt_Call(std::int32_t number, VarArrayData& params, Variant& result);

  void pt_Add(std::string_view propertyName1, std::string_view propertyName2, const Variant& value,
              bool isReadonly);
  std::int32_t pt_Find(std::string_view name) const;
  std::int32_t pt_Count() const { return static_cast<std::int32_t>(_pl.size()); }
  void pt_Clear() { _pl.clear(); }
  const TProperty& pt_Get(std::int32_t number) const;
  Variant Getpt_Value(std::string_view name) const;
  Variant Getpt_ValueDirect(std::string_view name) const { return Getpt_Value(name); }
  void Setpt_Value(std::string_view name, const Variant& value);
  void Setpt_ValueDirect(std::string_view name, const Variant& value);

  // ---- The host's view -----------------------------------------------------------------------
  TObjectHeader* GetNativeComponentObjectHeader() { return FHeader.get(); }
  // Gives the component to the host: the answer is the header for the factory export. The
  // component lives until DestroyFromHost is called with the address of that pointer.
  static void* HandToHost(std::unique_ptr<TCustomNativeComponent> component);
  static void DestroyFromHost(void** object);
  // Components alive in this process.
  static int LiveCount();

 protected:
  void* Connection = nullptr;     // the host's connection object
  void* MemoryManager = nullptr;  // the host's memory manager

  // Reports an error through the connection's error entry (texts in memory-manager blocks).
  void ReportError(std::uint16_t code, std::string_view source, std::string_view description,
                   std::int32_t scode);
  // Raises an external event through the connection.
  void RaiseExternalEvent(std::string_view source, std::string_view message, std::string_view data);

 private:
  class THostMemory;
  int ConvertIn(TNativeVariant* params, std::int32_t count, VarArrayData& data);
  void ConvertOut(const VarArrayData& data, TNativeVariant* params, std::int32_t count);
  std::string MethodNameForError(std::int32_t number, int alias) const;
  const char16_t* CopyName(std::string_view name);

  TMethodsList _mt;
  TPropertiesList _pl;
  std::unique_ptr<TObjectHeader> FHeader;
};

}  // namespace feliks::addins
