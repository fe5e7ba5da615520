// The grid's one in-place editor (an edit box or a drop-down list laid over the current cell):
// opening and closing it, the grid's keys and the editor's as the grid's rules say
// (grid_rules.h), and a click on a cell, which makes it current and opens its editor.
#include <windows.h>

// After windows.h:
#include <commctrl.h>

#include <algorithm>
#include <optional>

#include "settingsui/grid_rules.h"
#include "settingsui/renderer_window_win32.h"

namespace feliks::settingsui::win32::rendered {

namespace {

// Posted by the grid's editor that lost the focus: the edit ends once the focus has settled.
constexpr UINT kEditorLeft = WM_APP + 1;

std::optional<grid::GridKey> GridKeyOf(WPARAM key) {
  switch (key) {
    case VK_RETURN:
      return grid::GridKey::kEnter;
    case VK_F2:
      return grid::GridKey::kF2;
    case VK_ESCAPE:
      return grid::GridKey::kEscape;
    case VK_SPACE:
      return grid::GridKey::kSpace;
    case VK_TAB:
      return grid::GridKey::kTab;
    case VK_UP:
      return grid::GridKey::kUp;
    case VK_DOWN:
      return grid::GridKey::kDown;
    default:
      return std::nullopt;
  }
}

}  // namespace

void Window::BeginCellEdit(int id, int row, int column) {
  Control& c = At(id);
  Grid& g = *c.grid;
  if (g.open || g.rowSelect || row < 0 || row >= g.rows) return;
  const CellEditing editing = EditingOf(c, row, column);
  const grid::EditorKind kind = grid::EditorFor(editing);
  if (kind == grid::EditorKind::kNone) return;
  SelectRow(id, row);
  RECT bounds{};
  bounds.left = LVIR_BOUNDS;
  SendMessageW(g.list, LVM_GETITEMRECT, static_cast<WPARAM>(row),
               reinterpret_cast<LPARAM>(&bounds));
  std::vector<int> widths;
  for (int i = 0; i < static_cast<int>(c.desc->columns.size()); ++i)
    widths.push_back(
        static_cast<int>(SendMessageW(g.list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(i), 0)));
  const Rect place = grid::EditorPlace(
      Rect{bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top}, widths,
      column);
  g.open = true;
  g.editRow = row;
  g.editColumn = column;
  g.column = column;
  g.editing = editing;
  if (kind == grid::EditorKind::kDropDown) {
    g.items = grid::ItemsFor(editing);
    SendMessageW(g.combo, CB_RESETCONTENT, 0, 0);
    for (const std::string& item : g.items) {
      const std::wstring text = Widen(item);
      SendMessageW(g.combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    SendMessageW(g.combo, CB_SETCURSEL,
                 static_cast<WPARAM>(grid::ItemIndexFor(editing, Cell(id, row, column))), 0);
    // The height of a combo box is that of its edit part and its list together.
    SetWindowPos(g.combo, HWND_TOP, place.left, place.top, place.width,
                 place.height + layout::Scaled(80, dpi_), SWP_SHOWWINDOW);
    SetFocus(g.combo);
  } else {
    SendMessageW(g.edit, EM_SETPASSWORDCHAR, editing.secret ? L'*' : 0, 0);
    SendMessageW(g.edit, EM_LIMITTEXT, static_cast<WPARAM>(std::max(0, editing.maxLength)), 0);
    SetWindowTextW(g.edit, Widen(editing.text.value_or(Cell(id, row, column))).c_str());
    // Rows as tall as the font leave the box's border no room: it reaches over the grid
    // lines above and below the cell.
    const int over = c.desc->dropDownId == kNoId ? 1 : 0;
    SetWindowPos(g.edit, HWND_TOP, place.left, place.top - over, place.width,
                 place.height + 3 * over, SWP_SHOWWINDOW);
    SetFocus(g.edit);
    SendMessageW(g.edit, EM_SETSEL, 0, -1);
  }
}

void Window::EndCellEdit(int id, bool cancel) {
  Control& c = At(id);
  Grid& g = *c.grid;
  if (!g.open) return;
  g.open = false;  // a focus change below must not end it again
  std::string text;
  const bool dropDown = grid::EditorFor(g.editing) == grid::EditorKind::kDropDown;
  if (dropDown) {
    const int index = static_cast<int>(SendMessageW(g.combo, CB_GETCURSEL, 0, 0));
    if (index >= 0 && index < static_cast<int>(g.items.size()))
      text = g.items[static_cast<std::size_t>(index)];
  } else {
    text = Narrow(WindowText(g.edit));
  }
  const bool hadFocus = GetFocus() == g.edit || GetFocus() == g.combo;
  ShowWindow(g.edit, SW_HIDE);
  ShowWindow(g.combo, SW_HIDE);
  if (hadFocus) SetFocus(g.list);
  if (cancel) return;
  const int row = g.editRow, column = g.editColumn;
  if (events_.CellEdited(id, row, column, text)) {
    if (c.desc->virtualRows) {
      Redraw(id, row);
    } else {
      SetCell(id, row, column, text);
    }
  }
}

void Window::KeyInGrid(Control& c, grid::GridKey key) {
  Grid& g = *c.grid;
  const int id = c.desc->id;
  const int row = g.open ? g.editRow : SelectedRow(id);
  const CellEditing editing =
      g.open ? g.editing : (row >= 0 ? EditingOf(c, row, g.column) : CellEditing{});
  switch (grid::KeyAction(editing, key, g.open, g.rowSelect)) {
    case grid::GridAction::kOpen:
      BeginCellEdit(id, row, g.column);
      break;
    case grid::GridAction::kCommit:
      EndCellEdit(id, false);
      break;
    case grid::GridAction::kCancel:
      EndCellEdit(id, true);
      break;
    case grid::GridAction::kCommitMove:
      EndCellEdit(id, false);
      if (key == grid::GridKey::kTab) {
        SendMessageW(dlg_, WM_NEXTDLGCTL, GetKeyState(VK_SHIFT) < 0, FALSE);
      } else {
        const int next = row + (key == grid::GridKey::kUp ? -1 : 1);
        if (next >= 0 && next < g.rows) SelectRow(id, next);
      }
      break;
    case grid::GridAction::kToggle: {
      const std::string toggled = grid::ToggleBoolean(Cell(id, row, g.column));
      if (events_.CellEdited(id, row, g.column, toggled)) {
        if (c.desc->virtualRows) {
          Redraw(id, row);
        } else {
          SetCell(id, row, g.column, toggled);
        }
      }
      break;
    }
    case grid::GridAction::kNone:
      break;
  }
}

void Window::ClickCell(Control& c, int row, int column) {
  Grid& g = *c.grid;
  const int id = c.desc->id;
  if (g.open && g.editRow == row && g.editColumn == column) return;
  if (GetFocus() != g.list) SetFocus(g.list);
  EndCellEdit(id, false);
  const CellEditing editing = EditingOf(c, row, column);
  if (editing.editable) g.column = column;
  SelectRow(id, row);
  InvalidateRect(g.list, nullptr, FALSE);
  if (editing.editable) KeyInGrid(c, grid::GridKey::kDoubleClick);
}

LRESULT CALLBACK Window::ListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                  DWORD_PTR data) {
  auto* self = reinterpret_cast<Window*>(data);
  Control* c = self->ByHandle(window);
  if (c == nullptr) return DefSubclassProc(window, message, wParam, lParam);
  Grid& g = *c->grid;
  switch (message) {
    case WM_GETDLGCODE:
      if (lParam != 0) {
        const auto* msg = reinterpret_cast<const MSG*>(lParam);
        if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN && !g.rowSelect)
          return DLGC_WANTMESSAGE;
      }
      return DefSubclassProc(window, message, wParam, lParam) | DLGC_WANTCHARS;
    case WM_KEYDOWN: {
      if (g.rowSelect) break;
      if (!c->desc->wholeRows && (wParam == VK_LEFT || wParam == VK_RIGHT)) {
        g.column = grid::MoveColumn(c->desc->columns, g.column, wParam == VK_LEFT ? -1 : 1);
        InvalidateRect(window, nullptr, FALSE);
        return 0;
      }
      const std::optional<grid::GridKey> key = GridKeyOf(wParam);
      if (key && (*key == grid::GridKey::kEnter || *key == grid::GridKey::kF2 ||
                  *key == grid::GridKey::kSpace)) {
        Guarded(self->dlg_, [&] { self->KeyInGrid(*c, *key); });
        return 0;
      }
      break;
    }
    case WM_CHAR:
      if (g.rowSelect) return 0;
      if (wParam == L' ' || wParam == VK_RETURN) return 0;  // handled as keys
      if (!c->desc->wholeRows && wParam > L' ') {
        // A typed character opens the edit box on the current cell and goes into it.
        Guarded(self->dlg_, [&] {
          self->BeginCellEdit(c->desc->id, self->SelectedRow(c->desc->id), g.column);
          if (g.open && GetFocus() == g.edit) {
            SetWindowTextW(g.edit, L"");
            SendMessageW(g.edit, WM_CHAR, wParam, lParam);
          }
        });
        return 0;
      }
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // A click on a cell of a cell grid makes it the current cell, on its row, and opens its
      // editor; the list's own click handling is left out, since it selects a row only over
      // the first column's text and would drop the selection on a click beside it.
      if (c->desc->wholeRows || g.rowSelect) break;
      LVHITTESTINFO hit{};
      hit.pt = POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      const int row = static_cast<int>(
          SendMessageW(window, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
      if (row < 0 || row >= g.rows || hit.iSubItem < 0) break;
      Guarded(self->dlg_, [&] { self->ClickCell(*c, row, hit.iSubItem); });
      return 0;
    }
    case kEditorLeft:
      if (GetFocus() != g.edit && GetFocus() != g.combo)
        Guarded(self->dlg_, [&] { self->EndCellEdit(c->desc->id, false); });
      return 0;
    case WM_VSCROLL:
    case WM_HSCROLL:
    case WM_MOUSEWHEEL:
      Guarded(self->dlg_, [&] { self->EndCellEdit(c->desc->id, false); });
      break;
    default:
      break;
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

LRESULT CALLBACK Window::EditorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                    UINT_PTR, DWORD_PTR data) {
  auto* self = reinterpret_cast<Window*>(data);
  HWND list = GetParent(window);
  Control* c = self->ByHandle(list);
  if (c == nullptr) return DefSubclassProc(window, message, wParam, lParam);
  Grid& g = *c->grid;
  switch (message) {
    case WM_GETDLGCODE:
      return DefSubclassProc(window, message, wParam, lParam) | DLGC_WANTALLKEYS;
    case WM_KEYDOWN: {
      const std::optional<grid::GridKey> key = GridKeyOf(wParam);
      if (!key || !g.open) break;
      // An open drop-down closes first, as everywhere in Windows.
      if ((*key == grid::GridKey::kEnter || *key == grid::GridKey::kEscape) && window == g.combo &&
          SendMessageW(window, CB_GETDROPPEDSTATE, 0, 0) != 0) {
        SendMessageW(window, CB_SHOWDROPDOWN, FALSE, 0);
        if (*key == grid::GridKey::kEscape) return 0;
      }
      if (grid::KeyAction(g.editing, *key, true, false) == grid::GridAction::kNone) break;
      Guarded(self->dlg_, [&] { self->KeyInGrid(*c, *key); });
      return 0;
    }
    case WM_CHAR:
      if (wParam == VK_RETURN || wParam == VK_ESCAPE || wParam == VK_TAB) return 0;  // no beep
      if (window == g.edit && self->TakenByRule(g.editing, window, message, wParam)) return 0;
      break;
    case WM_PASTE:
      if (window == g.edit && self->TakenByRule(g.editing, window, message, wParam)) return 0;
      break;
    case WM_KILLFOCUS:
      PostMessageW(list, kEditorLeft, 0, 0);
      break;
    default:
      break;
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace feliks::settingsui::win32::rendered
