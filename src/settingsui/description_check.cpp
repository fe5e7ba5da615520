/*
 * Checks a window description for faults that need no screen and returns each fault as one line
 * that starts with the window's name. The description is first scaled to `dpi` through
 * layout::Scaled, and the drop-down height limit is scaled the same way, so every place is
 * compared in the same pixels. The checks run as separate passes over the scaled copy: identifiers
 * and ranges, captions and grid columns, places against the window, the parent and each other, and
 * finally the Tab order. An empty result means no check found a fault.
 */
#include "settingsui/description_check.h"

#include <algorithm>
#include <map>
#include <string_view>

#include "settingsui/layout.h"

namespace feliks::settingsui {

namespace {

// Kinds that take keyboard focus; a read-only control of these kinds need not be in the Tab order,
// but it may still be there.
bool Focusable(ControlKind kind) {
  switch (kind) {
    case ControlKind::kButton:
    case ControlKind::kDefaultButton:
    case ControlKind::kCheckBox:
    case ControlKind::kRadioButton:
    case ControlKind::kEdit:
    case ControlKind::kDropDownList:
    case ControlKind::kDatePicker:
    case ControlKind::kGrid:
    case ControlKind::kTabs:
    case ControlKind::kPortSelector:
      return true;
    default:
      return false;
  }
}

// Container kinds: only these may be named as a parent, and a control lying wholly inside one may
// overlap it.
bool HoldsControls(ControlKind kind) {
  return kind == ControlKind::kGroupBox || kind == ControlKind::kTabs ||
         kind == ControlKind::kPageHost || kind == ControlKind::kBand;
}

// Overlap is half-open, so rectangles that only touch do not overlap: a at left 0, width 10 and b
// at left 10.
bool Overlap(const Rect& a, const Rect& b) {
  return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
         b.top < a.top + a.height;
}

// Shared edges count as inside, so a rectangle equal to `outer` is inside it.
bool Inside(const Rect& inner, const Rect& outer) {
  return inner.left >= outer.left && inner.top >= outer.top &&
         inner.left + inner.width <= outer.left + outer.width &&
         inner.top + inner.height <= outer.top + outer.height;
}

// A control without an id is named by its position and caption, so unnumbered controls can still
// be told apart in the report.
std::string Name(const ControlDesc& control, std::size_t index) {
  if (control.id != kNoId) return "control " + std::to_string(control.id);
  std::string name = "control #" + std::to_string(index);
  if (!control.caption.empty()) name += " \"" + control.caption + "\"";
  return name;
}

}  // namespace

// Works on a scaled copy; `description` itself is left unchanged.
std::vector<std::string> CheckDescription(const WindowDesc& description, int dpi) {
  const WindowDesc d = layout::Scaled(description, dpi);
  std::vector<std::string> problems;
  auto problem = [&](const std::string& text) { problems.push_back(d.name + ": " + text); };

  // Identifiers.
  std::map<int, int> uses;
  // Every id slot counts, so a control's editId that equals another control's id is also reported
  // as a repeat.
  for (const ControlDesc& control : d.controls)
    for (int id : {control.id, control.editId, control.dropDownId})
      if (id != kNoId) ++uses[id];
  for (const WindowDesc::Menu& menu : d.menus)
    for (const MenuItemDesc& item : menu.items)
      if (item.id != kNoId) ++uses[item.id];
  for (const auto& [id, count] : uses)
    if (count > 1)
      problem("id " + std::to_string(id) + " is used " + std::to_string(count) + " times");
  // Each pair is tested once with inclusive bounds, so 1300–1399 and 1399–1400 overlap; single ids
  // are not tested against ranges.
  for (std::size_t i = 0; i < d.ranges.size(); ++i) {
    const IdRange& a = d.ranges[i];
    if (a.last < a.first) problem("range " + a.what + " is empty");
    for (std::size_t j = i + 1; j < d.ranges.size(); ++j) {
      const IdRange& b = d.ranges[j];
      if (a.first <= b.last && b.first <= a.last)
        problem("ranges " + a.what + " and " + b.what + " overlap");
    }
  }
  // Captions.
  for (std::size_t i = 0; i < d.controls.size(); ++i) {
    const ControlDesc& control = d.controls[i];
    if (control.caption.empty() && !control.bare) problem(Name(control, i) + " has no caption");
    if (control.kind == ControlKind::kGrid && control.columns.empty())
      problem(Name(control, i) + " is a grid without columns");
  }
  for (const WindowDesc::Menu& menu : d.menus)
    for (const MenuItemDesc& item : menu.items)
      if (item.id != kNoId && item.caption.empty())
        problem("menu item " + std::to_string(item.id) + " has no caption");

  // Places.
  const Rect window{0, 0, d.clientSize.width, d.clientSize.height};
  for (std::size_t i = 0; i < d.controls.size(); ++i) {
    const ControlDesc& control = d.controls[i];
    if (control.place.width <= 0 || control.place.height <= 0)
      problem(Name(control, i) + " has no size");
    if (!Inside(control.place, window)) problem(Name(control, i) + " is outside the window");
    if ((control.kind == ControlKind::kDropDownList ||
         control.kind == ControlKind::kPortSelector) &&
        control.place.height > layout::Scaled(kClosedListHeightMax, dpi))
      problem(Name(control, i) + " is taller than a closed drop-down list");
    // A control without a parent is checked only against the window.
    if (control.parent == kNoId) continue;
    const ControlDesc* parent = d.Find(control.parent);
    if (parent == nullptr) {
      problem(Name(control, i) + " names a missing parent " + std::to_string(control.parent));
    } else if (!HoldsControls(parent->kind)) {
      problem(Name(control, i) + " names a parent that holds no controls");
    } else if (!Inside(control.place, parent->place)) {
      problem(Name(control, i) + " is outside its parent");
    }
  }

  // Every pair is tested; a pair is excused only when a container holds the other control whole,
  // so a control lying half over a frame's edge is reported.
  for (std::size_t i = 0; i < d.controls.size(); ++i) {
    for (std::size_t j = i + 1; j < d.controls.size(); ++j) {
      const ControlDesc& a = d.controls[i];
      const ControlDesc& b = d.controls[j];
      if (!Overlap(a.place, b.place)) continue;
      if ((HoldsControls(a.kind) && Inside(b.place, a.place)) ||
          (HoldsControls(b.kind) && Inside(a.place, b.place)))
        continue;
      problem(Name(a, i) + " and " + Name(b, j) + " overlap");
    }
  }

  // Tab order.
  std::vector<int> order;
  for (std::size_t i = 0; i < d.controls.size(); ++i) {
    const ControlDesc& control = d.controls[i];
    const bool focusable = Focusable(control.kind) && !control.readOnly;
    if (control.tabOrder >= 0) order.push_back(control.tabOrder);
    if (focusable && control.tabOrder < 0) problem(Name(control, i) + " is not in the Tab order");
    if (!Focusable(control.kind) && control.tabOrder >= 0)
      problem(Name(control, i) + " takes no focus but is in the Tab order");
  }
  // After sorting, the values must read 0, 1, 2, …: both {0, 1, 3} and {0, 1, 1} fail at 2. Only
  // the first such place is reported.
  std::sort(order.begin(), order.end());
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (order[i] != static_cast<int>(i)) {
      problem("the Tab order has a gap or a repeat at " + std::to_string(i));
      break;
    }
  }
  return problems;
}

}  // namespace feliks::settingsui
