/*
 * Gives each object a random braced identifier at Initialize, fills the method list through the
 * two Register calls, and reads settings through typed getters. Every getter goes through
 * ReadSetting, which converts with the object's locale and, on a failed conversion, records a
 * detail naming the setting before rethrowing. SetDebugLogEnabled runs the BeginDebugLog hook when
 * the log is switched on, and each log line carries the instance identifier.
 */
#include "framework/base_object.h"

#include <cstdio>
#include <random>

#include "core/result_codes.h"
#include "core/text.h"
#include "framework/result_detail.h"

namespace feliks::framework {

// Seeds a 64-bit Mersenne Twister from two random_device draws, the first shifted into the upper
// half, then takes two 64-bit values for the 128 bits.
std::string NewInstanceID() {
  std::random_device entropy;
  std::mt19937_64 generator((static_cast<std::uint64_t>(entropy()) << 32) ^ entropy());
  std::uint64_t high = generator();
  std::uint64_t low = generator();
  // Version 4 (random) identifier, variant bits 10.
  high = (high & 0xFFFFFFFFFFFF0FFFull) | 0x0000000000004000ull;
  low = (low & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;
  // Braces, four hyphens and 32 hex digits make 38 characters, which fit in 40 with the
  // terminator.
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "{%08X-%04X-%04X-%04X-%04X%08X}",
                static_cast<unsigned>(high >> 32), static_cast<unsigned>((high >> 16) & 0xFFFF),
                static_cast<unsigned>(high & 0xFFFF), static_cast<unsigned>(low >> 48),
                static_cast<unsigned>((low >> 32) & 0xFFFF), static_cast<unsigned>(low));
  return buffer;
}

void TBaseObject::Initialize() {
  FInstanceID = NewInstanceID();
}

std::string TBaseObject::GetDriverResultDescription(int resultCode) const {
  return GetResultCodeDescription(resultCode);
}

std::string TBaseObject::DescribeFailure(int) const {
  return {};
}

// Names longer than kShortStringMax are cut to that length before they are stored, so lookup sees
// only the cut name.
void TBaseObject::RegisterPrivateMethod(std::string_view name, TPrivateMethod handler) {
  FMethodList.push_back(
      TMethodStruct{text::Left(name, kShortStringMax), false, std::move(handler), {}, nullptr});
}

void TBaseObject::RegisterPublicMethod(std::string_view name, TPublicMethod handler,
                                       const MethodDoc* doc) {
  FMethodList.push_back(
      TMethodStruct{text::Left(name, kShortStringMax), true, {}, std::move(handler), doc});
}

void TBaseObject::AddSetting(std::string_view id, TDataType type, const Variant& defaultValue,
                             bool readOnly, std::string_view name, std::string_view description) {
  FSettingList.AddSetting(id, type, defaultValue, readOnly, name, description);
}

Variant TBaseObject::GetSettingValue(std::string_view id, bool useDefault) const {
  return FSettingList.GetValue(id, useDefault);
}

// Reads the current value, not the default. Only VariantError is caught; the detail names the
// setting and the value's kind, never the value, and the same exception is rethrown.
template <class Convert>
auto TBaseObject::ReadSetting(std::string_view id, std::string_view needed, Convert convert) const {
  const Variant value = GetSettingValue(id);
  try {
    return convert(value);
  } catch (const VariantError&) {
    SetResultDetail("Setting \"" + std::string(id) +
                    "\": " + DetailNeededKind(needed, value.Kind()));
    throw;
  }
}

bool TBaseObject::GetSettingValueBool(std::string_view id) const {
  return ReadSetting(id, "a Boolean", [&](const Variant& v) { return v.ToBool(FLocale); });
}

// For example, a DefaultTimeOut holding text that is not an integer throws here after leaving a
// detail that begins with Setting "DefaultTimeOut":.
int TBaseObject::GetSettingValueInt(std::string_view id) const {
  return ReadSetting(id, "an integer", [&](const Variant& v) { return v.ToInt(FLocale); });
}

Currency TBaseObject::GetSettingValueCurr(std::string_view id) const {
  return ReadSetting(id, "a number", [&](const Variant& v) { return v.ToCurrency(FLocale); });
}

double TBaseObject::GetSettingValueDbl(std::string_view id) const {
  return ReadSetting(id, "a number", [&](const Variant& v) { return v.ToDouble(FLocale); });
}

std::string TBaseObject::GetSettingValueStr(std::string_view id) const {
  return ReadSetting(id, "a string", [&](const Variant& v) { return v.ToString(FLocale); });
}

OleDate TBaseObject::GetSettingValueDate(std::string_view id) const {
  return ReadSetting(id, "a date", [&](const Variant& v) { return v.ToDate(FLocale); });
}

bool TBaseObject::GetSettingReadOnly(std::string_view id) const {
  return FSettingList.GetReadOnly(id);
}

void TBaseObject::SetSettingValue(std::string_view id, const Variant& value) {
  FSettingList.SetValue(id, value);
}

void TBaseObject::SetAllSettingsDefault() {
  FSettingList.SetAllDefault();
}

// Only a change from off to on runs BeginDebugLog, and switching off writes nothing. The flag is
// set before the hook because WriteDebugLine drops every line while the flag is false.
void TBaseObject::SetDebugLogEnabled(bool enabled) {
  if (enabled == FDebugLogEnabled) return;
  FDebugLogEnabled = enabled;
  if (!enabled) return;
  try {
    BeginDebugLog();
  } catch (...) {
    // A log that cannot be opened stays off; otherwise every later call, "Disable" included,
    // would fail on its first log line and the device could not be released.
    FDebugLogEnabled = false;
    throw;
  }
}

void TBaseObject::WriteDebugLine(std::string_view name, std::string_view text, bool noText) {
  if (!FDebugLogEnabled) return;
  FDebugLog.WriteLine(FInstanceID, name, text, noText);
}

// Conversions and the log's formatting both take the new locale, so values that are read and
// values that are logged agree.
void TBaseObject::SetLocale(const Locale& locale) {
  FLocale = locale;
  FDebugLog.SetLocale(locale);
}

bool TBaseObject::CarriesSettingsTable(std::string_view methodName) const {
  return text::EqualsNoCase(methodName, "GetSettings") ||
         text::EqualsNoCase(methodName, "SetSettings");
}

}  // namespace feliks::framework
