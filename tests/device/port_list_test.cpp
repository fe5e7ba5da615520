// The port list's portable rules: reading names and numbers from what the system reports, the
// Linux numbering, the USB list's index check and the selector's list-and-state logic.
#include "device/port_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace feliks::device {
namespace {

using List = std::vector<TPortListEntry>;

TEST(PortListParse, DeviceMapValues) {
  struct Case {
    const char* value;
    const char* prefix;
    bool ok;
    const char* name;
    int number;
  };
  const Case cases[] = {
      {"COM3", "COM", true, "COM3", 3},
      {"COM256", "COM", true, "COM256", 256},
      {"\\Device\\VCOM12", "COM", true, "COM12", 12},  // a path ending in the name
      {"COM1234", "COM", true, "COM1234", 123},        // three characters after the prefix
      {"COM", "COM", false, "", 0},                    // no number
      {"\\Device\\Serial0", "COM", false, "", 0},      // no prefix
      {"LPT1", "LPT", true, "LPT1", 1},
      {"COMx1", "COM", false, "", 0},
  };
  for (const Case& c : cases) {
    std::string name;
    int number = -1;
    EXPECT_EQ(ParseDeviceMapValue(c.value, c.prefix, name, number), c.ok) << c.value;
    if (c.ok) {
      EXPECT_EQ(name, c.name) << c.value;
      EXPECT_EQ(number, c.number) << c.value;
    }
  }
}

TEST(PortListParse, DeviceManagerNumbers) {
  const std::string com12 = "COM12";
  const std::string bad = "COMx";
  struct Case {
    int type;
    const char* name;
    const std::string* portName;
    bool ok;
    int number;
  };
  const Case cases[] = {
      {kPortListCOM, "USB Serial Port (COM5)", nullptr, true, 5},
      {kPortListCOM, "usb serial port (com5)", nullptr, true, 5},  // the marker is upper-cased
      {kPortListCOM, "Anything", &com12, true, 12},                // "PortName" comes first
      {kPortListCOM, "USB Serial Port (COM5)", &com12, true, 12},
      {kPortListCOM, "USB Serial Port (COM5)", &bad, true, 5},   // unreadable: the marker
      {kPortListCOM, "Printer Port (LPT1)", nullptr, false, 0},  // COM asks for "(COM" only
      {kPortListLPT, "Printer Port (LPT1)", nullptr, true, 1},
      {kPortListBoth, "Printer Port (LPT2)", nullptr, true, 2},
      {kPortListCOM, "Modem (COM5", nullptr, false, 0},  // no closing bracket
      {kPortListCOM, "Modem (COM)", nullptr, false, 0},
  };
  for (const Case& c : cases) {
    int number = -1;
    EXPECT_EQ(DevicePortNumber(c.type, c.name, c.portName, number), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(number, c.number) << c.name;
    }
  }
}

TEST(PortListMerge, FriendlyNameReplacesTheDeviceMapEntryOfTheSameNumber) {
  List list = {{"COM1", 1}, {"COM5", 5}};
  MergeDevicePort(list, kPortListCOM, false, "USB Serial Port (COM5)", 5);
  EXPECT_EQ(list, (List{{"COM1", 1}, {"USB Serial Port (COM5)", 5}}));
}

TEST(PortListMerge, NewDevicesAndTheirShortNames) {
  List list = {{"LPT5", 5}};  // same number, other prefix: not the same port
  MergeDevicePort(list, kPortListBoth, false, "USB Serial Port (COM5)", 5);
  MergeDevicePort(list, kPortListBoth, true, "Bluetooth link (COM7)", 7);
  MergeDevicePort(list, kPortListBoth, true, "COM9", 9);                  // no marker: whole name
  MergeDevicePort(list, kPortListCOM, false, "Printer Port (LPT1)", 1);   // not the kind asked
  MergeDevicePort(list, kPortListBoth, false, "Unknown device (X3)", 3);  // neither COM nor LPT
  EXPECT_EQ(list,
            (List{{"LPT5", 5}, {"USB Serial Port (COM5)", 5}, {"Bluetooth link", 7}, {"COM9", 9}}));
}

TEST(PortListSort, ByNumberOrByName) {
  List list = {{"COM10", 10}, {"com2", 2}, {"Bluetooth (COM3)", 3}};
  SortPortList(list, true);
  EXPECT_EQ(list, (List{{"com2", 2}, {"Bluetooth (COM3)", 3}, {"COM10", 10}}));
  SortPortList(list, false);
  EXPECT_EQ(list, (List{{"Bluetooth (COM3)", 3}, {"COM10", 10}, {"com2", 2}}));
}

TEST(PortListRemote, EveryNumberOfTheKind) {
  const List com = RemoteSessionPortList(kPortListCOM);
  ASSERT_EQ(com.size(), 256u);
  EXPECT_EQ(com.front(), (TPortListEntry{"COM1", 1}));
  EXPECT_EQ(com.back(), (TPortListEntry{"COM256", 256}));
  EXPECT_EQ(RemoteSessionPortList(kPortListLPT),
            (List{{"LPT1", 1}, {"LPT2", 2}, {"LPT3", 3}, {"LPT4", 4}}));
}

TEST(PortListTty, NumbersAndBack) {
  struct Case {
    const char* tty;
    int number;
  };
  const Case cases[] = {{"ttyS0", 1},      {"ttyS99", 100},  {"ttyUSB0", 101},
                        {"ttyUSB99", 200}, {"ttyACM0", 201}, {"ttyACM55", 256}};
  for (const Case& c : cases) {
    EXPECT_EQ(ComNumberOfTty(c.tty), c.number) << c.tty;
    EXPECT_EQ(TtyOfComNumber(c.number), c.tty) << c.number;
  }
  for (const char* none :
       {"ttyS100", "ttyUSB100", "ttyACM56", "ttyS", "ttyS01", "tty0", "ttyUSBx", "ttyAMA0", "pts"})
    EXPECT_EQ(ComNumberOfTty(none), 0) << none;
  for (int none : {0, -1, 257, 1000}) EXPECT_EQ(TtyOfComNumber(none), "") << none;
}

TEST(PortListTty, DisplayName) {
  EXPECT_EQ(SerialDeviceName({"ttyUSB0", "/dev/ttyUSB0", 101, "ftdi_sio", "FT232R USB UART"}),
            "/dev/ttyUSB0 (FT232R USB UART, ftdi_sio)");
  EXPECT_EQ(SerialDeviceName({"ttyS0", "/dev/ttyS0", 1, "serial8250", ""}),
            "/dev/ttyS0 (serial8250)");
  EXPECT_EQ(SerialDeviceName({"5", "/dev/pts/5", 7, "", ""}), "/dev/pts/5");
}

TEST(USBPrintList, IndexOutsideTheListRaisesTheIndexError) {
  TUSBPrintList list;
  list.Assign({{"\\\\?\\usb#vid_1", "Port_#0001.Hub_#0002", "USB Printing Support", true}});
  EXPECT_EQ(list.Get(0).devicename, "Port_#0001.Hub_#0002");
  EXPECT_EQ(&list.GetObject(0), &list.GetObject(0));  // the stored record, not a copy
  for (int bad : {-1, 1}) {
    try {
      list.Get(bad);
      ADD_FAILURE() << bad;
    } catch (const TUSBIndexError& e) {
      EXPECT_STREQ(e.what(), "Ошибка: \r\nНеверный индекс устройства");
    }
    EXPECT_THROW(list.GetObject(bad), TUSBIndexError);
  }
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_THROW(list.Get(0), TUSBIndexError);
}

// ---- The selector ----

struct SelectorFixture : ::testing::Test {
  List com = {{"COM1", 1}, {"USB Serial Port (COM5)", 5}, {"COM300", 300}};
  List lpt = {{"LPT1", 1}};
  std::vector<TUSBPrintInfoRec> usb = {
      {"\\\\?\\usb#a", "Port_#0001", "Printer A", true},
      {"\\\\?\\usb#b", "", "Hidden: no location", true},
      {"\\\\?\\usb#c", "Port_#0003", "Printer C", false},
  };
  bool usbOk = true;
  int listed = 0;
  TPortSelectorModel model{[this](int type) {
                             ++listed;
                             return type == kPortListCOM ? com : lpt;
                           },
                           [this](std::vector<TUSBPrintInfoRec>& out) {
                             out = usb;
                             return usbOk;
                           }};
  void SetUp() override { model.Fill(); }
};

TEST_F(SelectorFixture, ComEntriesStartGreyWithTheirNamesAndNumbers) {
  ASSERT_EQ(model.Ports().size(), 3u);
  EXPECT_EQ(model.Items(), (std::vector<std::string>{"COM1", "USB Serial Port (COM5)", "COM300"}));
  EXPECT_EQ(model.Ports()[1].PortNum, 5);
  EXPECT_EQ(model.Ports()[1].PortName, "USB Serial Port (COM5)");
  EXPECT_EQ(model.Ports()[2].PortNum, 300);  // the whole number, not its low byte
  for (const TPortProp& p : model.Ports()) {
    EXPECT_EQ(p.PortState, psUnknown);
    EXPECT_EQ(p.PortInterface, "");
  }
  EXPECT_EQ(model.PortNumber(), -1);  // nothing selected yet
  EXPECT_TRUE(model.NeedsProbe());
}

TEST_F(SelectorFixture, PortNumberSelectsOrAppends) {
  model.SetPortNumber(5);
  EXPECT_EQ(model.Selected(), 1);
  EXPECT_EQ(model.PortNumber(), 5);

  model.SetPortNumber(7);  // not in the list: appended as "COM7" with list text " "
  ASSERT_EQ(model.Ports().size(), 4u);
  EXPECT_EQ(model.Selected(), 3);
  EXPECT_EQ(model.Ports()[3].PortName, "COM7");
  EXPECT_EQ(model.Ports()[3].PortState, psUnknown);
  EXPECT_EQ(model.Items()[3], " ");
  EXPECT_EQ(model.PortNumber(), 7);

  model.SetPortNumber(7);  // now found, not appended again
  EXPECT_EQ(model.Ports().size(), 4u);

  model.SetPortNumber(256);
  EXPECT_EQ(model.PortNumber(), 256);
  EXPECT_EQ(model.Ports().back().PortName, "COM256");

  for (int ignored : {0, 257, -1}) {  // outside 1..256: nothing changes
    model.SetPortNumber(ignored);
    EXPECT_EQ(model.Ports().size(), 5u);
    EXPECT_EQ(model.PortNumber(), 256);
  }
}

TEST_F(SelectorFixture, VirtualEntryComesLastAndOnlyItsOwnChoiceSelectsIt) {
  model.OfferVirtualPort("Виртуальный ККМ");
  ASSERT_EQ(model.Ports().size(), 4u);
  EXPECT_EQ(model.Items().back(), "Виртуальный ККМ");
  EXPECT_EQ(model.Ports().back().PortNum, 0);
  EXPECT_EQ(model.Ports().back().PortState, psFree);
  EXPECT_EQ(model.PortNumber(), -1);  // offering it selects nothing
  EXPECT_FALSE(model.VirtualSelected());

  model.SetPortNumber(0);  // a port number never leads to it
  EXPECT_EQ(model.Selected(), -1);
  EXPECT_FALSE(model.VirtualSelected());
  model.SelectVirtual();
  EXPECT_EQ(model.Selected(), 3);
  EXPECT_TRUE(model.VirtualSelected());
  model.SetPortNumber(1);  // choosing a real port leaves it
  EXPECT_EQ(model.Selected(), 0);
  EXPECT_FALSE(model.VirtualSelected());

  // The probe cannot open "COM0": its verdict leaves the entry free, while real ports take theirs.
  model.SetState(3, psBusy);
  model.SetState(0, psBusy);
  EXPECT_EQ(model.Ports()[3].PortState, psFree);
  EXPECT_EQ(model.Ports()[0].PortState, psBusy);

  // Other modes have no such entry.
  model.SetPortType(ptLPT);
  EXPECT_EQ(model.Items(), (std::vector<std::string>{"LPT1"}));
  model.SelectVirtual();
  EXPECT_EQ(model.PortNumber(), -1);
  EXPECT_FALSE(model.VirtualSelected());
}

TEST_F(SelectorFixture, LptModeAppendsWithItsPrefix) {
  model.SetPortType(ptLPT);
  EXPECT_EQ(model.Items(), (std::vector<std::string>{"LPT1"}));
  model.SetPortNumber(3);
  EXPECT_EQ(model.Ports().back().PortName, "LPT3");
  EXPECT_EQ(model.PortInterface(), "");  // interfaces belong to USB mode
}

TEST_F(SelectorFixture, UsbModeListsPrintersWithLocationAndState) {
  model.SetPortNumber(5);
  model.SetPortType(ptUSB);
  ASSERT_EQ(model.Ports().size(), 2u);  // the record without a location is left out
  EXPECT_EQ(model.Items(), (std::vector<std::string>{"Port_#0001", "Port_#0003"}));
  EXPECT_EQ(model.Ports()[0].PortName, "Port_#0001 (Printer A)");
  EXPECT_EQ(model.Ports()[0].PortNum, 0);
  EXPECT_EQ(model.Ports()[0].PortState, psFree);
  EXPECT_EQ(model.Ports()[1].PortState, psBusy);  // disabled device
  EXPECT_FALSE(model.NeedsProbe());

  EXPECT_EQ(model.PortInterface(), "");  // refilling cleared the selection
  model.SetPortInterface("\\\\?\\usb#c");
  EXPECT_EQ(model.Selected(), 1);
  EXPECT_EQ(model.PortInterface(), "\\\\?\\usb#c");
  EXPECT_EQ(model.PortNumber(), -1);  // USB mode reads -1 whatever is selected

  model.SetPortNumber(5);  // no port numbers in USB mode
  EXPECT_EQ(model.Ports().size(), 2u);
  EXPECT_EQ(model.Selected(), 1);

  model.SetPortInterface("\\\\?\\usb#gone");
  ASSERT_EQ(model.Ports().size(), 3u);
  EXPECT_EQ(model.Ports()[2].PortName, "$$$2");
  EXPECT_EQ(model.Ports()[2].PortInterface, "\\\\?\\usb#gone");
  EXPECT_EQ(model.Items()[2], " ");
  EXPECT_EQ(model.Selected(), 2);

  model.SetPortInterface("");  // an empty path changes nothing
  EXPECT_EQ(model.Selected(), 2);
}

TEST_F(SelectorFixture, UsbListFailureLeavesTheListEmpty) {
  usbOk = false;
  model.SetPortType(ptUSB);
  EXPECT_TRUE(model.Ports().empty());
  EXPECT_TRUE(model.Items().empty());
}

// The tooltip names the selected port in full and says in words what its dot's colour says.
TEST(PortSelectorHint, NameStateAndLegend) {
  const std::string legend = "Зелёный — порт свободен, красный — занят, серый — не проверен";
  struct Case {
    TPortState state;
    const char* words;
  } cases[] = {
      {psFree, "свободен"},
      {psBusy, "занят другой программой или недоступен"},
      {psUnknown, "ещё не проверен"},
  };
  for (const Case& c : cases) {
    const TPortProp port{5, "USB Serial Port (COM5)", c.state, ""};
    EXPECT_EQ(PortSelectorHint(&port),
              std::string("USB Serial Port (COM5): ") + c.words + "\r\n" + legend);
  }
  EXPECT_EQ(PortSelectorHint(nullptr), legend);  // nothing selected: the legend alone
}

TEST_F(SelectorFixture, ProbeResultsAndSelection) {
  model.SetState(0, psFree);
  model.SetState(1, psBusy);
  model.SetState(9, psBusy);  // an entry that is gone: ignored
  EXPECT_EQ(model.Ports()[0].PortState, psFree);
  EXPECT_EQ(model.Ports()[1].PortState, psBusy);
  model.Select(2);
  EXPECT_EQ(model.PortNumber(), 300);
  model.Select(3);
  EXPECT_EQ(model.PortNumber(), -1);
  model.SetState(0, psBusy);
  model.Fill();  // refilling starts every entry grey again
  EXPECT_EQ(model.Ports()[0].PortState, psUnknown);
  EXPECT_EQ(listed, 2);
}

}  // namespace
}  // namespace feliks::device
