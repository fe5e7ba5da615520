/*
 * Picks the process-wide Locale once, from the first non-empty of four environment variables:
 * Russian when that value begins with "ru", English otherwise or when none is set.
 */
#include <cstdlib>
#include <string_view>

#include "core/locale.h"

namespace feliks {
namespace {

Locale ReadEnvironmentLocale() {
  for (const char* name : {"FELIKS_LOCALE", "LC_ALL", "LC_NUMERIC", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    std::string_view text(value);
    return text.starts_with("ru") ? Locale::Russian() : Locale::English();
  }
  return Locale::English();
}

}  // namespace

const Locale& SystemLocale() {
  static const Locale locale = ReadEnvironmentLocale();
  return locale;
}

}  // namespace feliks
