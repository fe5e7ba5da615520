// Views for the settings windows' presenters that remember what they were told and run a
// script in place of a user while "shown".
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "settingsui/base_settings.h"
#include "settingsui/common_settings.h"
#include "settingsui/settings_list.h"
#include "settingsui/views.h"

namespace feliks::settingsui::testing {

// What both windows record.
template <class Base>
class ScriptedForm : public Base {
 public:
  // Keeps only the latest text for each id; a later call overwrites it.
  void SetText(int id, std::string_view text) override { texts[id] = text; }
  void SetVisible(int id, bool visible) override { visibles[id] = visible; }
  void SetEnabled(int id, bool enabled) override { enableds[id] = enabled; }
  // Keeps every call in order and also the current state, which OpenUrl samples.
  void SetBusy(bool busy) override {
    busyCalls.push_back(busy);
    this->busy = busy;
  }
  void ShowError(std::string_view text) override { errors.emplace_back(text); }

  // Visible unless told otherwise.
  bool Visible(int id) const { return !visibles.contains(id) || visibles.at(id); }
  // An id that was never set reads as an empty string, the same as one set to empty text.
  std::string Text(int id) const { return texts.contains(id) ? texts.at(id) : std::string(); }

  std::map<int, std::string> texts;
  std::map<int, bool> visibles;
  std::map<int, bool> enableds;
  std::vector<bool> busyCalls;
  bool busy = false;
  std::vector<std::string> errors;
};

// Attach must come before ShowModal or Edit, because both dereference presenter.
class ScriptedListView : public ScriptedForm<ISettingsListView> {
 public:
  using Script = std::function<TModalResult(TfrmSettingsList&, ScriptedListView&)>;

  void Attach(TfrmSettingsList& presenter) override { this->presenter = &presenter; }
  // Without a script the result is mrCancel. The presenter is asked with that result, but its
  // answer is ignored and the result is returned either way.
  TModalResult ShowModal() override {
    TModalResult result = script ? script(*presenter, *this) : TModalResult::mrCancel;
    presenter->CloseQuery(result);
    return result;
  }
  void SetRowCount(int count) override { rowCount = count; }
  void RedrawRow(int row) override { redrawnRows.push_back(row); }
  void RedrawAll() override { ++redrawAlls; }
  // Fixed widths: 190 for column 0 and 90 for every other column.
  int ColumnWidth(int column) const override { return column == 0 ? 190 : 90; }
  // Row r starts 17 pixels below row r-1 from a top of 20, so row 2 lies at top 54.
  Rect RowBounds(int row) const override { return Rect{-4, 20 + 17 * row, 370, 17}; }
  void ShowEditBox(Rect bounds, std::string_view text, bool secret) override {
    editor = secret ? "secret" : "edit";
    editorBounds = bounds;
    editText = text;
  }
  void ShowComboBox(Rect bounds, int itemIndex) override {
    editor = "combo";
    editorBounds = bounds;
    comboIndex = itemIndex;
  }
  // Only the editor kind is cleared; editText and comboIndex keep their last values.
  void HideEditors() override { editor.clear(); }
  std::string EditText() const override { return editText; }
  int ComboIndex() const override { return comboIndex; }
  void FocusList() override { ++listFocused; }

  // A user's edit: select `row`, open the editor with `key`, type `text` (or pick item
  // `comboItem` of the drop-down) and press `finish`.
  void Edit(int row, const std::string& text, ListKey finish = ListKey::kEnter) {
    // Selecting the row before F2 makes the editor open on that row. Which editor the presenter
    // showed then decides whether text is typed or an item is picked.
    presenter->lvSettingsChange(row);
    presenter->ListKeyDown(ListKey::kF2);
    if (editor == "combo") {
      // "True" picks item 1 and any other text picks item 0.
      comboIndex = text == "True" ? 1 : 0;
    } else {
      editText = text;
    }
    // The finish key goes to the editor, so Enter commits and Escape drops the edit.
    presenter->EditorKeyDown(finish);
  }

  Script script;
  TfrmSettingsList* presenter = nullptr;
  int rowCount = -1;
  std::vector<int> redrawnRows;
  int redrawAlls = 0;
  std::string editor;  // "edit", "secret" (a password), "combo" or empty
  Rect editorBounds;
  std::string editText;
  int comboIndex = -1;
  int listFocused = 0;
};

class ScriptedCommonView : public ScriptedForm<ICommonSettingsView> {
 public:
  using Script = std::function<TModalResult(TfrmCommonSettings&, ScriptedCommonView&)>;

  void Attach(TfrmCommonSettings& presenter) override { this->presenter = &presenter; }
  // Runs the script; OK is asked of the presenter like the real OK button, and the window
  // "stays open" (the script's next step) when the presenter refuses.
  TModalResult ShowModal() override {
    TModalResult result = script ? script(*presenter, *this) : TModalResult::mrCancel;
    // A refused close returns mrNone, so the script's caller can see that the window stayed open.
    if (!presenter->CloseQuery(result)) return TModalResult::mrNone;
    return result;
  }
  void AddPageTab(TfrmBaseSettings& page) override { tabs.push_back(page.Caption()); }
  // One more than the device pages, for the information tab. Two pages give 3.
  int TabCount() const override { return static_cast<int>(tabs.size()) + 1; }
  void SetActiveTab(int index) override { activeTab = index; }
  Size ClientSize() const override { return clientSize; }
  void SetClientSize(Size size) override { clientSize = size; }
  PageFrameMetrics FrameMetrics() const override { return metrics; }
  void SetHint(int id, std::string_view hint) override { hints[id] = hint; }
  // A separator is recorded as command 0 with caption "-".
  void AddMenuSeparator() override { menu.push_back({0, "-"}); }
  void AddMenuItem(int command, std::string_view caption) override {
    menu.push_back({command, std::string(caption)});
  }
  // Every id reports the same screen rectangle.
  Rect ScreenRect(int) const override { return Rect{100, 400, 95, 25}; }
  void PopupMenu(Point screen) override { menuAt = screen; }
  void OpenUrl(std::string_view url) override {
    urls.emplace_back(url);
    // Records the busy state at the moment of opening, so a test can check that busy was set
    // around it.
    busyWhileOpening = busy;
  }
  void OpenHelpFile(std::string_view path) override { helpFiles.emplace_back(path); }
  void ShowHelpPopup(const HelpPopup& popup) override { popups.push_back(popup); }
  // Each new list view gets a copy of listScript as it is at that moment. Changing listScript
  // later does not affect views already created.
  std::unique_ptr<ISettingsListView> CreateSettingsListView() override {
    auto view = std::make_unique<ScriptedListView>();
    view->script = listScript;
    return view;
  }

  Script script;
  ScriptedListView::Script listScript;
  TfrmCommonSettings* presenter = nullptr;
  std::vector<std::string> tabs;  // device pages; the information tab follows them
  int activeTab = -1;
  // Returned by ClientSize until SetClientSize replaces it.
  Size clientSize{324, 375};
  PageFrameMetrics metrics{2, 4, 24};
  std::map<int, std::string> hints;
  struct MenuItem {
    int command;
    std::string caption;
  };
  std::vector<MenuItem> menu;
  Point menuAt{-1, -1};
  std::vector<std::string> urls;
  bool busyWhileOpening = false;
  std::vector<std::string> helpFiles;
  std::vector<HelpPopup> popups;
};

}  // namespace feliks::settingsui::testing
