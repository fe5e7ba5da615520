/*
 * Writes and removes the registry keys that let a host create an automation class in-process,
 * under Software\Classes of HKLM or HKCU. RegisterServerClass builds the class and ProgID key
 * paths from a ServerClass and writes each value through SetString. On the first failed write it
 * calls UnregisterServerClass to remove the values already written. UnregisterServerClass deletes
 * both subtrees through DeleteTree, which treats keys that are already missing as success.
 * ScopeFromCommandLine and ThisModulePath supply the scope and the DLL path that registration
 * needs.
 */
#include "win32/registration_win32.h"

#include <combaseapi.h>
#include <olectl.h>

#include <cwctype>

namespace feliks::win32 {
namespace {

constexpr std::wstring_view kClassesKey = L"Software\\Classes\\";

// Any scope other than User goes to the machine hive.
HKEY RootKey(RegistrationScope scope) {
  return scope == RegistrationScope::User ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

std::wstring GuidText(const GUID& guid) {
  // A braced GUID text is 38 characters plus the terminator, so 40 characters always fit.
  wchar_t buffer[40] = {};
  StringFromGUID2(guid, buffer, 40);
  return buffer;
}

// Owns an opened key and closes it on every exit path, including SetString's early returns.
class RegKey {
 public:
  RegKey() = default;
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;
  ~RegKey() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  HKEY* Out() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// Creates `path` under the root and sets its value `name` (nullptr: the default value).
LSTATUS SetString(HKEY root, const std::wstring& path, const wchar_t* name,
                  const std::wstring& value) {
  RegKey key;
  LSTATUS status = RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                   KEY_WRITE, nullptr, key.Out(), nullptr);
  if (status != ERROR_SUCCESS) return status;
  // The size counts the terminator: "Apartment" has 9 characters, so (9 + 1) * 2 = 20 bytes.
  const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
  return RegSetValueExW(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        bytes);
}

LSTATUS DeleteTree(HKEY root, const std::wstring& path) {
  LSTATUS status = RegDeleteTreeW(root, path.c_str());
  // The key itself is deleted after its subtree. A missing key at either step counts as done, so
  // unregistering twice still succeeds.
  if (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) {
    status = RegDeleteKeyW(root, path.c_str());
  }
  return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}

bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::optional<RegistrationScope> ScopeFromCommandLine(const wchar_t* commandLine) {
  // A null command line reads as empty, and empty selects the machine.
  const std::wstring_view text = commandLine != nullptr ? commandLine : L"";
  if (text.empty() || EqualsNoCase(text, L"machine")) return RegistrationScope::Machine;
  if (EqualsNoCase(text, L"user")) return RegistrationScope::User;
  return std::nullopt;
}

std::wstring ThisModulePath() {
  HMODULE module = nullptr;
  // Looking up the module by the address of this function finds the DLL that holds the code, not
  // the host executable. With an unchanged reference count, the handle needs no release.
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&ThisModulePath), &module)) {
    return {};
  }
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    // A result equal to the buffer size means the path was cut short, so the buffer doubles, for
    // example from 260 to 520, and the call is repeated.
    if (length < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
}

HRESULT RegisterServerClass(const ServerClass& served, RegistrationScope scope,
                            const std::wstring& modulePath) {
  // ThisModulePath returns an empty path on failure; registering that path is refused before
  // anything is written.
  if (modulePath.empty()) return SELFREG_E_CLASS;
  const HKEY root = RootKey(scope);
  const std::wstring clsid = GuidText(served.clsid);
  const std::wstring classKey = std::wstring(kClassesKey) + L"CLSID\\" + clsid;
  const std::wstring progKey = std::wstring(kClassesKey) + std::wstring(served.progId);
  const std::wstring description(served.description);
  // Each row is one key path, a value name (nullptr for the default value) and its text, written
  // in this order.
  const struct {
    std::wstring path;
    const wchar_t* name;
    std::wstring value;
  } values[] = {
      {classKey, nullptr, description},
      {classKey + L"\\InprocServer32", nullptr, modulePath},
      {classKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
      {classKey + L"\\ProgID", nullptr, std::wstring(served.progId)},
      {progKey, nullptr, description},
      {progKey + L"\\CLSID", nullptr, clsid},
  };
  for (const auto& v : values) {
    if (SetString(root, v.path, v.name, v.value) != ERROR_SUCCESS) {
      UnregisterServerClass(served, scope);  // no half-registered class is left behind
      return SELFREG_E_CLASS;
    }
  }
  return S_OK;
}

HRESULT UnregisterServerClass(const ServerClass& served, RegistrationScope scope) {
  const HKEY root = RootKey(scope);
  const std::wstring classKey = std::wstring(kClassesKey) + L"CLSID\\" + GuidText(served.clsid);
  const std::wstring progKey = std::wstring(kClassesKey) + std::wstring(served.progId);
  // Both trees are attempted even when the first deletion fails.
  const LSTATUS a = DeleteTree(root, classKey);
  const LSTATUS b = DeleteTree(root, progKey);
  return (a == ERROR_SUCCESS && b == ERROR_SUCCESS) ? S_OK : SELFREG_E_CLASS;
}

}  // namespace feliks::win32
