// The ports of this computer: enumeration, the probe that tells a free port from a busy one,
// and the list-and-state logic of the port selector (TPortsComboBox), kept free of any window
// so it runs in unit tests everywhere.
//
// Windows (port_list_win32.cpp): the registry device map and the device manager, USB printer
// interfaces through SetupApi. Linux (port_list_posix.cpp): the serial devices that sysfs
// shows, each under the COM number that PortDevicePath() resolves back to the same device.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace feliks::device {

enum TPortType : std::uint8_t { ptCOM, ptLPT, ptUSB };
enum TPortState : std::uint8_t { psUnknown, psFree, psBusy };

// Name prefix by port type: "COM", "LPT", "$$$".
std::string_view PortPrefix(TPortType type);

// One entry of the selector. PortNum is 0 for USB entries. It keeps the whole number (1..999 from
// the enumeration), not only its low byte: COM256 must read back as 256, not as 0.
struct TPortProp {
  std::uint16_t PortNum = 0;
  std::string PortName;  // shown in the list
  TPortState PortState = psUnknown;
  std::string PortInterface;  // device interface path of a USB entry, else empty
};
using TPortArray = std::vector<TPortProp>;

// One USB printer interface.
struct TUSBPrintInfoRec {
  std::string interfacename;  // device interface path
  std::string devicename;     // the device's location information
  std::string description;    // device description
  bool isenabled = false;
};

// One line of GetPortList: a display name and the port number attached to it.
struct TPortListEntry {
  std::string Name;
  int Number = 0;
  bool operator==(const TPortListEntry&) const = default;
};

// GetPortList kinds: 0 COM, 1 LPT, 2 both.
enum : int { kPortListCOM = 0, kPortListLPT = 1, kPortListBoth = 2 };

// The ports of this computer. Windows: device map and device manager (with ShortNames, a device
// name is cut before its "(COM" marker); on a remote desktop session COM1..COM256 or LPT1..LPT4.
// Linux: the serial devices (LPT: none). Sorted: by number, else by name.
std::vector<TPortListEntry> GetPortList(int portType, bool shortNames, bool sorted);

// What stands behind a COM number, by the one test that the port list, `feliks ports` and
// `feliks detect` share: a serial device that can be taken (kFree) or that another program holds
// or that cannot be opened (kBusy), something that is no serial device (a file, a FIFO,
// /dev/null, the master side of a pseudo-terminal: kNotSerial), or nothing at all (kMissing; a
// number outside 1..256 too). The device is opened the way the port opens it and closed at once;
// nothing changes on a port that another program holds.
enum class PortCheck { kFree, kBusy, kNotSerial, kMissing };
PortCheck CheckPort(int number);

// Tries to open port `number` of `type` exclusively and closes it at once: psFree when that
// worked, psBusy when it did not (COM ports: CheckPort is kFree, or not).
TPortState ProbePort(TPortType type, int number);

// ---- Pieces of the enumeration that do not need the system (tested on every platform) ----

// A device-map value ("COM3", "\Device\Serial0" has none, "\\?\...\COM12") read for `prefix`:
// name = from the prefix to the end, number = up to 3 digits right after the prefix. False when
// the prefix or a number is missing.
bool ParseDeviceMapValue(std::string_view value, std::string_view prefix, std::string& name,
                         int& number);

// The number of a device-manager port: from its "PortName" value when it has one (digits from
// the 4th character, up to 3 of them: 12 for "COM12"), else after the "(COM"/"(LPT" marker of
// its upper-cased name up to ")" (markers tried in this order for kPortListBoth). False: none.
bool DevicePortNumber(int portType, std::string_view name, const std::string* portNameValue,
                      int& number);

// Adds a device-manager port to `list` (step 3 of the enumeration, after its name and number are
// known): skipped unless the name contains "COM" or "LPT" of the requested kind; an entry of the
// same number whose name holds the same prefix takes the device's name; else a new entry, cut
// before "(COM" with shortNames.
void MergeDevicePort(std::vector<TPortListEntry>& list, int portType, bool shortNames,
                     std::string_view name, int number);

// Orders a list: by number (stable), else by name.
void SortPortList(std::vector<TPortListEntry>& list, bool byNumber);

// The remote-session list: "COM1".."COM256" for kPortListCOM, "LPT1".."LPT4" for kPortListLPT.
std::vector<TPortListEntry> RemoteSessionPortList(int portType);

// ---- Linux serial devices ----

// The COM number of a Linux serial device name, and back. ttyS<k> is COM k+1 (1..100),
// ttyUSB<k> is COM 101+k (101..200), ttyACM<k> is COM 201+k (201..256). 0 / empty: no number.
int ComNumberOfTty(std::string_view ttyName);
std::string TtyOfComNumber(int number);

struct TSerialDevice {
  std::string Tty;      // ttyUSB0
  std::string Path;     // /dev/ttyUSB0
  int Number = 0;       // COM number that opens it
  std::string Driver;   // ftdi_sio, cdc_acm, serial8250 (empty when sysfs has none)
  std::string Product;  // USB product string (empty when there is none)
};

// The serial devices under `sysfsRoot` (normally "/sys"): ttyS with a real UART, ttyUSB, ttyACM.
// `mapped` is the COM map of the environment (number -> path, FELIKS_COM<N>): a mapped number
// shows the device it leads to, and a device whose number is mapped elsewhere is left out,
// since that number no longer opens it. Sorted by number.
std::vector<TSerialDevice> ListSerialDevices(const std::string& sysfsRoot,
                                             const std::map<int, std::string>& mapped);
// FELIKS_COM<N> variables of this process's environment.
std::map<int, std::string> ComMapFromEnvironment();
// A device's line in the port list: "/dev/ttyUSB0 (FT232R USB UART, ftdi_sio)".
std::string SerialDeviceName(const TSerialDevice& device);

// ---- USB printers ----

// The error raised for an index outside the USB list.
class TUSBIndexError : public std::out_of_range {
 public:
  TUSBIndexError();
};
// "Ошибка: " CR LF "Неверный индекс устройства".
extern const char* const kUSBIndexErrorText;

// The USB printer interfaces of this computer (Windows; empty elsewhere).
class TUSBPrintList {
 public:
  TUSBPrintList();
  ~TUSBPrintList();
  TUSBPrintList(const TUSBPrintList&) = delete;
  TUSBPrintList& operator=(const TUSBPrintList&) = delete;

  // Rebuilds the list. False when an interface's detail could not be read (the entries read so
  // far stay) or the system functions are missing.
  bool Refresh();
  void Clear() { FDevList.clear(); }
  int Count() const { return static_cast<int>(FDevList.size()); }
  // A copy / the stored record; TUSBIndexError outside 0..Count()-1.
  TUSBPrintInfoRec Get(int index) const;
  const TUSBPrintInfoRec& GetObject(int index) const;

  // Replaces the list (tests and other systems).
  void Assign(std::vector<TUSBPrintInfoRec> records) { FDevList = std::move(records); }

 private:
  std::vector<TUSBPrintInfoRec> FDevList;
  bool FLoaded = false;  // holds a reference on the system libraries
};

// ---- The selector's list and state ----

// What the selector shows and which entry is selected. The window only draws `Ports()` and
// mirrors `Items()` (the list texts) and `Selected()` into the combo box.
class TPortSelectorModel {
 public:
  using PortLister = std::function<std::vector<TPortListEntry>(int portType)>;
  using USBLister = std::function<bool(std::vector<TUSBPrintInfoRec>&)>;

  // The listers default to GetPortList(type, no short names, sorted) and TUSBPrintList.
  TPortSelectorModel(PortLister ports = {}, USBLister usb = {});

  TPortType PortType() const { return FPortType; }
  // Stores the type and refills the list.
  void SetPortType(TPortType type);
  // Clears and refills the list from the system for the current type; selection cleared.
  void Fill();

  // -1 in USB mode or with nothing selected, else PortNum of the selected entry (0 for the
  // virtual entry).
  int PortNumber() const;
  // 1..256 outside USB mode only: selects the first entry with that number, or appends
  // prefix + number (list text " ", psUnknown) and selects it. Any other number (0 included)
  // does nothing.
  void SetPortNumber(int value);
  // Offers, in COM mode, a last entry numbered 0 named `name` (a register that needs no port,
  // always free, never probed); empty: none. Refills the list. Only SelectVirtual selects it.
  void OfferVirtualPort(std::string name);
  void SelectVirtual();
  bool VirtualSelected() const;
  // The selected entry's interface path in USB mode, else empty.
  std::string PortInterface() const;
  // USB mode and non-empty only: selects the entry with that path or appends one ("$$$" + its
  // index, list text " ") and selects it.
  void SetPortInterface(std::string_view value);

  int Selected() const { return FSelected; }
  // A choice made in the list (-1: none); out-of-range indexes clear the selection.
  void Select(int index);

  const TPortArray& Ports() const { return FPortArray; }
  const std::vector<std::string>& Items() const { return FItems; }
  // Whether the probe applies: COM and LPT entries are probed, USB ones carry their state.
  bool NeedsProbe() const { return FPortType != ptUSB; }
  // The probe's result for entry `index` (ignored when the index is gone).
  void SetState(std::size_t index, TPortState state);

 private:
  void Append(TPortProp prop, std::string itemText);

  bool IsVirtualEntry(std::size_t index) const;

  PortLister FPorts;
  USBLister FUSB;
  std::string FVirtualName;
  TPortType FPortType = ptCOM;
  TPortArray FPortArray;
  std::vector<std::string> FItems;
  int FSelected = -1;
};

// The selector's tooltip, which tells what its coloured dots mean: the selected entry's whole
// name and its state in words (`port` null: nothing selected, no such line), then the legend of
// the three colours. Lines end in CR LF.
std::string PortSelectorHint(const TPortProp* port);

}  // namespace feliks::device
