/*
 * Loads a native-API component library and drives the component through the table pointers its
 * object starts with. LoadLib opens the library by absolute path, creates the object with the
 * library's exported constructor, then hands it the connection and memory-manager objects.
 * UnloadLib reverses these steps and frees every block the memory manager still holds. CallMethod
 * fills the preallocated call buffer from the parameter list, calls the method by its number,
 * reads the parameters back and returns their blocks to the manager. No component entry is called
 * unless Loaded() holds.
 */
#include "addins/native_proxy.h"

#include <cstring>
#include <exception>
#include <filesystem>
#include <system_error>

#include "core/result_codes.h"
#include "core/text.h"

namespace feliks::addins {
namespace {

// Spelling as the host platform's drivers report it.
constexpr std::string_view kUnknownObjectName = "Неизвстное имя объекта";

class LoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The component's object begins with an array of table pointers, and k counts from 1, so k = 2 is
// the second pointer. Its address is the self argument of that table's entries.
void* Table(PObjectHeader2 object, int k) {
  return &reinterpret_cast<NativeTable*>(object)[k - 1];
}

NativeTable Procs(PObjectHeader2 object, int k) {
  return reinterpret_cast<NativeTable*>(object)[k - 1];
}

// Calls entry `entry` of table k as type F, passing the table's address first and the arguments
// after it.
template <class F, class... Args>
auto Call(PObjectHeader2 object, int k, int entry, Args... args) {
  return Entry<F>(Procs(object, k), entry)(Table(object, k), args...);
}

// The file that was checked is the file that loads: a relative name is made absolute, since
// dlopen and LoadLibrary would search their own paths for it instead.
std::string AbsolutePath(const std::string& utf8Path) {
  std::error_code error;
  // Building from u8string makes the path read the bytes as UTF-8 whatever the narrow-character
  // locale is; any filesystem error falls back to the name as given.
  const std::filesystem::path path(std::u8string(utf8Path.begin(), utf8Path.end()));
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return utf8Path;
  const std::u8string text = absolute.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

void* TNativeProxyVorn::TMemory::Allocate(std::uint32_t size) {
  // A request for zero bytes gets one byte, so every live block has a distinct address to key the
  // map with.
  auto block = std::make_unique<std::byte[]>(size == 0 ? 1 : size);  // zero-filled
  void* address = block.get();
  // The map owns the block: erasing its entry frees it.
  FBlocks.emplace(address, std::move(block));
  return address;
}

void TNativeProxyVorn::TMemory::Free(void* block) {
  // A pointer this manager did not hand out is left alone.
  FBlocks.erase(block);
}

TNativeProxyVorn::~TNativeProxyVorn() {
  Shutdown();
}

int TNativeProxyVorn::LoadLib(std::string& resultDescription) {
  resultDescription.clear();
  // A second LoadLib first tears down the component already loaded, so the proxy never holds two.
  UnloadLib();
  if (!FileExists(FileName())) return rc::kLibraryNotFound;
  try {
    std::string error;
    if (!FLib.Load(AbsolutePath(FileName()), error)) throw LoadError(error);
    GetClassObject = reinterpret_cast<TGetClassObject>(FLib.Export(kGetClassObjectExport, error));
    if (GetClassObject == nullptr) throw LoadError(error);
    DestroyObject = reinterpret_cast<TDestroyObject>(FLib.Export(kDestroyObjectExport, error));
    if (DestroyObject == nullptr) throw LoadError(error);
    const std::u16string name = text::Utf8ToUtf16(AddinName());
    // The constructor export answers 0 for a name the library does not provide; a non-zero answer
    // with no object is treated the same way.
    if (GetClassObject(name.c_str(), &FInternalObject) == 0 || FInternalObject == nullptr) {
      FInternalObject = nullptr;
      throw LoadError(std::string(kUnknownObjectName) + " [" + AddinName() + "]");
    }
    FObject = static_cast<PObjectHeader2>(FInternalObject);
    // Table 1 carries initialisation, called in this order: the connection, then GetInfo, then the
    // memory manager.
    Call<FnBoolPtr>(FObject, 1, ceInit, static_cast<void*>(&IConnection));
    Call<FnInt>(FObject, 1, ceGetInfo);
    Call<FnBoolPtr>(FObject, 1, ceSetMemManager, static_cast<void*>(&IMemoryManager));
    return rc::kOk;
  } catch (const std::exception& e) {
    // Every failure leaves the proxy unloaded: FObject is null and the library is closed, so
    // Loaded() is false.
    GetClassObject = nullptr;
    DestroyObject = nullptr;
    FObject = nullptr;
    FLib.Unload();
    resultDescription = e.what();
    return rc::kUnknownError;
  }
}

void TNativeProxyVorn::UnloadLib() {
  // Done and destruction run only for a live object. The resets below run every time, so UnloadLib
  // may be called on a proxy that never loaded.
  if (Loaded()) {
    Call<FnVoid>(FObject, 1, ceDone);
    DestroyObject(&FInternalObject);
  }
  GetClassObject = nullptr;
  DestroyObject = nullptr;
  FObject = nullptr;
  FInternalObject = nullptr;
  FLib.Unload();
  // Blocks the component allocated and never freed are released only after the library is closed,
  // so no component code can still reach them.
  FMemory.Clear();
}

void TNativeProxyVorn::SetLocale(std::string_view locale) {
  if (!Loaded()) return;
  const std::u16string text = text::Utf8ToUtf16(locale);
  // Table 3 carries the locale entry.
  Call<FnSetLocale>(FObject, 3, ceSetLocale, text.c_str());
}

int TNativeProxyVorn::CallMethod(std::string_view methName, TParams& params, Variant& retValue,
                                 std::string& resultDescription) {
  // Outputs are reset first, so a failed call never leaves an earlier result behind.
  retValue = Variant();
  resultDescription.clear();
  if (!Loaded()) return rc::kDeviceNotInitialized;
  return CallLoaded(methName, params, retValue, resultDescription);
}

int TNativeProxyVorn::CallLoaded(std::string_view methName, TParams& params, Variant& retValue,
                                 std::string& resultDescription) {
  const std::u16string name = text::Utf8ToUtf16(methName);
  // A negative number means the component has no method of that name.
  const std::int32_t number = Call<FnFindName>(FObject, 2, ceFindMethod, name.c_str());
  if (number < 0) return rc::kCommandNotSupported;
  const std::int32_t count = Call<FnIntOfInt>(FObject, 2, ceGetNParams, number);
  // The count must match the list exactly: a method with 2 parameters called with 3 values answers
  // kBadParameters and is never called.
  if (count < 0 || static_cast<std::size_t>(count) != params.size()) return rc::kBadParameters;
  if (count > kMaxParams) {
    resultDescription = "Метод \"" + std::string(methName) + "\" объявляет " +
                        std::to_string(count) + " параметров, допускается не более " +
                        std::to_string(kMaxParams);
    return rc::kBadParameters;
  }
  // Zero-initialised, so if the call never fills it, ReleaseCallBuffer finds an empty variant with
  // nothing to free.
  TNativeVariant ret{};
  try {
    auto& buffer = *FParams;
    // Zeroing the whole buffer makes every unused slot the empty variant. If a conversion throws
    // at slot i, the slots after it hold nothing to free.
    std::memset(buffer.data(), 0, sizeof buffer);
    for (std::int32_t i = 0; i < count; ++i) ToNative(params[i], buffer[i], FMemory);
    // Functions and procedures use different entries; the component reports which kind this method
    // is.
    if (Call<FnBoolOfInt>(FObject, 2, ceHasRetVal, number)) {
      Call<FnCallAsFunc>(FObject, 2, ceCallAsFunc, number, &ret, buffer.data(), count);
      retValue = FromNative(ret);
    } else {
      Call<FnCallAsProc>(FObject, 2, ceCallAsProc, number, buffer.data(), count);
    }
    // Parameters come back through a separate list, so if FromNative throws for one slot, the
    // caller's list stays as it was.
    TParams back;
    back.reserve(count);
    for (std::int32_t i = 0; i < count; ++i) back.push_back(FromNative(buffer[i]));
    params = std::move(back);
    // Frees the text and binary blocks of the parameters and the return value, including blocks
    // the component placed there through the memory manager. Without this, FMemory would grow with
    // every call until unload.
    ReleaseCallBuffer(count, ret);
    return rc::kOk;
  } catch (const std::exception& e) {
    ReleaseCallBuffer(count, ret);
    retValue = Variant();
    resultDescription = e.what();
    return rc::kUnknownError;
  }
}

// Texts and binary data of the call have been converted: their blocks go back to the manager.
void TNativeProxyVorn::ReleaseCallBuffer(std::size_t count, TNativeVariant& ret) {
  // Only the first count slots can hold blocks; the rest are still zero from the memset in
  // CallLoaded.
  for (std::size_t i = 0; i < count; ++i) ReleaseNative((*FParams)[i], FMemory);
  ReleaseNative(ret, FMemory);
}

}  // namespace feliks::addins
