// Checks of a window's description that need no screen: every presenter's description passes
// them in the Linux tests, and the Wine GUI test compares the real window with it.
#pragma once

#include <string>
#include <vector>

#include "settingsui/window_desc.h"

namespace feliks::settingsui {

// The problems found, one line each ("TfrmSettingsList: control 2101: ..."); empty: none.
// - ids are unique within the window: controls, menu items, and computed ranges do not overlap;
// - every control has a caption or is marked bare; every menu item (not a separator) has one;
// - every control has a size and lies inside the window and inside the control it names as
//   its parent, which exists and can hold controls;
// - no two controls overlap, but for a control laid on a frame, a band, tabs or a page host
//   that holds it whole (a control half over a group box's edge is a fault);
// - the focusable controls are in the Tab order, the others are not, and the order runs 0, 1,
//   2, ... without gaps or repeats.
// At another `dpi` the places are checked as the renderer scales them (layout::Scaled).
std::vector<std::string> CheckDescription(const WindowDesc& description, int dpi = kDesignDpi);

}  // namespace feliks::settingsui
