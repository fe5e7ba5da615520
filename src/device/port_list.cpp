// The portable half of the port list: reading names and numbers out of what the system reports,
// the Linux device numbering, the USB list's records and the selector's list-and-state logic.
#include "device/port_list.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace feliks::device {

namespace {

// Works byte by byte: each char goes through unsigned char first, because toupper does not accept
// the negative values that bytes above 127 take in a signed char.
std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// An empty text is false here, so ReadNumber also refuses "", for example when a prefix is
// followed by nothing.
bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The decimal number in `text` (digits only, at most 3 of them here, so no overflow).
bool ReadNumber(std::string_view text, int& number) {
  // On false, `number` is left as it was; it is written only once every character is known to be a
  // digit.
  if (!AllDigits(text)) return false;
  number = 0;
  for (char c : text) number = number * 10 + (c - '0');
  return true;
}

// The number right after `prefix` in a tty name ("ttyUSB12" -> 12), -1 when it is not one.
int TtyIndex(std::string_view name, std::string_view prefix) {
  // The name must be longer than the prefix, so a bare "ttyS" has no index.
  if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return -1;
  const std::string_view digits = name.substr(prefix.size());
  if (digits.size() > 3 || !AllDigits(digits)) return -1;
  if (digits.size() > 1 && digits.front() == '0') return -1;  // "ttyS01" is not a tty name
  int index = 0;
  // The result needs no check: the digits were already tested above, and at most 3 of them cannot
  // overflow.
  ReadNumber(digits, index);
  return index;
}

// Linux tty families and the COM numbers they occupy: first number and how many.
struct TtyRange {
  std::string_view prefix;
  int first;
  // first + count - 1 is the last COM number of a family: ttyACM ends at 201 + 56 - 1 = 256.
  int count;
};
// Longer prefixes first: "ttyS" is a prefix of neither of the others, but keep the rule obvious.
constexpr TtyRange kTtyRanges[] = {
    {"ttyUSB", 101, 100},
    {"ttyACM", 201, 56},
    {"ttyS", 1, 100},
};

}  // namespace

std::string_view PortPrefix(TPortType type) {
  switch (type) {
    case ptCOM:
      return "COM";
    case ptLPT:
      return "LPT";
    case ptUSB:
      break;
  }
  // ptUSB and any value outside the enum both get "$$$".
  return "$$$";
}

bool ParseDeviceMapValue(std::string_view value, std::string_view prefix, std::string& name,
                         int& number) {
  // Only the first occurrence of the prefix is read. Example: "\\?\...\COM12" gives digits "12",
  // number 12 and name "COM12".
  const std::size_t at = value.find(prefix);
  if (at == std::string_view::npos) return false;
  // All of the up to 3 characters must be digits, so "COM1X" is refused rather than read as 1.
  const std::string_view digits = value.substr(at + prefix.size(), 3);
  if (!ReadNumber(digits, number)) return false;
  name = value.substr(at);
  return true;
}

bool DevicePortNumber(int portType, std::string_view name, const std::string* portNameValue,
                      int& number) {
  // The PortName value wins when its digits from the 4th character read: "COM12" gives "12". If
  // they do not read, the name's markers are tried.
  if (portNameValue != nullptr && portNameValue->size() > 3 &&
      ReadNumber(std::string_view(*portNameValue).substr(3, 3), number))
    return true;
  const std::string upper = Upper(name);
  std::vector<std::string_view> markers;
  if (portType != kPortListLPT) markers.push_back("(COM");
  if (portType != kPortListCOM) markers.push_back("(LPT");
  // For kPortListBoth "(COM" is tried before "(LPT". The first marker that holds 1 to 3 digits
  // before ")" decides. Example: "USB Serial Port (COM5)" gives 5.
  for (std::string_view marker : markers) {
    const std::size_t at = upper.find(marker);
    if (at == std::string::npos) continue;
    const std::size_t from = at + marker.size();
    const std::size_t close = upper.find(')', from);
    if (close == std::string::npos) continue;
    const std::string_view digits = std::string_view(upper).substr(from, close - from);
    if (digits.size() <= 3 && ReadNumber(digits, number)) return true;
  }
  return false;
}

void MergeDevicePort(std::vector<TPortListEntry>& list, int portType, bool shortNames,
                     std::string_view name, int number) {
  const std::string upper = Upper(name);
  std::string_view prefix;
  // A name holding both "COM" and "LPT" counts as COM.
  if (upper.find("COM") != std::string::npos)
    prefix = "COM";
  else if (upper.find("LPT") != std::string::npos)
    prefix = "LPT";
  else
    return;
  if (portType == kPortListCOM && prefix != "COM") return;
  if (portType == kPortListLPT && prefix != "LPT") return;
  for (TPortListEntry& entry : list) {
    // The match ignores case. The existing entry keeps its number and takes the device's full,
    // uncut name.
    if (entry.Number == number && Upper(entry.Name).find(prefix) != std::string::npos) {
      entry.Name = name;
      return;
    }
  }
  std::string shown(name);
  if (shortNames) {
    // Only a "(COM" marker is cut, so LPT names stay whole. The position found in `upper` also
    // fits `shown`, because Upper keeps the length. Example: "USB Serial Port (COM5)" becomes "USB
    // Serial Port".
    if (const std::size_t cut = upper.find("(COM"); cut != std::string::npos) {
      shown.resize(cut);
      while (!shown.empty() && shown.back() == ' ') shown.pop_back();
      // A name that begins with "(COM" would be cut to nothing, so the whole name is kept.
      if (shown.empty()) shown = name;
    }
  }
  list.push_back({std::move(shown), number});
}

void SortPortList(std::vector<TPortListEntry>& list, bool byNumber) {
  if (byNumber) {
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a.Number < b.Number; });
  } else {
    // Names are compared upper-cased, so the order ignores case, and equal names keep their
    // enumeration order.
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return Upper(a.Name) < Upper(b.Name); });
  }
}

std::vector<TPortListEntry> RemoteSessionPortList(int portType) {
  std::vector<TPortListEntry> list;
  const bool com = portType == kPortListCOM;
  // Any kind other than kPortListCOM, kPortListBoth included, gets the LPT list.
  const int last = com ? 256 : 4;
  for (int n = 1; n <= last; ++n) list.push_back({(com ? "COM" : "LPT") + std::to_string(n), n});
  return list;
}

int ComNumberOfTty(std::string_view ttyName) {
  for (const TtyRange& range : kTtyRanges) {
    const int index = TtyIndex(ttyName, range.prefix);
    // The first family whose prefix fits decides. An index past its count gives 0: "ttyACM56" has
    // no number, while "ttyS5" is COM6.
    if (index >= 0) return index < range.count ? range.first + index : 0;
  }
  return 0;
}

std::string TtyOfComNumber(int number) {
  for (const TtyRange& range : kTtyRanges) {
    // The inverse of ComNumberOfTty: 101 gives "ttyUSB0", 257 gives an empty name.
    if (number >= range.first && number < range.first + range.count)
      return std::string(range.prefix) + std::to_string(number - range.first);
  }
  return {};
}

std::string SerialDeviceName(const TSerialDevice& device) {
  std::string about = device.Product;
  if (!device.Driver.empty()) about += (about.empty() ? "" : ", ") + device.Driver;
  // Examples: "/dev/ttyS0 (serial8250)" with only a driver; the bare path with neither product nor
  // driver.
  return about.empty() ? device.Path : device.Path + " (" + about + ")";
}

// ---- USB printers ----

const char* const kUSBIndexErrorText = "Ошибка: \r\nНеверный индекс устройства";

TUSBIndexError::TUSBIndexError() : std::out_of_range(kUSBIndexErrorText) {}

TUSBPrintInfoRec TUSBPrintList::Get(int index) const {
  // Returns a copy of the record, with the same bounds check as GetObject.
  return GetObject(index);
}

const TUSBPrintInfoRec& TUSBPrintList::GetObject(int index) const {
  // Negative indexes are refused before the cast to size_t, where they would wrap to huge values.
  if (index < 0 || index >= Count()) throw TUSBIndexError();
  return FDevList[static_cast<std::size_t>(index)];
}

// ---- The selector's list and state ----

TPortSelectorModel::TPortSelectorModel(PortLister ports, USBLister usb)
    : FPorts(std::move(ports)), FUSB(std::move(usb)) {
  if (!FPorts) FPorts = [](int type) { return GetPortList(type, false, true); };
  if (!FUSB) {
    // Records read before a failed Refresh are still passed back. Fill drops them all whenever
    // this returns false.
    FUSB = [](std::vector<TUSBPrintInfoRec>& records) {
      TUSBPrintList list;
      const bool ok = list.Refresh();
      for (int i = 0; i < list.Count(); ++i) records.push_back(list.GetObject(i));
      return ok;
    };
  }
}

void TPortSelectorModel::SetPortType(TPortType type) {
  FPortType = type;
  Fill();
}

void TPortSelectorModel::Fill() {
  // Both arrays are cleared and refilled together, so Items()[i] is always the text of Ports()[i];
  // Select and SetState rely on that.
  FPortArray.clear();
  FItems.clear();
  FSelected = -1;
  if (FPortType == ptUSB) {
    std::vector<TUSBPrintInfoRec> records;
    // A failed USB listing leaves the list empty, even if some records came back.
    if (!FUSB(records)) return;
    for (const TUSBPrintInfoRec& rec : records) {
      if (rec.devicename.empty()) continue;
      // USB entries have PortNum 0, take their state from isenabled and show "devicename
      // (description)".
      Append({0, rec.devicename + " (" + rec.description + ")", rec.isenabled ? psFree : psBusy,
              rec.interfacename},
             rec.devicename);
    }
    return;
  }
  for (TPortListEntry& entry : FPorts(FPortType == ptCOM ? kPortListCOM : kPortListLPT)) {
    // PortNum is 16 bits wide, so a larger number would wrap; such entries are dropped instead.
    if (entry.Number < 1 || entry.Number > 0xFFFF) continue;  // 0 is no port
    Append({static_cast<std::uint16_t>(entry.Number), entry.Name, psUnknown, {}}, entry.Name);
  }
  // The virtual entry always comes last and only in COM mode.
  if (FPortType == ptCOM && !FVirtualName.empty())
    Append({0, FVirtualName, psFree, {}}, FVirtualName);
}

void TPortSelectorModel::OfferVirtualPort(std::string name) {
  FVirtualName = std::move(name);
  // The refill also clears the selection.
  Fill();
}

bool TPortSelectorModel::IsVirtualEntry(std::size_t index) const {
  // Number 0 together with the offered name marks the virtual entry. Lister entries below 1 are
  // dropped in Fill, so none of them can match.
  return FPortType == ptCOM && !FVirtualName.empty() && index < FPortArray.size() &&
         FPortArray[index].PortNum == 0 && FPortArray[index].PortName == FVirtualName;
}

int TPortSelectorModel::PortNumber() const {
  if (FPortType == ptUSB || FSelected < 0) return -1;
  return FPortArray[static_cast<std::size_t>(FSelected)].PortNum;
}

void TPortSelectorModel::SelectVirtual() {
  for (std::size_t i = 0; i < FPortArray.size(); ++i) {
    // The last match wins. With no virtual entry the selection stays as it was.
    if (IsVirtualEntry(i)) FSelected = static_cast<int>(i);
  }
}

bool TPortSelectorModel::VirtualSelected() const {
  return FSelected >= 0 && IsVirtualEntry(static_cast<std::size_t>(FSelected));
}

void TPortSelectorModel::SetPortNumber(int value) {
  // Numbers above 256 are never searched for, even though Fill keeps entries up to 65535.
  if (FPortType == ptUSB || value < 1 || value > 256) return;
  for (std::size_t i = 0; i < FPortArray.size(); ++i) {
    if (FPortArray[i].PortNum == value) {
      FSelected = static_cast<int>(i);
      return;
    }
  }
  // Example: 7 in COM mode appends "COM7", whose list text is a single space.
  Append({static_cast<std::uint16_t>(value),
          std::string(PortPrefix(FPortType)) + std::to_string(value),
          psUnknown,
          {}},
         " ");
  FSelected = static_cast<int>(FPortArray.size()) - 1;
}

std::string TPortSelectorModel::PortInterface() const {
  if (FPortType != ptUSB || FSelected < 0) return {};
  return FPortArray[static_cast<std::size_t>(FSelected)].PortInterface;
}

void TPortSelectorModel::SetPortInterface(std::string_view value) {
  if (FPortType != ptUSB || value.empty()) return;
  for (std::size_t i = 0; i < FPortArray.size(); ++i) {
    if (FPortArray[i].PortInterface == value) {
      FSelected = static_cast<int>(i);
      return;
    }
  }
  // The name is built from the index the entry is about to take: with 2 entries it is "$$$2".
  Append({0, "$$$" + std::to_string(FPortArray.size()), psUnknown, std::string(value)}, " ");
  FSelected = static_cast<int>(FPortArray.size()) - 1;
}

void TPortSelectorModel::Select(int index) {
  FSelected = index >= 0 && index < static_cast<int>(FPortArray.size()) ? index : -1;
}

void TPortSelectorModel::SetState(std::size_t index, TPortState state) {
  // The virtual entry has no port to open: the probe's verdict on "COM0" does not apply.
  if (index < FPortArray.size() && !IsVirtualEntry(index)) FPortArray[index].PortState = state;
}

void TPortSelectorModel::Append(TPortProp prop, std::string itemText) {
  // Append is the only place that grows the lists; it grows both, which keeps them index-aligned.
  FPortArray.push_back(std::move(prop));
  FItems.push_back(std::move(itemText));
}

std::string PortSelectorHint(const TPortProp* port) {
  std::string hint;
  if (port != nullptr) {
    hint = port->PortName + ": ";
    switch (port->PortState) {
      case psFree:
        hint += "свободен";
        break;
      case psBusy:
        hint += "занят другой программой или недоступен";
        break;
      case psUnknown:
        hint += "ещё не проверен";
        break;
    }
    hint += "\r\n";
  }
  // The legend has no CR LF at its end, so the hint never ends in an empty line.
  return hint + "Зелёный — порт свободен, красный — занят, серый — не проверен";
}

}  // namespace feliks::device
