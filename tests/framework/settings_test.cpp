// The settings registry, its snapshot and the "GetSettings" / "SetSettings" exchange.
#include "framework/settings.h"

#include "test_driver.h"

namespace feliks::framework::testing {
namespace {

// Redeclaring an ID that differs only in case updates the existing entry in place, so Count stays
// 2. The value and default both take the new value 3, and ReadOnly and the description follow the
// second call. The ID spelling, the dtNumber type and the caption stay from the first declaration.
TEST(SettingList, RedeclaringKeepsPositionTypeAndCaption) {
  TSettingList list;
  list.AddSetting("PortNumber", dtNumber, Variant(1), false, "Номер порта", "first");
  list.AddSetting("Baud", dtNumber, Variant(9600), false, "Скорость", "");
  list.AddSetting("portnumber", dtString, Variant(3), true, "Другое", "second");
  ASSERT_EQ(list.Count(), 2);
  const TSettingStruct& port = *list.At(0);
  EXPECT_EQ(port.ID, "PortNumber");
  EXPECT_EQ(port.Value, Variant(3));
  EXPECT_EQ(port.Default, Variant(3));
  EXPECT_EQ(port.ValueType, dtNumber);
  EXPECT_EQ(port.Name, "Номер порта");
  EXPECT_TRUE(port.ReadOnly);
  EXPECT_EQ(port.Description, "second");
  // At answers nullptr for any index outside 0..Count-1, negative ones included, rather than
  // throwing.
  EXPECT_EQ(list.At(2), nullptr);
  EXPECT_EQ(list.At(-1), nullptr);
}

TEST_F(DriverTest, SettingReadsByIdInAnyCase) {
  // Lookup ignores case, and the text "45" stored in a number setting converts on read. Passing
  // true to GetSettingValue reads the declared default, 120, instead of the stored value.
  driver->SetSettingValue("defaulttimeout", Variant("45"));
  EXPECT_EQ(driver->GetSettingValueInt("DEFAULTTIMEOUT"), 45);
  EXPECT_EQ(driver->GetSettingValue("DefaultTimeOut", true), Variant(120));
  // An unknown ID gives neutral answers: 0, empty text, false, not read-only and an Empty variant.
  // Writing to it adds no entry.
  EXPECT_EQ(driver->GetSettingValueInt("NoSuchSetting"), 0);
  EXPECT_EQ(driver->GetSettingValueStr("NoSuchSetting"), "");
  EXPECT_FALSE(driver->GetSettingValueBool("NoSuchSetting"));
  EXPECT_FALSE(driver->GetSettingReadOnly("NoSuchSetting"));
  driver->SetSettingValue("NoSuchSetting", Variant(1));  // ignored
  EXPECT_TRUE(driver->GetSettingValue("NoSuchSetting").IsEmpty());

  // "abc" is stored unconverted, so the failure shows only when the value is read as an integer.
  // SetAllSettingsDefault then brings DefaultTimeOut back to 120.
  driver->SetSettingValue("DefaultTimeOut", Variant("abc"));
  EXPECT_THROW(driver->GetSettingValueInt("DefaultTimeOut"), VariantError);
  driver->SetAllSettingsDefault();
  EXPECT_EQ(driver->DefaultTimeOut(), 120);
}

// Only "true" in any letter case makes a true Boolean, so "1" and "Yes" give false. Numbers use
// the Russian decimal comma, so "1,5" is 1.5 and unreadable text becomes 0.0. Strings keep their
// spaces. A date text that does not parse stays a string, while a day.month.year text becomes a
// Date.
TEST(SettingValueFromText, Conversions) {
  struct Case {
    TDataType type;
    const char* text;
    Variant expected;
  } cases[] = {
      {dtBoolean, "TRUE", Variant(true)},
      {dtBoolean, "true", Variant(true)},
      {dtBoolean, "1", Variant(false)},
      {dtBoolean, "Yes", Variant(false)},
      {dtNumber, "1,5", Variant(1.5)},
      {dtNumber, "abc", Variant(0.0)},
      {dtNumber, "12", Variant(12.0)},
      {dtString, " as is ", Variant(" as is ")},
      {dtDateTime, "not a date", Variant("not a date")},
  };
  for (const auto& c : cases) {
    // SCOPED_TRACE puts the case's text into any failure message from the loop.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SettingValueFromText(c.type, c.text, Locale::Russian()), c.expected);
  }
  EXPECT_EQ(SettingValueFromText(dtDateTime, "31.12.2026", Locale::Russian()).Kind(),
            VarKind::Date);
}

TEST_F(DriverTest, SnapshotOfListedIdsRestoresOnlyKnownSettings) {
  // Only IDs that exist are captured, and NoSuchSetting is dropped. Model was not listed, so the
  // restore leaves its later change to "other" alone.
  driver->StoreSettings(std::vector<std::string>{"DefaultTimeOut", "NoSuchSetting"});
  driver->SetSettingValue("DefaultTimeOut", Variant(5));
  driver->SetSettingValue("Model", Variant("other"));
  driver->RestoreSettings();
  EXPECT_EQ(driver->GetSettingValue("DefaultTimeOut"), Variant(120));
  EXPECT_EQ(driver->GetSettingValue("Model"), Variant("other"));
  EXPECT_TRUE(driver->GetSettingValue("NoSuchSetting").IsEmpty());

  // The buffer is empty after a restore: a second restore changes nothing.
  driver->SetSettingValue("DefaultTimeOut", Variant(9));
  driver->RestoreSettings();
  EXPECT_EQ(driver->GetSettingValue("DefaultTimeOut"), Variant(9));

  // Without a list every setting is captured, so both values return to what they held at this
  // moment: "other" and 9.
  driver->StoreSettings();
  driver->SetSettingValue("Model", Variant("x"));
  driver->SetSettingValue("DefaultTimeOut", Variant(1));
  driver->RestoreSettings();
  EXPECT_EQ(driver->GetSettingValue("Model"), Variant("other"));
  EXPECT_EQ(driver->GetSettingValue("DefaultTimeOut"), Variant(9));
}

// InData is ignored. OutData holds a one-element list whose element is a 2D table. Its bounds are
// given as {lower, count}: 7 columns, and one row per setting in declaration order, with the base
// device's settings before the test driver's.
TEST_F(DriverTest, GetSettingsReturnsTheWholeTable) {
  // A Null value comes back as Null in column 1, so the table reports the stored value without
  // converting it to the declared Boolean type.
  driver->SetSettingValue("DebugLogEnabled", Variant::Null());
  InvokeResult call = CallPublic("GetSettings", Variant("ignored"));
  ASSERT_EQ(call.result, Variant(true));
  const VariantArray& outer = call.params[1].AsArray();
  ASSERT_EQ(outer.Size(), 1u);
  const VariantArray& table = outer.At(0).AsArray();
  ASSERT_EQ(table.Dims(), 2u);
  EXPECT_EQ(table.Bound(0), (ArrayBound{0, 7}));
  EXPECT_EQ(table.Bound(1), (ArrayBound{0, driver->SettingsCount()}));
  const char* ids[] = {"DefaultTimeOut",   "EventLogEnabled", "DebugLogEnabled",
                       "OperatorPassword", "ConnectPassword", "Model"};
  for (int row = 0; row < 6; ++row) EXPECT_EQ(table.At(0, row), Variant(ids[row]));
  const ParamArray debugRow = {table.At(0, 2), table.At(1, 2), table.At(2, 2), table.At(3, 2),
                               table.At(4, 2), table.At(5, 2), table.At(6, 2)};
  EXPECT_EQ(debugRow, (ParamArray{Variant("DebugLogEnabled"), Variant::Null(), Variant("Boolean"),
                                  Variant(false), Variant(false), Variant("Отладочный лог"),
                                  Variant("Если равно True, ведется отладочный лог")}));
  // Column 2 names the type as text, for example "Number" for DefaultTimeOut and "String" for
  // OperatorPassword.
  EXPECT_EQ(table.At(2, 0), Variant("Number"));
  EXPECT_EQ(table.At(2, 3), Variant("String"));
}

// A "SetSettings" table: rows of {ID, Value} padded to the 7 exchange columns.
Variant SettingsInData(std::vector<std::pair<Variant, Variant>> rows) {
  // Make2D takes the column count first, matching At(column, row). Column 2 is filled with junk to
  // show that SetSettings reads only the ID and the value.
  VariantArray table = VariantArray::Make2D(7, static_cast<std::int32_t>(rows.size()));
  for (std::int32_t row = 0; row < static_cast<std::int32_t>(rows.size()); ++row) {
    table.At(0, row) = rows[static_cast<std::size_t>(row)].first;
    table.At(1, row) = rows[static_cast<std::size_t>(row)].second;
    table.At(2, row) = Variant("ignored");
  }
  // The table is wrapped in a one-element list, the same shape GetSettings returns.
  return List({Variant(std::move(table))});
}

// The unknown row is skipped without failing the call, and "MODEL" matches case-insensitively.
// Values are stored as given, so an int16 sits in a String setting and the text "True" in a
// Boolean one. OutData is emptied, and SettingsChanged fires once for the whole table.
TEST_F(DriverTest, SetSettingsStoresKnownRowsAndSkipsUnknownOnes) {
  InvokeResult call =
      CallPublic("SetSettings", SettingsInData({{Variant("NoSuchSetting"), Variant(1)},
                                                {Variant("MODEL"), Variant(std::int16_t{80})},
                                                {Variant("DebugLogEnabled"), Variant("True")}}));
  EXPECT_EQ(call.result, Variant(true));
  EXPECT_TRUE(call.params[1].IsEmpty());
  EXPECT_EQ(driver->GetSettingValue("Model"), Variant(std::int16_t{80}));  // stored as given
  EXPECT_EQ(driver->GetSettingValue("DebugLogEnabled"), Variant("True"));
  EXPECT_TRUE(driver->GetSettingValue("NoSuchSetting").IsEmpty());
  EXPECT_EQ(journal->Count("SettingsChanged"), 1);
}

// A plain value answers kBadParameters with its Russian text. A list whose first element is not a
// table, or an empty list, answers kUnknownError instead. No refusal triggers SettingsChanged.
TEST_F(DriverTest, SetSettingsRefusesWhatIsNotATable) {
  InvokeResult plain = CallPublic("SetSettings", Variant("text"));
  EXPECT_EQ(plain.result, Variant(false));
  EXPECT_EQ(plain.params[1],
            List({Variant(rc::kBadParameters), Variant("Ошибка входных параметров команды")}));

  for (const Variant& bad :
       {List({Variant("not an array")}), List({List({Variant("a")})}), List({})}) {
    InvokeResult call = CallPublic("SetSettings", bad);
    EXPECT_EQ(call.result, Variant(false));
    EXPECT_EQ(call.params[1].AsArray().At(0), Variant(rc::kUnknownError));
  }
  EXPECT_EQ(journal->Count("SettingsChanged"), 0);
}

// Each of these IDs counts as secret whatever its letter case. Masking replaces columns 1 and 3 of
// secret rows with kMaskedValue and keeps the caption and the other rows. It returns a changed
// copy, so a freshly built table still shows "30".
TEST(SecretSettings, PasswordsAreMaskedInSettingsTables) {
  for (const char* id : {"OperatorPassword", "ConnectPassword", "adminpassword", "PASSWORD"}) {
    EXPECT_TRUE(IsSecretSetting(id)) << id;
  }
  EXPECT_FALSE(IsSecretSetting("PortNumber"));

  TSettingList list;
  list.AddSetting("OperatorPassword", dtString, Variant("30"), false, "Пароль", "");
  list.AddSetting("Baud", dtNumber, Variant(9600), false, "Скорость", "");
  const Variant masked = MaskSettingsTables(BuildSettingsTable(list));
  const VariantArray& table = masked.AsArray().At(0).AsArray();
  EXPECT_EQ(table.At(1, 0), Variant(kMaskedValue));
  EXPECT_EQ(table.At(3, 0), Variant(kMaskedValue));
  EXPECT_EQ(table.At(5, 0), Variant("Пароль"));
  EXPECT_EQ(table.At(1, 1), Variant(9600));
  // The original is untouched.
  EXPECT_EQ(BuildSettingsTable(list).AsArray().At(0).AsArray().At(1, 0), Variant("30"));
}

}  // namespace
}  // namespace feliks::framework::testing
