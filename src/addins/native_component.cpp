/*
 * Answers the host's entries for a component from the method table _mt and property table _pl, or,
 * for method numbers from kDynamicBase up, from the derived class's dynamic hooks. A call runs in
 * three steps: ConvertIn turns native parameters into Variants, mt_Call runs the registered
 * function, then the result and every parameter are written back into blocks from the host's
 * memory manager, which THostMemory wraps. Failures travel inside as exceptions and are turned at
 * each entry into a false or null answer, a report through the connection and, for functions, the
 * last-error property's text. Answers that need a block fail until setMemManager has stored a
 * manager.
 */
#include "addins/native_component.h"

#include <atomic>
#include <exception>

#include "core/text.h"

namespace feliks::addins {

// The host's memory manager seen as an allocator (entries 1 and 2 of its table).
class TCustomNativeComponent::THostMemory : public TBlockAllocator {
 public:
  // A null manager is allowed: Allocate then throws and Free does nothing.
  explicit THostMemory(void* manager) : FManager(manager) {}
  void* Allocate(std::uint32_t size) override {
    void* block = nullptr;
    // Any failure, including a null block after a successful entry, throws, so a caller never
    // receives null.
    if (FManager == nullptr || !Entry<FnAlloc>(Table(), mmAllocMemory)(FManager, &block, size) ||
        block == nullptr)
      throw NativeVariantError("Менеджер памяти не выделил блок");
    return block;
  }
  void Free(void* block) override {
    // The entry takes the block's address, so the local copy's address is passed.
    if (FManager != nullptr && block != nullptr)
      Entry<FnFree>(Table(), mmFreeMemory)(FManager, &block);
  }

 private:
  // The first word of a host object is its table.
  NativeTable Table() const { return static_cast<THostObject*>(FManager)->table; }
  void* FManager;
};

namespace {

// A function-local static exists before the first component is built, whatever the order of static
// initialisation; being atomic, the count stays exact across threads.
std::atomic<int>& LiveComponents() {
  static std::atomic<int> count{0};
  return count;
}

// Marked noreturn so callers can use it in place of a return in a checked branch.
[[noreturn]] void ThrowIndex(std::int32_t number) {
  throw NativeComponentError("Индекс за границами массива [" + std::to_string(number) + "]");
}

// Ends with a space so the reason can be appended directly.
std::string Quoted(std::string_view name) {
  return "Свойство \"" + std::string(name) + "\" ";
}

}  // namespace

// The header is filled first so its Self words point at this object before the host can see it.
TCustomNativeComponent::TCustomNativeComponent() : FHeader(std::make_unique<TObjectHeader>()) {
  FillObjectHeader(*FHeader, this);
  ++LiveComponents();
  // Registered first, the last-error property always has number 0; read-only for the host, it is
  // still written through Setpt_ValueDirect. A derived class registering either of its names gets
  // a duplicate error.
  pt_Add(kLastErrorPropertyRu, kLastErrorProperty, Variant(std::string()), true);
}

TCustomNativeComponent::~TCustomNativeComponent() {
  --LiveComponents();
}

int TCustomNativeComponent::LiveCount() {
  return LiveComponents().load();
}

// ---- Host entries ------------------------------------------------------------------------------

bool TCustomNativeComponent::Init(void* connection) {
  // Stored before OnInit so that OnInit can already report errors and raise events.
  Connection = connection;
  try {
    OnInit();
    return true;
  } catch (const std::exception& e) {
    ReportError(1006, "Init", e.what(), 1000);
    RaiseExternalEvent(NCClassName(), "Init", e.what());
    return false;
  }
}

bool TCustomNativeComponent::setMemManager(void* memoryManager) {
  MemoryManager = memoryManager;
  return true;
}

void TCustomNativeComponent::Done() {
  // Methods are cleared before OnDone; properties stay, and FindMethod afterwards finds only
  // dynamic methods.
  mt_Clear();
  OnDone();
}

bool TCustomNativeComponent::RegisterExtensionAs(char16_t** name) {
  if (name == nullptr) return false;
  // The name goes into a memory-manager block the host takes over; null means no manager or a
  // failed allocation, answered as false.
  const char16_t* copy = CopyName(NCClassName());
  *name = const_cast<char16_t*>(copy);
  return copy != nullptr;
}

std::int32_t TCustomNativeComponent::FindProp(const char16_t* name) {
  return pt_Find(NativeTextToUtf8(name));
}

const char16_t* TCustomNativeComponent::GetPropName(std::int32_t number, std::int32_t alias) {
  // alias 0 gives the first name, 1 the second, any other an empty text; a number outside the
  // table gives null.
  if (number < 0 || number >= pt_Count()) return nullptr;
  const TProperty& p = _pl[number];
  return CopyName(alias == 0 ? p.PropertyName1 : alias == 1 ? p.PropertyName2 : "");
}

bool TCustomNativeComponent::GetPropValue(std::int32_t number, TNativeVariant* value) {
  if (number < 0 || number >= pt_Count() || value == nullptr) return false;
  // A conversion failure is answered as false instead of an exception reaching the host.
  try {
    THostMemory memory(MemoryManager);
    ToNative(_pl[number].Value, *value, memory);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TCustomNativeComponent::IsPropWritable(std::int32_t number) {
  if (number < 0 || number >= pt_Count()) return false;
  return !_pl[number].isReadonly;
}

std::int32_t TCustomNativeComponent::FindMethod(const char16_t* name) {
  return mt_Find(NativeTextToUtf8(name));
}

const char16_t* TCustomNativeComponent::GetMethodName(std::int32_t number, std::int32_t alias) {
  std::string name;
  // Dynamic numbers reach the hook with the base taken off: 30002 asks for dynamic method 2.
  // Numbers between mt_Count() and kDynamicBase, and negatives, give null.
  if (number >= kDynamicBase) {
    GetDynamicMethodName(number - kDynamicBase, alias, name);
  } else if (number >= 0 && number < mt_Count()) {
    const TMethod& m = _mt[number];
    name = alias == 0 ? m.MethodName1 : alias == 1 ? m.MethodName2 : "";
  } else {
    return nullptr;
  }
  return CopyName(name);
}

std::int32_t TCustomNativeComponent::GetNParams(std::int32_t number) {
  if (number >= kDynamicBase) return GetDynamicParamCount(number - kDynamicBase);
  // An unknown number has no parameters.
  if (number < 0 || number >= mt_Count()) return 0;
  return _mt[number].ParamsCount;
}

bool TCustomNativeComponent::GetParamDefValue(std::int32_t, std::int32_t, TNativeVariant* value) {
  // No parameter has a default value: the slot is marked empty and the answer is false.
  if (value != nullptr) value->type = ntEmpty;
  return false;
}

bool TCustomNativeComponent::CallAsFunc(std::int32_t number, TNativeVariant* ret,
                                        TNativeVariant* params, std::int32_t count) {
  // Cleared before each function call so the property describes only the latest call; CallAsProc
  // leaves it as it is.
  Setpt_ValueDirect(kLastErrorProperty, Variant(std::string()));
  try {
    VarArrayData data;
    ConvertIn(params, count, data);
    Variant result;
    mt_Call(number, data, result);
    if (ret != nullptr) {
      THostMemory memory(MemoryManager);
      // The result is written before the parameters go back; a null ret still runs the method and
      // discards its result.
      ToNative(result, *ret, memory);
    }
    ConvertOut(data, params, count);
    return true;
  } catch (const std::exception& e) {
    // The property gets the second name, e.g. "Function Print - no paper", the host report the
    // first; dynamic methods are named "Undefined" and "".
    Setpt_ValueDirect(kLastErrorProperty,
                      Variant("Function " + MethodNameForError(number, 1) + " - " + e.what()));
    ReportError(1006, MethodNameForError(number, 0), e.what(), 1000);
    return false;
  }
}

bool TCustomNativeComponent::CallAsProc(std::int32_t number, TNativeVariant* params,
                                        std::int32_t count) {
  try {
    VarArrayData data;
    ConvertIn(params, count, data);
    Variant result;
    mt_Call(number, data, result);
    ConvertOut(data, params, count);
    return true;
  } catch (const std::exception& e) {
    // Procedures report with scode 1 rather than 1000 and do not set the last-error property.
    ReportError(1006, MethodNameForError(number, 0), e.what(), 1);
    return false;
  }
}

void TCustomNativeComponent::SetLocale(const char16_t* locale) {
  (void)NativeTextToUtf8(locale);
}

// ---- Conversions -------------------------------------------------------------------------------

int TCustomNativeComponent::ConvertIn(TNativeVariant* params, std::int32_t count,
                                      VarArrayData& data) {
  // Cleared first; a null params array leaves data empty but count is still returned.
  data.clear();
  for (std::int32_t i = 0; i < count && params != nullptr; ++i)
    data.push_back(FromNative(params[i], TNativeReading::Int64AsDouble));
  return count;
}

// In and out parameters: every element goes back, replacing the caller's blocks.
void TCustomNativeComponent::ConvertOut(const VarArrayData& data, TNativeVariant* params,
                                        std::int32_t count) {
  if (params == nullptr) return;
  THostMemory memory(MemoryManager);
  // Writes back at most min(count, data.size()) elements; each old value is released through the
  // same manager before the new one replaces it.
  for (std::int32_t i = 0; i < count && static_cast<std::size_t>(i) < data.size(); ++i) {
    ReleaseNative(params[i], memory);
    ToNative(data[i], params[i], memory);
  }
}

std::string TCustomNativeComponent::MethodNameForError(std::int32_t number, int alias) const {
  try {
    // A dynamic number yields the placeholder names rather than throwing.
    const TMethod method = mt_Get(number);
    return alias == 0 ? method.MethodName1 : method.MethodName2;
  } catch (const std::exception&) {
    return {};  // a number outside the table: the report goes without a name
  }
}

const char16_t* TCustomNativeComponent::CopyName(std::string_view name) {
  try {
    // Null when no manager is set or the block cannot be had.
    THostMemory memory(MemoryManager);
    return NewNativeText(name, memory);
  } catch (const std::exception&) {
    return nullptr;
  }
}

// ---- Calls into the host ------------------------------------------------------------------------

void TCustomNativeComponent::ReportError(std::uint16_t code, std::string_view source,
                                         std::string_view description, std::int32_t scode) {
  // Without a connection errors are dropped; the texts live in local strings for the length of the
  // call.
  if (Connection == nullptr) return;
  const std::u16string src = text::Utf8ToUtf16(source);
  const std::u16string desc = text::Utf8ToUtf16(description);
  NativeTable table = static_cast<THostObject*>(Connection)->table;
  Entry<FnAddError>(table, cnAddError)(Connection, code, src.c_str(), desc.c_str(), scode);
}

void TCustomNativeComponent::RaiseExternalEvent(std::string_view source, std::string_view message,
                                                std::string_view data) {
  if (Connection == nullptr) return;
  std::u16string src = text::Utf8ToUtf16(source);
  std::u16string msg = text::Utf8ToUtf16(message);
  std::u16string dat = text::Utf8ToUtf16(data);
  NativeTable table = static_cast<THostObject*>(Connection)->table;
  // data() gives the non-const pointers the entry's signature asks for.
  Entry<FnExternalEvent>(table, cnExternalEvent)(Connection, src.data(), msg.data(), dat.data());
}

// ---- Tables
// --------------------------------------------------------------------------------------

void TCustomNativeComponent::mt_Add(std::string_view methodName1, std::string_view methodName2,
                                    TObjectMethod mt, std::int32_t paramsCount) {
  // Either name matching either name of an existing method, case-insensitively, counts as taken,
  // and so does a name the dynamic hook finds; two methods both given an empty second name
  // therefore collide.
  if (mt_Find(methodName1) != -1 || mt_Find(methodName2) != -1)
    throw NativeComponentError("Метод с указанным имнем уже зарегистрирован. [" +
                               std::string(methodName1) + "," + std::string(methodName2) + "]");
  _mt.push_back(
      TMethod{std::string(methodName1), std::string(methodName2), paramsCount, std::move(mt)});
}

std::int32_t TCustomNativeComponent::mt_Find(std::string_view name) {
  for (std::size_t i = 0; i < _mt.size(); ++i)
    if (text::EqualsNoCase(_mt[i].MethodName1, name) ||
        text::EqualsNoCase(_mt[i].MethodName2, name))
      return static_cast<std::int32_t>(i);
  // Dynamic methods are searched only when no table name matches; their numbers move up by
  // kDynamicBase so they never overlap table indexes.
  const std::int32_t dynamic = FindDynamicMethod(name);
  return dynamic != -1 ? dynamic + kDynamicBase : -1;
}

TMethod TCustomNativeComponent::mt_Get(std::int32_t number) const {
  // Dynamic methods have no table entry, so a placeholder answers for them.
  if (number >= kDynamicBase) return TMethod{"Undefined", "", 0, nullptr};
  if (number < 0 || number >= mt_Count()) ThrowIndex(number);
  return _mt[number];
}

void TCustomNativeComponent::mt_Call(std::int32_t number, VarArrayData& params, Variant& result) {
  if (number >= kDynamicBase) {
    CallDynamicMethod(number - kDynamicBase, params, result);
    return;
  }
  if (number < 0 || number >= mt_Count()) ThrowIndex(number);
  const TObjectMethod& mt = _mt[number].Mt;
  // A method registered without a function returns an empty Variant.
  result = mt ? mt(params) : Variant();
}

void TCustomNativeComponent::pt_Add(std::string_view propertyName1, std::string_view propertyName2,
                                    const Variant& value, bool isReadonly) {
  // The same collision rule as methods, without dynamic names.
  if (pt_Find(propertyName1) != -1 || pt_Find(propertyName2) != -1)
    throw NativeComponentError("Свойство с указанным имнем уже зарегистрирован. [" +
                               std::string(propertyName1) + "," + std::string(propertyName2) + "]");
  _pl.push_back(
      TProperty{std::string(propertyName1), std::string(propertyName2), isReadonly, value});
}

std::int32_t TCustomNativeComponent::pt_Find(std::string_view name) const {
  for (std::size_t i = 0; i < _pl.size(); ++i)
    if (text::EqualsNoCase(_pl[i].PropertyName1, name) ||
        text::EqualsNoCase(_pl[i].PropertyName2, name))
      return static_cast<std::int32_t>(i);
  return -1;
}

const TProperty& TCustomNativeComponent::pt_Get(std::int32_t number) const {
  if (number < 0 || number >= pt_Count()) ThrowIndex(number);
  return _pl[number];
}

Variant TCustomNativeComponent::Getpt_Value(std::string_view name) const {
  const std::int32_t n = pt_Find(name);
  if (n < 0) throw NativeComponentError(Quoted(name) + "не существует");
  return _pl[n].Value;
}

void TCustomNativeComponent::Setpt_Value(std::string_view name, const Variant& value) {
  const std::int32_t n = pt_Find(name);
  if (n < 0) throw NativeComponentError(Quoted(name) + "не существует.");
  // Host-visible read-only properties are refused here; Setpt_ValueDirect below writes them
  // anyway.
  if (_pl[n].isReadonly) throw NativeComponentError(Quoted(name) + "запрещено к изменению.");
  _pl[n].Value = value;
}

void TCustomNativeComponent::Setpt_ValueDirect(std::string_view name, const Variant& value) {
  const std::int32_t n = pt_Find(name);
  if (n < 0) throw NativeComponentError(Quoted(name) + "не существует.");
  _pl[n].Value = value;
}

}  // namespace feliks::addins
