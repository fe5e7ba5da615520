// The port list on Windows: the registry device map, the device manager (ports setup class) and
// the USB printer interfaces, and the exclusive-open probe.
//
// The device-setup functions come from SetupApi.dll and cfgmgr32.dll, loaded when first needed
// and freed when the last user lets go (a USB list, an enumeration in progress), so a driver
// that never lists ports never maps them.
#include <windows.h>
// after windows.h
#include <cfgmgr32.h>
#include <setupapi.h>

#include <memory>
#include <string>

#include "device/port_list.h"
#include "device/serial_port.h"

namespace feliks::device {

namespace {

// The setup class of ports (COM and LPT) and the interface class of USB printers.
constexpr GUID kPortsClass = {
    0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
constexpr GUID kUsbPrintInterface = {
    0x28d78fad, 0x5a12, 0x11d1, {0xae, 0x5b, 0x00, 0x00, 0xf8, 0x03, 0xa8, 0xc2}};

constexpr ULONG kProblemFlag = 0x400;   // DN_HAS_PROBLEM
constexpr ULONG kProblemDisabled = 22;  // CM_PROB_DISABLED

// Converts exactly `length` wide characters without relying on a terminator. The first call sizes
// the output and the second fills it. A zero or negative length returns an empty string without
// calling the system, and a failed conversion sizes the result to 0.
std::string Utf8FromWide(const wchar_t* text, int length) {
  if (length <= 0) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), n, nullptr, nullptr);
  return out;
}

// Text in the ANSI code page (what the "A" functions return) as UTF-8.
std::string Utf8FromAnsi(const char* text) {
  // With -1 the count includes the terminating null, so 1 means empty text and len - 1 characters
  // are handed on. For example, "COM3" gives len 5 and 4 converted characters.
  const int len = ::MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (len <= 1) return {};
  std::wstring wide(static_cast<std::size_t>(len), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), len);
  return Utf8FromWide(wide.c_str(), len - 1);
}

// ---- SetupApi.dll and cfgmgr32.dll, loaded on first use and counted ----

struct SetupApi {
  using GetClassDevsA = HDEVINFO(WINAPI*)(const GUID*, PCSTR, HWND, DWORD);
  using EnumDeviceInfo = BOOL(WINAPI*)(HDEVINFO, DWORD, PSP_DEVINFO_DATA);
  using EnumDeviceInterfaces = BOOL(WINAPI*)(HDEVINFO, PSP_DEVINFO_DATA, const GUID*, DWORD,
                                             PSP_DEVICE_INTERFACE_DATA);
  using DestroyDeviceInfoList = BOOL(WINAPI*)(HDEVINFO);
  using GetDeviceInterfaceDetailA = BOOL(WINAPI*)(HDEVINFO, PSP_DEVICE_INTERFACE_DATA,
                                                  PSP_DEVICE_INTERFACE_DETAIL_DATA_A, DWORD, PDWORD,
                                                  PSP_DEVINFO_DATA);
  using GetDeviceRegistryPropertyA = BOOL(WINAPI*)(HDEVINFO, PSP_DEVINFO_DATA, DWORD, PDWORD, PBYTE,
                                                   DWORD, PDWORD);
  using OpenDevRegKey = HKEY(WINAPI*)(HDEVINFO, PSP_DEVINFO_DATA, DWORD, DWORD, DWORD, REGSAM);
  using OpenClassRegKey = HKEY(WINAPI*)(const GUID*, REGSAM);
  using GetDevNodeStatus = CONFIGRET(WINAPI*)(PULONG, PULONG, DEVINST, ULONG);

  // Both modules stay mapped while gSetupApiUsers is above zero, and ReleaseSetupApi frees them
  // through these fields.
  HMODULE setupapi = nullptr;
  HMODULE cfgmgr = nullptr;
  // Resolved by Bind. A single pointer left null makes Complete false, and the whole load is
  // undone.
  GetClassDevsA SetupDiGetClassDevsA = nullptr;
  EnumDeviceInfo SetupDiEnumDeviceInfo = nullptr;
  EnumDeviceInterfaces SetupDiEnumDeviceInterfaces = nullptr;
  DestroyDeviceInfoList SetupDiDestroyDeviceInfoList = nullptr;
  GetDeviceInterfaceDetailA SetupDiGetDeviceInterfaceDetailA = nullptr;
  GetDeviceRegistryPropertyA SetupDiGetDeviceRegistryPropertyA = nullptr;
  OpenDevRegKey SetupDiOpenDevRegKey = nullptr;
  OpenClassRegKey SetupDiOpenClassRegKey = nullptr;
  GetDevNodeStatus CM_Get_DevNode_Status = nullptr;

  // True only when all nine pointers were found, so users of a returned table need not test each
  // one.
  bool Complete() const {
    return SetupDiGetClassDevsA && SetupDiEnumDeviceInfo && SetupDiEnumDeviceInterfaces &&
           SetupDiDestroyDeviceInfoList && SetupDiGetDeviceInterfaceDetailA &&
           SetupDiGetDeviceRegistryPropertyA && SetupDiOpenDevRegKey && SetupDiOpenClassRegKey &&
           CM_Get_DevNode_Status;
  }
};

// Goes through void* to turn the FARPROC into F. A null module leaves the pointer null instead of
// calling GetProcAddress.
template <typename F>
void Bind(HMODULE module, const char* name, F& fn) {
  fn = module != nullptr
           ? reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(module, name)))
           : nullptr;
}

// The loaded libraries and their users. The only process-wide state of the port list: the count
// decides when the libraries are mapped, and every user of the device manager shares them.
SRWLOCK gSetupApiLock = SRWLOCK_INIT;
// Written only under the lock, when the count moves between 0 and 1. Holders of a reference read
// it without the lock.
SetupApi gSetupApi;
// References handed out by AcquireSetupApi and not yet returned through ReleaseSetupApi.
int gSetupApiUsers = 0;

// Takes a reference on the libraries (loading them for the first user); null when they or a
// function are missing, in which case no reference is held.
const SetupApi* AcquireSetupApi() {
  ::AcquireSRWLockExclusive(&gSetupApiLock);
  // Only the first user loads. Later users just raise the count and share the same table. The
  // table is built in a local, so gSetupApi is assigned only once every function is bound.
  if (gSetupApiUsers == 0) {
    SetupApi api;
    api.setupapi = ::LoadLibraryW(L"SetupApi.dll");
    api.cfgmgr = ::LoadLibraryW(L"cfgmgr32.dll");
    Bind(api.setupapi, "SetupDiGetClassDevsA", api.SetupDiGetClassDevsA);
    Bind(api.setupapi, "SetupDiEnumDeviceInfo", api.SetupDiEnumDeviceInfo);
    Bind(api.setupapi, "SetupDiEnumDeviceInterfaces", api.SetupDiEnumDeviceInterfaces);
    Bind(api.setupapi, "SetupDiDestroyDeviceInfoList", api.SetupDiDestroyDeviceInfoList);
    Bind(api.setupapi, "SetupDiGetDeviceInterfaceDetailA", api.SetupDiGetDeviceInterfaceDetailA);
    Bind(api.setupapi, "SetupDiGetDeviceRegistryPropertyA", api.SetupDiGetDeviceRegistryPropertyA);
    Bind(api.setupapi, "SetupDiOpenDevRegKey", api.SetupDiOpenDevRegKey);
    Bind(api.setupapi, "SetupDiOpenClassRegKey", api.SetupDiOpenClassRegKey);
    Bind(api.cfgmgr, "CM_Get_DevNode_Status", api.CM_Get_DevNode_Status);
    // A partial load is unmapped at once and the count stays 0, so the next caller retries the
    // whole load.
    if (!api.Complete()) {
      if (api.setupapi != nullptr) ::FreeLibrary(api.setupapi);
      if (api.cfgmgr != nullptr) ::FreeLibrary(api.cfgmgr);
      ::ReleaseSRWLockExclusive(&gSetupApiLock);
      return nullptr;
    }
    gSetupApi = api;
  }
  // Reached only with a complete table, so a null return never counts as a user.
  ++gSetupApiUsers;
  ::ReleaseSRWLockExclusive(&gSetupApiLock);
  return &gSetupApi;
}

// Meant to pair with a successful AcquireSetupApi. The count test keeps an extra call from driving
// it below zero. The last release unmaps both libraries.
void ReleaseSetupApi() {
  ::AcquireSRWLockExclusive(&gSetupApiLock);
  if (gSetupApiUsers > 0 && --gSetupApiUsers == 0) {
    ::FreeLibrary(gSetupApi.setupapi);
    ::FreeLibrary(gSetupApi.cfgmgr);
    // Nulls the pointers, so the next first user rebinds them from the fresh load.
    gSetupApi = SetupApi{};
  }
  ::ReleaseSRWLockExclusive(&gSetupApiLock);
}

// A reference for one enumeration.
class SetupApiRef {
 public:
  // Releases in the destructor only if the acquire succeeded, so a failed load does not lower
  // another user's count.
  SetupApiRef() : api_(AcquireSetupApi()) {}
  ~SetupApiRef() {
    if (api_ != nullptr) ReleaseSetupApi();
  }
  // A copy would release the same reference twice.
  SetupApiRef(const SetupApiRef&) = delete;
  SetupApiRef& operator=(const SetupApiRef&) = delete;
  const SetupApi* operator->() const { return api_; }
  const SetupApi* get() const { return api_; }
  explicit operator bool() const { return api_ != nullptr; }

 private:
  const SetupApi* api_;
};

// A device information set, destroyed on scope exit.
class DeviceSet {
 public:
  // Owns `set` as returned by SetupDiGetClassDevsA and destroys it through `api`. That table must
  // stay loaded until this object dies, which is why AddDeviceManager declares its SetupApiRef
  // first.
  DeviceSet(const SetupApi* api, HDEVINFO set) : api_(api), set_(set) {}
  ~DeviceSet() {
    if (Valid()) api_->SetupDiDestroyDeviceInfoList(set_);
  }
  DeviceSet(const DeviceSet&) = delete;
  DeviceSet& operator=(const DeviceSet&) = delete;
  // SetupDiGetClassDevsA reports failure with INVALID_HANDLE_VALUE. Null is treated the same, and
  // neither is destroyed.
  bool Valid() const { return set_ != INVALID_HANDLE_VALUE && set_ != nullptr; }
  HDEVINFO get() const { return set_; }

 private:
  const SetupApi* api_;
  HDEVINFO set_;
};

// A text property of a device (UTF-8), empty when it has none.
std::string DeviceText(const SetupApi& api, HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property) {
  // The first call passes no buffer and only learns the size in bytes. An absent property, or one
  // over 64 KiB, yields an empty string.
  DWORD type = 0;
  DWORD size = 0;
  api.SetupDiGetDeviceRegistryPropertyA(set, &device, property, &type, nullptr, 0, &size);
  if (size == 0 || size > 64 * 1024) return {};
  // The extra zero byte keeps the text terminated even when the stored value lacks its own null.
  // Since c_str stops at the first null, only the first string of a REG_MULTI_SZ is kept.
  std::string buffer(size + 1, '\0');
  if (!api.SetupDiGetDeviceRegistryPropertyA(
          set, &device, property, &type, reinterpret_cast<PBYTE>(buffer.data()), size, nullptr) ||
      (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ))
    return {};
  return Utf8FromAnsi(buffer.c_str());
}

// The REG_SZ value `name` of an open key (UTF-8); false when it is missing or not text.
bool RegText(HKEY key, const char* name, std::string& text) {
  // The same two-step query as DeviceText, but the type is checked on the size query, so
  // multi-string and binary values are refused. An empty text value still returns true.
  DWORD type = 0;
  DWORD size = 0;
  if (::RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ) || size > 64 * 1024)
    return false;
  std::string buffer(size + 1, '\0');
  if (::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(buffer.data()),
                         &size) != ERROR_SUCCESS)
    return false;
  text = Utf8FromAnsi(buffer.c_str());
  return true;
}

// Step 2: the values of the device map key for `prefix`.
void AddDeviceMap(std::vector<TPortListEntry>& list, const wchar_t* keyName,
                  std::string_view prefix) {
  // A key that does not exist adds nothing.
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyName, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  // Walks the values by index until ERROR_NO_MORE_ITEMS. A value that fails to read, or is not
  // REG_SZ, is skipped and the next index is tried.
  for (DWORD index = 0;; ++index) {
    wchar_t valueName[256];
    DWORD nameLen = 256;
    wchar_t data[512] = {};
    // One wchar_t is held back, so the zeroed last character still terminates the data for wcslen.
    DWORD dataSize = sizeof data - sizeof(wchar_t);
    DWORD type = 0;
    const LONG rc = ::RegEnumValueW(key, index, valueName, &nameLen, nullptr, &type,
                                    reinterpret_cast<LPBYTE>(data), &dataSize);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS || type != REG_SZ) continue;
    const std::string value = Utf8FromWide(data, static_cast<int>(::wcslen(data)));
    std::string name;
    int number = 0;
    if (!ParseDeviceMapValue(value, prefix, name, number)) continue;
    bool known = false;
    // A name already listed, whether from the other key or a repeated value, keeps its first entry
    // and number.
    for (const TPortListEntry& entry : list) known = known || entry.Name == name;
    if (!known) list.push_back({name, number});
  }
  ::RegCloseKey(key);
}

// Step 3: the present devices of the ports class.
void AddDeviceManager(std::vector<TPortListEntry>& list, int portType, bool shortNames) {
  // The reference lasts for the whole loop. The device set declared after it is destroyed first,
  // because locals die in reverse order.
  const SetupApiRef api;
  if (!api) return;
  const DeviceSet set(api.get(),
                      api->SetupDiGetClassDevsA(&kPortsClass, nullptr, nullptr, DIGCF_PRESENT));
  if (!set.Valid()) return;
  for (DWORD index = 0;; ++index) {
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    // Fails once the index passes the last device, which ends the walk.
    if (!api->SetupDiEnumDeviceInfo(set.get(), index, &device)) break;
    ULONG status = 0;
    ULONG problem = 0;
    if (api->CM_Get_DevNode_Status(&status, &problem, device.DevInst, 0) != CR_SUCCESS) break;
    if (HKEY classKey = api->SetupDiOpenClassRegKey(&kPortsClass, KEY_READ);
        classKey != INVALID_HANDLE_VALUE && classKey != nullptr) {
      const bool hidden = ::RegQueryValueExA(classKey, "NoDisplayClass", nullptr, nullptr, nullptr,
                                             nullptr) == ERROR_SUCCESS;
      ::RegCloseKey(classKey);
      if (hidden) break;
    }
    std::string name;
    // The first non-empty of friendly name, description, class name and class GUID text becomes
    // the name. A device with none of these is skipped.
    for (DWORD property : {SPDRP_FRIENDLYNAME, SPDRP_DEVICEDESC, SPDRP_CLASS, SPDRP_CLASSGUID}) {
      name = DeviceText(*api.get(), set.get(), device, property);
      if (!name.empty()) break;
    }
    if (name.empty()) continue;
    std::string portName;
    bool hasPortName = false;
    // PortName is read from the device's hardware key. Without that key or value, DevicePortNumber
    // gets null and has only the display name to work from.
    if (HKEY devKey =
            api->SetupDiOpenDevRegKey(set.get(), &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        devKey != INVALID_HANDLE_VALUE && devKey != nullptr) {
      hasPortName = RegText(devKey, "PortName", portName);
      ::RegCloseKey(devKey);
    }
    int number = 0;
    if (!DevicePortNumber(portType, name, hasPortName ? &portName : nullptr, number)) continue;
    // How this device joins the entries already gathered from the device map is left to
    // MergeDevicePort, which also receives shortNames.
    MergeDevicePort(list, portType, shortNames, name, number);
  }
}

}  // namespace

// In a remote session, COM and LPT lists come from RemoteSessionPortList instead. Otherwise the
// device maps are read before the device manager, so their entries are already present for the
// duplicate test and for MergeDevicePort, and sorting comes last.
std::vector<TPortListEntry> GetPortList(int portType, bool shortNames, bool sorted) {
  if (::GetSystemMetrics(SM_REMOTESESSION) != 0 &&
      (portType == kPortListCOM || portType == kPortListLPT))
    return RemoteSessionPortList(portType);
  std::vector<TPortListEntry> list;
  // Every type but LPT reads the serial map and every type but COM reads the parallel one, so any
  // other type reads both.
  if (portType != kPortListLPT) AddDeviceMap(list, L"hardware\\devicemap\\serialcomm", "COM");
  if (portType != kPortListCOM) AddDeviceMap(list, L"hardware\\devicemap\\parallel ports", "LPT");
  AddDeviceManager(list, portType, shortNames);
  SortPortList(list, sorted);
  return list;
}

// The port is opened with share mode 0, i.e. exclusively, as \\.\COMn; for example, 12 gives
// \\.\COM12. File-not-found and path-not-found mean kMissing. Any other failed open is reported as
// kBusy.
PortCheck CheckPort(int number) {
  if (!IsComPortNumber(number)) return PortCheck::kMissing;
  const std::wstring path = L"\\\\.\\COM" + std::to_wstring(number);
  const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD err = ::GetLastError();
    return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND ? PortCheck::kMissing
                                                                      : PortCheck::kBusy;
  }
  // An opened device is serial when GetCommState answers for it. The handle is closed before
  // either result is returned.
  DCB state{};
  state.DCBlength = sizeof state;
  const bool serial = ::GetCommState(handle, &state) != FALSE;  // only a serial device has one
  ::CloseHandle(handle);
  return serial ? PortCheck::kFree : PortCheck::kNotSerial;
}

// COM goes through CheckPort, where kMissing, kBusy and kNotSerial all become psBusy. USB and
// numbers below 1 are psBusy without touching the system. Other types try an exclusive open of
// \\.\LPTn, and success means psFree.
TPortState ProbePort(TPortType type, int number) {
  if (type == ptCOM) return CheckPort(number) == PortCheck::kFree ? psFree : psBusy;
  if (type == ptUSB || number < 1) return psBusy;
  const std::wstring path =
      std::wstring(type == ptCOM ? L"\\\\.\\COM" : L"\\\\.\\LPT") + std::to_wstring(number);
  const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return psBusy;
  ::CloseHandle(handle);
  return psFree;
}

// ---- USB printers ----

TUSBPrintList::TUSBPrintList() = default;

// The entries go first. The library reference is released only if a Refresh obtained it.
TUSBPrintList::~TUSBPrintList() {
  Clear();
  if (FLoaded) ReleaseSetupApi();
}

// Rebuilds the list from the present USB printer interfaces. Returns true only when enumeration
// reaches its normal end; any earlier failure returns false and keeps the records read so far.
bool TUSBPrintList::Refresh() {
  Clear();
  // A failed acquire leaves FLoaded false, so the next Refresh tries to load again.
  if (!FLoaded) FLoaded = AcquireSetupApi() != nullptr;  // kept until the list is destroyed
  if (!FLoaded) return false;
  // The global is read directly because this list's reference keeps it from being reset.
  const SetupApi& api = gSetupApi;  // stays loaded while this list holds its reference
  const DeviceSet set(&api, api.SetupDiGetClassDevsA(&kUsbPrintInterface, nullptr, nullptr,
                                                     DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
  if (!set.Valid()) return false;
  for (DWORD index = 0;; ++index) {
    SP_DEVICE_INTERFACE_DATA iface{};
    iface.cbSize = sizeof iface;
    if (!api.SetupDiEnumDeviceInterfaces(set.get(), nullptr, &kUsbPrintInterface, index, &iface))
      return ::GetLastError() == ERROR_NO_MORE_ITEMS;
    DWORD size = 0;
    // This call only reports the size of the detail record, including its variable-length
    // DevicePath.
    api.SetupDiGetDeviceInterfaceDetailA(set.get(), &iface, nullptr, 0, &size, nullptr);
    if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A) || size > 64 * 1024) return false;
    // DWORD elements give the record its alignment, and size / 4 + 1 rounds up. For example, 83
    // bytes gives 21 DWORDs, which is 84 bytes.
    auto buffer = std::make_unique<DWORD[]>(size / sizeof(DWORD) + 1);  // DWORD-aligned
    auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(buffer.get());
    // cbSize takes the fixed structure size, not the buffer size, as SetupApi expects.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    if (!api.SetupDiGetDeviceInterfaceDetailA(set.get(), &iface, detail, size, nullptr, &device))
      return false;
    TUSBPrintInfoRec rec;
    rec.interfacename = Utf8FromAnsi(detail->DevicePath);
    rec.devicename = DeviceText(api, set.get(), device, SPDRP_LOCATION_INFORMATION);
    rec.description = DeviceText(api, set.get(), device, SPDRP_DEVICEDESC);
    ULONG status = 0;
    ULONG problem = 0;
    // A failed status query counts as disabled. Otherwise the device is disabled only when the
    // problem flag is set and the problem is kProblemDisabled; a device with any other problem
    // still counts as enabled.
    rec.isenabled = api.CM_Get_DevNode_Status(&status, &problem, device.DevInst, 0) == CR_SUCCESS &&
                    !((status & kProblemFlag) != 0 && problem == kProblemDisabled);
    FDevList.push_back(std::move(rec));
  }
}

}  // namespace feliks::device
