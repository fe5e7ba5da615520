// The small faces the settings windows' presenters talk to. A presenter knows what a window
// shows and the order of every read, save and message; a view only puts it on the screen.
// Windows has native views (*_win32.cpp); tests script their own.
//
// Controls and menu commands are named by the numbers of control_ids.h. Coordinates are
// pixels: client coordinates of the window unless a name says "screen".
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "framework/focus.h"
#include "settingsui/window.h"

namespace feliks::settingsui {

class TfrmBaseSettings;
class TfrmCommonSettings;
class TfrmSettingsList;

// What every window does for its presenter.
class IFormView {
 public:
  virtual ~IFormView() = default;
  // Text of a label, value or menu command.
  virtual void SetText(int id, std::string_view text) = 0;
  // A control, or a menu command (hidden commands are left out of the menu).
  virtual void SetVisible(int id, bool visible) = 0;
  virtual void SetEnabled(int id, bool enabled) = 0;
  // The hourglass while the window waits for the register.
  virtual void SetBusy(bool busy) = 0;
  // An error box with an OK button, over this window.
  virtual void ShowError(std::string_view text) = 0;
  // Shows the window modally on the caller's thread; returns how it was closed. While it runs
  // the view asks the presenter before closing (CloseQuery of the presenter).
  virtual TModalResult ShowModal() = 0;
};

class ISettingsListView;

// The common settings window.
class ICommonSettingsView : public IFormView {
 public:
  // The presenter the view reports events to (set first thing by the presenter).
  virtual void Attach(TfrmCommonSettings& presenter) = 0;
  // Hosts `page` in a new tab just before the information tab; the view creates the page's
  // window (if it has one) on that tab.
  virtual void AddPageTab(TfrmBaseSettings& page) = 0;
  virtual int TabCount() const = 0;
  virtual void SetActiveTab(int index) = 0;
  virtual Size ClientSize() const = 0;
  virtual void SetClientSize(Size size) = 0;
  virtual PageFrameMetrics FrameMetrics() const = 0;
  virtual void SetHint(int id, std::string_view hint) = 0;
  // Appends to the "Дополнительно" menu: a separator, or an item sending `command`.
  virtual void AddMenuSeparator() = 0;
  virtual void AddMenuItem(int command, std::string_view caption) = 0;
  // Screen rectangle of a control, and the menu popped up with its top-left at a screen point.
  virtual Rect ScreenRect(int id) const = 0;
  virtual void PopupMenu(Point screen) = 0;
  // The shell's "open" verb on a web address, shown maximised.
  virtual void OpenUrl(std::string_view url) = 0;
  virtual void OpenHelpFile(std::string_view path) = 0;
  virtual void ShowHelpPopup(const HelpPopup& popup) = 0;
  // The settings list window, created for one showing.
  virtual std::unique_ptr<ISettingsListView> CreateSettingsListView() = 0;
};

// The settings list window.
class ISettingsListView : public IFormView {
 public:
  virtual void Attach(TfrmSettingsList& presenter) = 0;
  // Virtual rows: the view asks the presenter for a row's texts when it draws it.
  virtual void SetRowCount(int count) = 0;
  virtual void RedrawRow(int row) = 0;
  virtual void RedrawAll() = 0;
  virtual int ColumnWidth(int column) const = 0;
  // Bounds of a row in the list's client coordinates.
  virtual Rect RowBounds(int row) const = 0;
  // The in-place editors over the value cell (list client coordinates); Hide hides both. A
  // secret's edit box shows its characters as asterisks.
  virtual void ShowEditBox(Rect bounds, std::string_view text, bool secret) = 0;
  virtual void ShowComboBox(Rect bounds, int itemIndex) = 0;
  virtual void HideEditors() = 0;
  virtual std::string EditText() const = 0;
  virtual int ComboIndex() const = 0;
  virtual void FocusList() = 0;
};

}  // namespace feliks::settingsui
