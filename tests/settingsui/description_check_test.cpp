// The description checker on small faulty windows; every real window's description is checked
// in windows_desc_test.cpp.
#include "settingsui/description_check.h"

#include <gtest/gtest.h>

namespace feliks::settingsui {
namespace {

WindowDesc Sound() {
  WindowDesc d;
  d.name = "Sample";
  d.caption = "Окно";
  d.clientSize = {200, 100};
  d.controls = {
      Control(ControlKind::kGroupBox, 10, "Рамка", {0, 0, 200, 60}),
      Control(ControlKind::kEdit, 11, "", {10, 20, 100, 21}, 0).Bare().Parent(10),
      Control(ControlKind::kButton, kIdOk, "ОК", {120, 70, 75, 25}, 1),
  };
  // Menu 1 holds items 20 and 21 with a kNoId separator between them. The separator's empty
  // caption passes here, while an emptied caption on item 21 is reported.
  d.menus = {{1, {{20, "Пункт"}, {kNoId, ""}, {21, "Другой"}}}};
  // The ranges 100..199 and 300..399 are disjoint. Moving the second one's start to 150 makes them
  // overlap.
  d.ranges = {{100, 199, "options"}, {300, 399, "actions"}};
  return d;
}

TEST(DescriptionCheck, ASoundWindowPasses) {
  // The clean window must report nothing at 100%, 125%, 150% and 200% scaling.
  for (int dpi : {96, 120, 144, 192})
    EXPECT_EQ(CheckDescription(Sound(), dpi), std::vector<std::string>{}) << dpi;
}

// At another DPI the places are checked as scaled, a closed list's height with them.
TEST(DescriptionCheck, AtAnotherDpiTheScaledPlacesAreChecked) {
  WindowDesc d = Sound();
  d.controls[1].kind = ControlKind::kDropDownList;
  // The edit becomes a drop-down list at the tallest closed height allowed, so it still passes at
  // 144 DPI.
  d.controls[1].place.height = kClosedListHeightMax;
  EXPECT_EQ(CheckDescription(d, 144), std::vector<std::string>{});
  // The button now reaches 130+75 = 205, past the 200-wide client area, and this holds after
  // scaling too. The OK button is reported by its id as control 1.
  d.controls[2].place.left = 130;
  EXPECT_EQ(CheckDescription(d, 144),
            std::vector<std::string>{"Sample: control 1 is outside the window"});
}

TEST(DescriptionCheck, FindsEachKindOfFault) {
  struct Case {
    const char* what;
    void (*spoil)(WindowDesc&);
    const char* expected;
  };
  // Each case changes one field of Sound. The tab cases give orders 0,2 (a gap) and 0,0 (a
  // repeat), and both are reported at position 1.
  const Case cases[] = {
      {"a repeated id", [](WindowDesc& d) { d.controls[2].id = 11; }, "id 11 is used 2 times"},
      {"a menu item with a control's id", [](WindowDesc& d) { d.menus[0].items[0].id = 10; },
       "id 10 is used 2 times"},
      {"overlapping ranges", [](WindowDesc& d) { d.ranges[1].first = 150; },
       "ranges options and actions overlap"},
      {"no caption", [](WindowDesc& d) { d.controls[2].caption.clear(); },
       "control 1 has no caption"},
      {"a menu item without caption", [](WindowDesc& d) { d.menus[0].items[2].caption.clear(); },
       "menu item 21 has no caption"},
      {"outside the window", [](WindowDesc& d) { d.controls[2].place.left = 130; },
       "control 1 is outside the window"},
      {"outside its parent", [](WindowDesc& d) { d.controls[1].place.top = 50; },
       "control 11 is outside its parent"},
      {"a missing parent", [](WindowDesc& d) { d.controls[1].parent = 99; },
       "control 11 names a missing parent 99"},
      {"a parent that is a button", [](WindowDesc& d) { d.controls[1].parent = kIdOk; },
       "control 11 names a parent that holds no controls"},
      {"a drop-down list described dropped",
       [](WindowDesc& d) {
         d.controls[1].kind = ControlKind::kDropDownList;
         // A height of 30 is more than a closed drop-down list may take.
         d.controls[1].place.height = 30;
       },
       "control 11 is taller than a closed drop-down list"},
      {"no size", [](WindowDesc& d) { d.controls[1].place.height = 0; }, "control 11 has no size"},
      {"left out of the Tab order", [](WindowDesc& d) { d.controls[1].tabOrder = -1; },
       "control 11 is not in the Tab order"},
      {"a gap in the Tab order", [](WindowDesc& d) { d.controls[2].tabOrder = 2; },
       "the Tab order has a gap or a repeat at 1"},
      {"a repeat in the Tab order", [](WindowDesc& d) { d.controls[2].tabOrder = 0; },
       "the Tab order has a gap or a repeat at 1"},
      {"a label as a tab stop", [](WindowDesc& d) { d.controls[0].tabOrder = 2; },
       "control 10 takes no focus but is in the Tab order"},
      {"a button over the edit",
       [](WindowDesc& d) {
         // At 100..175 by 30..55 the button covers the edit's right end, x 100..110 by y 30..41,
         // and lies wholly within the frame.
         d.controls[2].place = {100, 30, 75, 25};
       },
       "control 11 and control 1 overlap"},
      // As a button past the last row of its frame, e.g. an odd one of buttons two to a row.
      {"a button half over the frame's edge", [](WindowDesc& d) { d.controls[2].place.top = 50; },
       "control 10 and control 1 overlap"},
  };
  // A fresh Sound for each case keeps the faults from adding up. Only the first problem is
  // compared, and it is prefixed with the window's name.
  for (const Case& c : cases) {
    WindowDesc d = Sound();
    c.spoil(d);
    const std::vector<std::string> problems = CheckDescription(d);
    ASSERT_FALSE(problems.empty()) << c.what;
    EXPECT_EQ(problems[0], std::string("Sample: ") + c.expected) << c.what;
  }
}

}  // namespace
}  // namespace feliks::settingsui
