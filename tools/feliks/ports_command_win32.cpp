// `feliks ports` on Windows. The list is the system's (device::GetPortList: the serial device
// map HKLM\HARDWARE\DEVICEMAP\SERIALCOMM, which every serial port driver fills, and the device
// manager's ports). A port that only the device map lists is named there just "COM7"; the map's
// value name is the driver's device ("\Device\Serial6" of the standard driver, "\Device\VCP0" of
// a USB adapter's), which tells ports apart as a path does on Linux.
#include <windows.h>

#include <map>

#include "feliks/ports_command.h"

namespace feliks::host {
namespace {

std::string Utf8(const wchar_t* text, int length) {
  if (length <= 0) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), n, nullptr, nullptr);
  return out;
}

// Port name ("COM7") -> the device map's device name for it ("\Device\Serial6").
std::map<std::string, std::string> DeviceMapNames() {
  std::map<std::string, std::string> names;
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return names;
  for (DWORD index = 0;; ++index) {
    wchar_t valueName[256];
    DWORD nameLength = 256;
    wchar_t data[256] = {};
    DWORD dataSize = sizeof data - sizeof(wchar_t);
    DWORD type = 0;
    const LONG rc = ::RegEnumValueW(key, index, valueName, &nameLength, nullptr, &type,
                                    reinterpret_cast<LPBYTE>(data), &dataSize);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS || type != REG_SZ) continue;
    names.emplace(Utf8(data, static_cast<int>(::wcslen(data))),
                  Utf8(valueName, static_cast<int>(nameLength)));
  }
  ::RegCloseKey(key);
  return names;
}

}  // namespace

std::vector<device::TPortListEntry> SystemPortList() {
  std::vector<device::TPortListEntry> ports =
      device::GetPortList(device::kPortListCOM, false, true);
  const std::map<std::string, std::string> devices = DeviceMapNames();
  for (device::TPortListEntry& port : ports) {
    const auto device = devices.find(port.Name);
    if (device != devices.end() && !device->second.empty()) port.Name = device->second;
  }
  return ports;
}

std::string_view NoPortsHint() {
  return "A USB adapter or a register's own USB port shows here once its driver is installed "
         "(Device Manager, \"Ports (COM & LPT)\").";
}

std::string_view NotSerialExamples() {
  return "the COM name leads to a device that has no line settings";
}

}  // namespace feliks::host
