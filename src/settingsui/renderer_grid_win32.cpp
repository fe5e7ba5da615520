// Grids: a report list view per described grid, its columns, rows and cells (texts kept here,
// or asked from the presenter for a virtual grid), the selected row, the current cell tinted in
// it, and a grid that grows to show every row. The in-place editor: renderer_grid_editor_win32.cpp.
#include <windows.h>

// After windows.h:
#include <commctrl.h>

#include <algorithm>

#include "settingsui/grid_rules.h"
#include "settingsui/renderer_window_win32.h"

namespace feliks::settingsui::win32::rendered {

namespace {

// The current cell of a cell grid, behind its text.
constexpr COLORREF kCurrentCell = RGB(204, 232, 255);

}  // namespace

void Window::SetRowCount(int id, int rows) {
  Control& c = At(id);
  Grid& g = *c.grid;
  EndCellEdit(id, false);
  rows = std::max(0, rows);
  if (!c.desc->virtualRows) {
    while (g.rows > rows) SendMessageW(g.list, LVM_DELETEITEM, static_cast<WPARAM>(--g.rows), 0);
  }
  SetRowCountOf(c, rows);
  if (c.desc->fitToRows) FitToRows(c);
}

void Window::SetCell(int id, int row, int column, std::string_view text) {
  Control& c = At(id);
  Grid& g = *c.grid;
  g.cells[{row, column}] = text;
  if (c.desc->virtualRows) return;
  const std::wstring shown = Widen(grid::Shown(ColumnEditing(c, column), text));
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = const_cast<wchar_t*>(shown.c_str());
  SendMessageW(g.list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

std::string Window::Cell(int id, int row, int column) const {
  const Control& c = Get(id);
  if (c.desc->virtualRows) return events_.CellText(id, row, column);
  auto it = c.grid->cells.find({row, column});
  return it == c.grid->cells.end() ? std::string() : it->second;
}

void Window::Redraw(int id, int row) {
  HWND list = At(id).grid->list;
  if (row < 0) {
    InvalidateRect(list, nullptr, TRUE);
    return;
  }
  SendMessageW(list, LVM_REDRAWITEMS, static_cast<WPARAM>(row), static_cast<LPARAM>(row));
  UpdateWindow(list);
}

void Window::SelectRow(int id, int row) {
  HWND list = At(id).grid->list;
  LVITEMW state{};
  state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  state.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
  SendMessageW(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
}

int Window::SelectedRow(int id) const {
  return static_cast<int>(
      SendMessageW(Get(id).grid->list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void Window::SetRowSelect(int id, bool wholeRows) {
  Control& c = At(id);
  if (wholeRows) EndCellEdit(id, false);
  c.grid->rowSelect = wholeRows;
  InvalidateRect(c.grid->list, nullptr, TRUE);
}

void Window::CreateGrid(Control& c) {
  const ControlDesc& d = *c.desc;
  c.grid = std::make_unique<Grid>();
  Grid& g = *c.grid;
  DWORD style = WS_CLIPCHILDREN | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER;
  if (d.virtualRows) style |= LVS_OWNERDATA;
  if (std::all_of(d.columns.begin(), d.columns.end(),
                  [](const GridColumnDesc& column) { return column.title.empty(); }))
    style |= LVS_NOCOLUMNHEADER;
  HFONT font = font_;
  if (d.fixedPitch) {
    // The register's lines as they come out on the paper.
    if (fixedFont_.get() == nullptr)
      fixedFont_ = Font(CreateFontW(-layout::Scaled(12, dpi_), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                                    FALSE, RUSSIAN_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                    DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, L"Courier New"));
    if (fixedFont_.get() != nullptr) font = fixedFont_.get();
  }
  g.list = Make(c, WC_LISTVIEWW, style, WS_EX_CLIENTEDGE, font);
  DWORD extended = LVS_EX_GRIDLINES;
  if (d.wholeRows) extended |= LVS_EX_FULLROWSELECT;
  SendMessageW(g.list, LVM_SETEXTENDEDLISTVIEWSTYLE, extended, extended);
  int used = 0;
  for (std::size_t i = 0; i < d.columns.size(); ++i) {
    const GridColumnDesc& column = d.columns[i];
    std::wstring title = Widen(column.title);
    LVCOLUMNW info{};
    info.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    info.pszText = title.data();
    // A title wider than its column widens it, so every heading reads whole.
    const int titleWidth =
        title.empty() ? 0
                      : static_cast<int>(SendMessageW(g.list, LVM_GETSTRINGWIDTHW, 0,
                                                      reinterpret_cast<LPARAM>(title.c_str()))) +
                            16;
    int width = layout::Scaled(column.width, dpi_);
    if (width == 0)
      width = std::max(
          20, layout::Scaled(d.place.width, dpi_) - used - 4 * GetSystemMetrics(SM_CXEDGE));
    info.cx = std::max(width, titleWidth);
    used += info.cx;
    info.iSubItem = static_cast<int>(i);
    SendMessageW(g.list, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&info));
  }
  g.edit = CreateControl(g.list, L"EDIT", L"", ES_AUTOHSCROLL | WS_BORDER, d.editId, font);
  g.combo =
      CreateControl(g.list, L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_VSCROLL, d.dropDownId, font);
  if (d.dropDownId != kNoId) {
    // Rows as tall as the drop-down list's own (closed) height, so that either editor, laid
    // over a cell, fits its row and hides nothing of the row below: the list takes its row
    // height from its small images, and a blank image list of that height sets it. The list
    // destroys the image list with itself. A grid without a drop-down keeps the rows of its
    // font.
    RECT comboRect{};
    GetWindowRect(g.combo, &comboRect);
    if (HIMAGELIST rows =
            ImageList_Create(1, std::max(1L, comboRect.bottom - comboRect.top), ILC_COLOR, 1, 0)) {
      SendMessageW(g.list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(rows));
    }
  }
  SetWindowSubclass(g.list, &ListProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
  SetWindowSubclass(g.edit, &EditorProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
  SetWindowSubclass(g.combo, &EditorProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
  g.column = FirstEditableColumn(d);
  if (d.rows > 0) SetRowCountOf(c, d.rows);
  if (!d.wholeRows && g.rows > 0) {
    // A cell grid starts on its first row, its current cell shown.
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(g.list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));
  }
}

void Window::SetRowCountOf(Control& c, int rows) {
  // During creation the control is not in the map yet.
  Grid& g = *c.grid;
  if (c.desc->virtualRows) {
    SendMessageW(g.list, LVM_SETITEMCOUNT, static_cast<WPARAM>(rows), 0);
    g.rows = rows;
    return;
  }
  while (g.rows < rows) {
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = g.rows;
    item.pszText = const_cast<wchar_t*>(L"");
    SendMessageW(g.list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    ++g.rows;
  }
}

int Window::FirstEditableColumn(const ControlDesc& d) {
  for (std::size_t i = 0; i < d.columns.size(); ++i)
    if (d.columns[i].editable) return static_cast<int>(i);
  return d.columns.size() > 1 ? 1 : 0;
}

void Window::FitToRows(Control& c) {
  Grid& g = *c.grid;
  int widest = 0;
  for (int row = 0; row < g.rows; ++row) {
    const std::wstring text = Widen(Cell(c.desc->id, row, 0));
    widest =
        std::max(widest, static_cast<int>(SendMessageW(g.list, LVM_GETSTRINGWIDTHW, 0,
                                                       reinterpret_cast<LPARAM>(text.c_str()))));
  }
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  RECT frame{0, 0, 0, 0};
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(dlg_, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(dlg_, GWL_EXSTYLE)));
  const int first = static_cast<int>(SendMessageW(g.list, LVM_GETCOLUMNWIDTH, 0, 0));
  // What the list needs beside its columns: a vertical scroll bar and its sunken edge.
  const int chrome = GetSystemMetrics(SM_CXVSCROLL) + 4 * GetSystemMetrics(SM_CXEDGE);
  int others = 0;
  for (int i = 1; i < static_cast<int>(c.desc->columns.size()); ++i)
    others += static_cast<int>(SendMessageW(g.list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(i), 0));
  // Room beside a cell's text: the list's own margins, so that no text ends in an ellipsis.
  const int cellPadding = layout::Scaled(16, dpi_);
  const int roomX = (work.right - work.left) - (frame.right - frame.left) -
                    (client_.width - c.place.width) - chrome - others;
  const int width = std::max(first, std::min(widest + cellPadding, roomX));
  if (width != first) SendMessageW(g.list, LVM_SETCOLUMNWIDTH, 0, MAKELPARAM(width, 0));
  // Every column whole beside the scroll bar, never narrower than described.
  const int dx =
      std::max(layout::Scaled(c.desc->place.width, dpi_), width + others + chrome) - c.place.width;
  int dy = 0;
  RECT row{};
  row.left = LVIR_BOUNDS;
  if (g.rows > 0 &&
      SendMessageW(g.list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row)) != FALSE) {
    RECT header{};
    GetWindowRect(reinterpret_cast<HWND>(SendMessageW(g.list, LVM_GETHEADER, 0, 0)), &header);
    const int needed = (header.bottom - header.top) + g.rows * (row.bottom - row.top) +
                       4 * GetSystemMetrics(SM_CYEDGE);
    const int roomY =
        (work.bottom - work.top) - (frame.bottom - frame.top) - client_.height + c.place.height;
    const int height =
        std::max(layout::Scaled(c.desc->place.height, dpi_), std::min(needed, roomY));
    dy = height - c.place.height;
  }
  if (dx != 0 || dy != 0) SetClientPixels(Size{client_.width + dx, client_.height + dy});
}

INT_PTR Window::OnNotify(NMHDR& header) {
  Control* c = ByHandle(header.hwndFrom);
  if (c == nullptr) return FALSE;
  const int id = c->desc->id;
  if (c->desc->kind == ControlKind::kTabs) {
    if (header.code != static_cast<UINT>(TCN_SELCHANGE)) return FALSE;
    ShowSelectedPage(*c);
    events_.Changed(id);
    return TRUE;
  }
  if (c->desc->kind == ControlKind::kDatePicker) {
    if (header.code != static_cast<UINT>(DTN_DATETIMECHANGE) || quiet_) return FALSE;
    events_.Changed(id);
    return TRUE;
  }
  if (!c->grid) return FALSE;
  Grid& g = *c->grid;
  switch (header.code) {
    case LVN_GETDISPINFOW: {
      auto& info = reinterpret_cast<NMLVDISPINFOW&>(header);
      if ((info.item.mask & LVIF_TEXT) != 0 && info.item.pszText != nullptr &&
          info.item.cchTextMax > 0) {
        const std::wstring text = Widen(events_.CellText(id, info.item.iItem, info.item.iSubItem));
        const std::size_t room = static_cast<std::size_t>(info.item.cchTextMax) - 1;
        const std::size_t count = std::min(room, text.size());
        std::copy_n(text.begin(), count, info.item.pszText);
        info.item.pszText[count] = L'\0';
      }
      return TRUE;
    }
    case LVN_ITEMCHANGED: {
      const auto& change = reinterpret_cast<NMLISTVIEW&>(header);
      if ((change.uChanged & LVIF_STATE) == 0) return FALSE;
      const int selected = SelectedRow(id);
      if (selected == lastRow_[id]) return FALSE;
      if (g.open && g.editRow != selected) EndCellEdit(id, false);
      lastRow_[id] = selected;
      events_.RowSelected(id, selected);
      return TRUE;
    }
    case NM_DBLCLK: {
      // Whole-row lists open on a double click; a cell grid takes its clicks itself (ListProc).
      const auto& activate = reinterpret_cast<NMITEMACTIVATE&>(header);
      if (!c->desc->wholeRows || activate.iItem < 0) return FALSE;
      KeyInGrid(*c, grid::GridKey::kDoubleClick);
      return TRUE;
    }
    case NM_CUSTOMDRAW:
      return OnCustomDraw(*c, reinterpret_cast<NMLVCUSTOMDRAW&>(header));
    default:
      return FALSE;
  }
}

INT_PTR Window::OnCustomDraw(Control& c, NMLVCUSTOMDRAW& draw) {
  if (c.desc->wholeRows) return FALSE;
  LRESULT answer = CDRF_DODEFAULT;
  switch (draw.nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
      answer = CDRF_NOTIFYITEMDRAW;
      break;
    case CDDS_ITEMPREPAINT:
      answer = CDRF_NOTIFYSUBITEMDRAW;
      break;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
      const int row = static_cast<int>(draw.nmcd.dwItemSpec);
      const bool current = !c.grid->rowSelect && row == SelectedRow(c.desc->id) &&
                           draw.iSubItem == c.grid->column && draw.iSubItem != 0;
      draw.clrTextBk = current ? kCurrentCell : GetSysColor(COLOR_WINDOW);
      draw.clrText = GetSysColor(COLOR_WINDOWTEXT);
      answer = CDRF_NEWFONT;
      break;
    }
    default:
      break;
  }
  SetWindowLongPtrW(dlg_, DWLP_MSGRESULT, answer);
  return TRUE;
}

CellEditing Window::ColumnEditing(const Control& c, int column) const {
  if (column < 0 || column >= static_cast<int>(c.desc->columns.size())) return {};
  return grid::FromColumn(c.desc->columns[static_cast<std::size_t>(column)]);
}

CellEditing Window::EditingOf(const Control& c, int row, int column) const {
  if (auto answer = events_.CellEditor(c.desc->id, row, column)) return *answer;
  return ColumnEditing(c, column);
}

}  // namespace feliks::settingsui::win32::rendered
