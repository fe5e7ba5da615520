// The driver's table operations against the emulator, in the register's programming mode.
#include "core/locale.h"
#include "core/result_codes.h"
#include "emulator_fixture.h"
#include "wire_traffic.h"

namespace feliks::fiscal::testing {
namespace {

// Concatenates piece the given number of times, giving empty text for zero or fewer; it builds
// runs of a multi-byte character such as "Ж", which std::string's count constructor cannot repeat.
std::string Repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Each test starts with the driver already in mode 4 and an empty emulator transcript, and ends by
// leaving the mode.
class DriverTables : public EmulatorDriverTest {
 protected:
  void SetUp() override {
    EmulatorDriverTest::SetUp();
    // A skipped base setup has no emulator port and no driver, so entering the mode must not be
    // tried.
    if (IsSkipped()) return;
    ASSERT_EQ(driver_->EnterMode(4), rc::kOk);
    emu_->ClearTranscript();
  }
  void TearDown() override {
    // driver_ stays null when the base setup skipped before creating it.
    if (driver_) driver_->ExitMode();
    EmulatorDriverTest::TearDown();
  }
  // The expected rate text uses the separator the driver formats with, so "10" Sep "5" matches
  // whatever locale runs the test.
  std::string Sep() const { return std::string(1, SystemLocale().decimalSeparator); }
};

TEST_F(DriverTables, EveryTableRoundTripsThroughTheRegister) {
  ASSERT_EQ(driver_->SetHeaderFooter(2, "ООО Ромашка"), rc::kOk);
  ASSERT_EQ(driver_->SetOperator(7, "Иванова", "1234"), rc::kOk);
  ASSERT_EQ(driver_->SetSection(3, "Хлеб", "10" + Sep() + "5"), rc::kOk);
  ASSERT_EQ(driver_->SetCommonValueBool(20, true), rc::kOk);
  ASSERT_EQ(driver_->SetCommonValueByte(11, 3), rc::kOk);

  emu_->WithModel([](emu::RegisterModel& m) {
    EXPECT_EQ(m.HeaderFooterLine(2), "ООО Ромашка");
    // The password "1234" is stored left-padded with zeros to eight characters.
    EXPECT_EQ(m.OperatorPassword(7), "00001234");
    EXPECT_EQ(m.DepartmentName(3), "Хлеб");
    EXPECT_EQ(*m.ReadField(8, 3, 1), (emu::Bytes{0x10, 0x50}));
    EXPECT_EQ(*m.ReadField(2, 1, 20), emu::Bytes{1});
    EXPECT_EQ(*m.ReadField(2, 1, 11), emu::Bytes{3});
  });

  std::string text, name, password, tax;
  ASSERT_EQ(driver_->GetHeaderFooter(2, text), rc::kOk);
  EXPECT_EQ(text, "ООО Ромашка");
  ASSERT_EQ(driver_->GetOperator(7, name, password), rc::kOk);
  EXPECT_EQ(name, "Иванова");
  EXPECT_EQ(password, "00001234");
  ASSERT_EQ(driver_->GetSection(3, name, tax), rc::kOk);
  EXPECT_EQ(name, "Хлеб");
  // The rate written as "10" Sep "5" reads back with two fraction digits.
  EXPECT_EQ(tax, "10" + Sep() + "50");
  bool flag = false;
  std::uint8_t byte = 0;
  ASSERT_EQ(driver_->GetCommonValueBool(20, flag), rc::kOk);
  EXPECT_TRUE(flag);
  ASSERT_EQ(driver_->GetCommonValueByte(11, byte), rc::kOk);
  EXPECT_EQ(byte, 3);
  ASSERT_EQ(driver_->GetCommonValueBool(11, flag), rc::kOk);
  EXPECT_TRUE(flag) << "any byte but 0 reads true";
}

TEST_F(DriverTables, PasswordsAndNamesAreCutBeforeTheyTravel) {
  ResetFrames();
  // Thirty "Ж" and a nine-digit password go out as the first 24 characters and the first eight
  // digits.
  ASSERT_EQ(driver_->SetOperator(1, Repeat("Ж", 30), "123456789"), rc::kOk);
  ASSERT_EQ(driver_->SetSection(16, std::string(26, 'Q'), "0"), rc::kOk);
  emu_->WithModel([](emu::RegisterModel& m) {
    EXPECT_EQ(m.OperatorPassword(1), "12345678");
    EXPECT_EQ(m.DepartmentName(16), std::string(24, 'Q'));
    EXPECT_EQ(*m.ReadField(3, 1, 2), emu::Bytes(24, 0x86));  // 'Ж' in code page 866
  });
  // Password first, then the name; the rate first, then the department's name.
  const auto words = TableWords(CommandWords(emu_->Transcript()));
  EXPECT_EQ(words, (std::vector<std::string>{"W3.1.1", "W3.1.2", "W8.16.1", "W7.16.1"}));
}

TEST_F(DriverTables, MissingRowsAndRefusalsAreTheRegistersCodes) {
  // With four header lines, row 4 is the last that exists; row 5 gets the register's refusal,
  // passed through as 3647 for both reading and writing.
  emu_->WithModel([](emu::RegisterModel& m) { m.State().headerLines = 4; });
  std::string text;
  EXPECT_EQ(driver_->GetHeaderFooter(4, text), rc::kOk);
  EXPECT_EQ(driver_->GetHeaderFooter(5, text), 3647);
  EXPECT_EQ(driver_->SetHeaderFooter(5, "x"), 3647);
  // A failed password write leaves the name alone.
  emu_->Control("fault error 0x50 140");
  EXPECT_EQ(driver_->SetOperator(2, "Новое имя", "1"), 3641);
  EXPECT_EQ(emu_->WithModel([](emu::RegisterModel& m) { return m.OperatorPassword(2); }),
            "00000002");
  std::string name, password;
  ASSERT_EQ(driver_->GetOperator(2, name, password), rc::kOk);
  EXPECT_EQ(name, "КАССИР 2");
}

}  // namespace
}  // namespace feliks::fiscal::testing
