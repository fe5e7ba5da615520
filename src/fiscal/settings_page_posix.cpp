#include "fiscal/settings_page.h"

namespace feliks::fiscal::settings {

// The settings windows are Windows windows; here the driver reports that it has none.
std::vector<settingsui::TPageClass> DriverPageClasses(TDriver&) {
  return {};
}

}  // namespace feliks::fiscal::settings
