// The settings registry of a driver object: an ordered list of named, typed values that the
// host reads with "GetSettings" and writes back with "SetSettings". The driver stores nothing on
// disk; the host keeps the table.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/locale.h"
#include "core/variant.h"

namespace feliks::framework {

enum TDataType { dtNumber = 0, dtString = 1, dtDateTime = 2, dtBoolean = 3 };

// The type's name in the exchange table: "Number", "String", "Date", "Boolean".
std::string_view DataTypeName(TDataType type);

struct TSettingStruct {
  std::string ID;  // unique, compared case-insensitively
  Variant Value;   // any kind; not forced to ValueType
  TDataType ValueType = dtString;
  Variant Default;
  bool ReadOnly = false;  // reported to the host; no write is refused because of it
  std::string Name;       // caption shown to the user
  std::string Description;
};
using PSettingStruct = TSettingStruct*;

// One entry of a settings snapshot.
struct TShortSettingStruct {
  std::string ID;
  Variant Value;
};

// The longest ID, caption or method name the host exchanges (a short string), in characters.
inline constexpr std::size_t kShortStringMax = 255;

// The list itself, in declaration order. Records are never removed.
class TSettingList {
 public:
  // Declares a setting. Redeclaring an existing ID (case-insensitive) keeps its position,
  // ValueType and Name, and replaces Value and Default by `defaultValue`, ReadOnly and
  // Description.
  void AddSetting(std::string_view id, TDataType type, const Variant& defaultValue, bool readOnly,
                  std::string_view name, std::string_view description);

  // First record whose ID matches case-insensitively, or nullptr.
  TSettingStruct* Find(std::string_view id);
  const TSettingStruct* Find(std::string_view id) const;
  // Record at `index` (0-based), or nullptr outside 0 .. Count()-1.
  TSettingStruct* At(int index);
  const TSettingStruct* At(int index) const;
  int Count() const { return static_cast<int>(FList.size()); }
  const std::vector<TSettingStruct>& Records() const { return FList; }

  // Default when `useDefault`, else Value; Empty for an unknown ID.
  Variant GetValue(std::string_view id, bool useDefault = false) const;
  // Stores `value` as given; an unknown ID is ignored.
  void SetValue(std::string_view id, const Variant& value);
  bool GetReadOnly(std::string_view id) const;
  void SetAllDefault();

  // Snapshot of every setting's ID and value, or of the listed IDs (Empty for unknown ones).
  std::vector<TShortSettingStruct> Snapshot() const;
  std::vector<TShortSettingStruct> Snapshot(std::span<const std::string> ids) const;
  // Puts back the snapshot's values of the settings it names.
  void Restore(const std::vector<TShortSettingStruct>& snapshot);

 private:
  std::vector<TSettingStruct> FList;
};

// A value typed by the user or read from a text description:
//  dtNumber   the text as a double (locale decimal separator), 0 when it is not a number;
//  dtString   the text;
//  dtDateTime the text as a date-time by the locale's formats, else the text itself;
//  dtBoolean  true only for "True" in any letter case.
Variant SettingValueFromText(TDataType type, std::string_view text,
                             const Locale& locale = SystemLocale());

// The "GetSettings" table: a 1-D array (lower bound 0) whose single element is the 2-D array
// [column 0..6, row 0..count-1] with ID, Value, type name, Default, ReadOnly, Name, Description.
Variant BuildSettingsTable(const TSettingList& settings);

// Secrets are never written to the debug log in clear: a setting is secret when its ID
// contains "Password" in any letter case ("OperatorPassword", "ConnectPassword", ...).
bool IsSecretSetting(std::string_view id);
// What the log shows in place of a secret value.
inline constexpr std::string_view kMaskedValue = "******";
// A copy of `value` in which every settings table row (any 2-D array found in it, nested arrays
// included, whose column 0 names a secret setting) has its Value and Default columns masked.
Variant MaskSettingsTables(const Variant& value);

}  // namespace feliks::framework
