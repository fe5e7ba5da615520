// The port selector as a real Win32 control: the list it shows, the selection rules through the
// window, the dots it draws for each state, its tooltip, and the probe's repaint message.
#include "settingsui/ports_combo_box_win32.h"

#include <gtest/gtest.h>

#include <memory>

namespace feliks::settingsui::win32 {
namespace {

constexpr int kId = 1234;

class PortsComboBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    parent_ = ::CreateWindowExW(0, L"STATIC", L"ports", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240,
                                nullptr, nullptr, nullptr, nullptr);
    if (parent_ == nullptr) GTEST_SKIP() << "no windows can be created here (no display)";
  }
  void TearDown() override {
    combo_.reset();
    hints_.reset();
    if (parent_ != nullptr) ::DestroyWindow(parent_);
  }
  TPortsComboBox& Make(TPortType type = ptCOM, bool check = false) {
    if (!hints_) hints_ = std::make_unique<Hints>(parent_);
    combo_ = std::make_unique<TPortsComboBox>(parent_, RECT{10, 10, 210, 200}, kId, *hints_, type,
                                              check);
    return *combo_;
  }
  LRESULT Send(UINT msg, WPARAM w = 0, LPARAM l = 0) {
    return ::SendMessageW(combo_->Handle(), msg, w, l);
  }
  // Draws entry `index` through the parent, as the combo box asks for it, into a bitmap; the
  // colour at (x, y) of that picture.
  COLORREF DrawnPixel(int index, int x, int y) {
    const HDC screen = ::GetDC(nullptr);
    const HDC dc = ::CreateCompatibleDC(screen);
    const HBITMAP bitmap = ::CreateCompatibleBitmap(screen, 200, TPortsComboBox::kItemHeight);
    const HGDIOBJ old = ::SelectObject(dc, bitmap);
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_COMBOBOX;
    item.CtlID = kId;
    item.itemID = static_cast<UINT>(index);
    item.itemAction = ODA_DRAWENTIRE;
    item.hwndItem = combo_->Handle();
    item.hDC = dc;
    item.rcItem = RECT{0, 0, 200, TPortsComboBox::kItemHeight};
    ::SendMessageW(parent_, WM_DRAWITEM, kId, reinterpret_cast<LPARAM>(&item));
    const COLORREF colour = ::GetPixel(dc, x, y);
    ::SelectObject(dc, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
    ::ReleaseDC(nullptr, screen);
    return colour;
  }

  HWND parent_ = nullptr;
  std::unique_ptr<Hints> hints_;
  std::unique_ptr<TPortsComboBox> combo_;
};

TEST_F(PortsComboBoxTest, ListAndSelectionFollowTheRules) {
  TPortsComboBox& combo = Make();
  ASSERT_NE(combo.Handle(), nullptr);
  EXPECT_EQ(::GetDlgCtrlID(combo.Handle()), kId);
  const auto listed = static_cast<LRESULT>(combo.Ports().size());
  EXPECT_EQ(Send(CB_GETCOUNT), listed);
  EXPECT_EQ(combo.PortNumber(), -1);

  combo.SetPortNumber(250);  // no such port here: appended and selected
  EXPECT_EQ(combo.PortNumber(), 250);
  EXPECT_EQ(Send(CB_GETCOUNT), listed + 1);
  EXPECT_EQ(Send(CB_GETCURSEL), listed);
  EXPECT_EQ(combo.Ports().back().PortName, "COM250");
  // The window's tooltip names the chosen port and its state.
  EXPECT_EQ(combo.Hint(), feliks::win32::Widen(device::PortSelectorHint(&combo.Ports().back())));
  combo.SetPortNumber(257);  // outside 1..256: nothing changes
  EXPECT_EQ(combo.PortNumber(), 250);

  Send(CB_SETCURSEL, static_cast<WPARAM>(-1));  // the user's choice is what PortNumber reads
  EXPECT_EQ(combo.PortNumber(), -1);

  combo.SetPortType(ptUSB);
  EXPECT_EQ(combo.PortNumber(), -1);
  EXPECT_EQ(Send(CB_GETCOUNT), static_cast<LRESULT>(combo.Ports().size()));
  combo.SetPortInterface("\\\\?\\usb#vid_0000");
  EXPECT_EQ(combo.PortInterface(), "\\\\?\\usb#vid_0000");
  EXPECT_EQ(combo.PortNumber(), -1);
}

TEST_F(PortsComboBoxTest, DotsAreGreyBeforeTheProbeAndRedForAPortThatCannotBeOpened) {
  TPortsComboBox& combo = Make();
  combo.SetPortNumber(250);
  const int index = static_cast<int>(combo.Ports().size()) - 1;
  EXPECT_EQ(DrawnPixel(index, 7, 7), RGB(0xD0, 0xD0, 0xD0));
  EXPECT_EQ(DrawnPixel(index, 0, 7), ::GetSysColor(COLOR_WINDOW));  // left of the dot

  combo.CheckPorts();
  ASSERT_TRUE(combo.WaitForProbe(60000));
  EXPECT_EQ(combo.Ports()[static_cast<std::size_t>(index)].PortState, psBusy);
  EXPECT_EQ(DrawnPixel(index, 7, 7), RGB(0xD0, 0, 0));
}

TEST_F(PortsComboBoxTest, DestroyingWhileTheProbeRunsStopsIt) {
  for (int round = 0; round < 3; ++round) {
    TPortsComboBox& combo = Make(ptCOM, true);  // probing from the start
    combo.SetPortType(ptLPT);                   // refilled while it probes
    combo.SetPortNumber(3);
    EXPECT_EQ(combo.Ports().back().PortName, "LPT3");
    combo_.reset();
    MSG msg;  // a repaint request left behind finds no window and no control
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
  }
}

}  // namespace
}  // namespace feliks::settingsui::win32
