// The register's settings windows on scripted views, against the emulator: what each window
// shows, what it sends (read from the emulator's transcript) and what the register keeps.
#include <algorithm>

#include "../settingsui/fake_window.h"
#include "core/locale.h"
#include "core/result_codes.h"
#include "emulator/civil_time.h"
#include "emulator_fixture.h"
#include "fiscal/settings_headless.h"
#include "fiscal/settings_ids.h"
#include "fiscal/settings_page.h"
#include "settingsui/grid_rules.h"
#include "wire_traffic.h"

namespace feliks::fiscal::testing {
namespace {

using namespace settings;

// Drives the register's settings windows through headless views against the emulator and checks
// three things each time: what the view ends up showing, which command words reach the emulator's
// transcript, and what the emulator's register model stores. A test builds a headless view over a
// MemoryScreen that records log lines and errors, wraps it in a window class together with the
// driver, calls Shown and TimerTick or Read, edits the view, and ends with CloseQuery or Save. The
// table fixtures enter the programming mode first, while the page fixture starts disabled with
// saved settings that differ from the page's own. Rows, Join and Has build and search the expected
// word lists.
std::vector<std::string> Rows(const char* prefix, int first, int last) {
  std::vector<std::string> out;
  // The range is inclusive and the row number sits between the prefix and ".1", so Rows("R6.", 1,
  // 3) gives "R6.1.1", "R6.2.1" and "R6.3.1"; a first above last gives an empty list.
  for (int r = first; r <= last; ++r) out.push_back(prefix + std::to_string(r) + ".1");
  return out;
}

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  // The parts are appended in the order given and duplicates are kept, so the result has to match
  // the transcript's order exactly.
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

bool Has(const std::vector<std::string>& log, std::string_view line) {
  // Matches a whole log line only, so "progress 68" does not match "progress 680".
  return std::find(log.begin(), log.end(), line) != log.end();
}

// The table windows with the register already in its programming mode, as the page leaves it.
class TableWindows : public EmulatorDriverTest {
 protected:
  using EmulatorDriverTest::EmulatorDriverTest;
  void SetUp() override {
    EmulatorDriverTest::SetUp();
    // A skipped emulator leaves no driver to put in a mode, so the rest of the setup must not run.
    if (IsSkipped()) return;
    // ASSERT_EQ here ends SetUp, so a register that refuses the mode fails the test before any
    // window is built.
    ASSERT_EQ(driver_->EnterMode(kProgrammingMode), rc::kOk);
    // Clearing after the mode entry keeps its words out of the first Traffic() result.
    emu_->ClearTranscript();
  }
  void TearDown() override {
    // driver_ is checked because a skipped setup leaves it empty; leaving the mode lets the base
    // teardown find the register idle.
    if (driver_) driver_->ExitMode();
    EmulatorDriverTest::TearDown();
  }
  // Table reads and writes since the last call.
  std::vector<std::string> Traffic() {
    // Clearing after every read makes successive calls return disjoint slices; a call whose result
    // is thrown away just moves the starting point.
    auto words = TableWords(CommandWords(emu_->Transcript()));
    emu_->ClearTranscript();
    return words;
  }
  // Expected numbers are built with the process's own separator, so "0" + Sep() + "00" reads
  // "0,00" under a comma locale and "0.00" under a dot locale.
  std::string Sep() const { return std::string(1, SystemLocale().decimalSeparator); }

  // Shared by every view a test builds, so its log and errors gather the whole test's events in
  // order.
  MemoryScreen events;
};

class TableWindows80K : public TableWindows {
 protected:
  // The same fixture on the 80K model, where the cutter options are enabled.
  TableWindows80K() : TableWindows(emu::ModelKind::kFeliks80K) {}
};

// The register is given four header lines, so the read of a fifth header row must end the header
// without an error and without taking a progress step.
TEST_F(TableWindows, HeaderRowMissingOnTheRegisterEndsTheHeaderQuietly) {
  emu_->WithModel([](emu::RegisterModel& m) {
    m.State().headerLines = 4;
    m.WriteField(6, 3, 1, emu::Bytes{'A', 'B', ' ', ' ', ' '});
    m.WriteField(2, 1, 26, emu::Bytes{1});
  });
  HeadlessHeaderFooter view(events);
  TfmHeaderFooter window(*driver_, view);
  for (int line = 1; line <= 10; ++line) view.SetLine(ReceiptPart::kHeader, line, "old");

  // Shown only arms a 1 ms timer; the reading happens in TimerTick, which stops the timer so the
  // reading runs once.
  window.Shown();
  EXPECT_EQ(view.TimerMs(), 1);
  window.TimerTick();
  EXPECT_EQ(view.TimerMs(), 0) << "the timer fires once";
  EXPECT_TRUE(events.errors.empty());
  EXPECT_EQ(view.Line(ReceiptPart::kHeader, 1), "ДОБРО ПОЖАЛОВАТЬ!");
  // Row 3 was written as "AB" followed by three spaces, and the view shows it trimmed.
  EXPECT_EQ(view.Line(ReceiptPart::kHeader, 3), "AB") << "trailing spaces go";
  for (int line = 5; line <= 10; ++line) EXPECT_EQ(view.Line(ReceiptPart::kHeader, line), "");
  EXPECT_EQ(view.Line(ReceiptPart::kFooter, 1), "СПАСИБО ЗА ПОКУПКУ!");
  EXPECT_TRUE(view.Option(26));
  EXPECT_FALSE(view.Option(29));
  // The footer lives in rows 11 to 20 of table 6, after the header's rows 1 to 5, and the three
  // options are read in the order 29, 26, 15.
  EXPECT_EQ(Traffic(),
            Join({Rows("R6.", 1, 5), Rows("R6.", 11, 20), {"R2.1.29", "R2.1.26", "R2.1.15"}}));
  // Four header lines, ten footer lines, three options: 17 steps of 4.
  EXPECT_TRUE(Has(events.log, "progress 68"));
  // 17 steps of 4 reach 68, so an 18th step, such as one counted for the missing fifth header row,
  // would show as 72.
  EXPECT_FALSE(Has(events.log, "progress 72"));
  EXPECT_EQ(events.log.back(), "idle");

  view.SetLine(ReceiptPart::kHeader, 2, "ООО Ромашка");
  view.SetLine(ReceiptPart::kFooter, 10, "До свидания");
  view.SetOption(15, true);
  EXPECT_TRUE(window.CloseQuery(true));
  EXPECT_TRUE(events.errors.empty());
  // Every row and option is written back, not only the three that were edited.
  EXPECT_EQ(Traffic(),
            Join({Rows("W6.", 1, 5), Rows("W6.", 11, 20), {"W2.1.29", "W2.1.26", "W2.1.15"}}));
  emu_->WithModel([](emu::RegisterModel& m) {
    EXPECT_EQ(m.HeaderFooterLine(2), "ООО Ромашка");
    EXPECT_EQ(m.HeaderFooterLine(20), "До свидания");
    EXPECT_EQ(*m.ReadField(2, 1, 15), emu::Bytes{1});
  });
}

// The default model is not the 80K, so options 24 and 40 are shown disabled and are neither read
// nor written.
TEST_F(TableWindows, CutterOptionsAreDisabledAndUntouchedOffThe80K) {
  HeadlessCommonParams view(events);
  TfrmCommonParams window(*driver_, view);
  EXPECT_FALSE(view.OptionEnabled(24));
  EXPECT_FALSE(view.OptionEnabled(40));
  EXPECT_TRUE(view.OptionEnabled(20));
  ASSERT_EQ(window.Read(), rc::kOk);
  EXPECT_EQ(Traffic(), (std::vector<std::string>{"R2.1.20", "R2.1.22", "R2.1.43", "R2.1.51"}));
  EXPECT_TRUE(Has(events.log, "progress 64"));
  view.SetOption(22, true);
  // Option 40 is set on a disabled box; the writes that follow show it is still left out.
  view.SetOption(40, true);
  ASSERT_TRUE(window.CloseQuery(true));
  EXPECT_EQ(Traffic(), (std::vector<std::string>{"W2.1.20", "W2.1.22", "W2.1.43", "W2.1.51"}));
  EXPECT_EQ(emu_->WithModel([](emu::RegisterModel& m) { return *m.ReadField(2, 1, 22); }),
            emu::Bytes{1});
}

// On the 80K, option 24 is stored as shown, while option 40 is stored the other way round: byte 0
// shows checked and unchecked saves byte 1.
TEST_F(TableWindows80K, LineByLinePrintingIsStoredInverted) {
  emu_->WithModel([](emu::RegisterModel& m) {
    m.WriteField(2, 1, 24, emu::Bytes{1});
    m.WriteField(2, 1, 40, emu::Bytes{0});
  });
  HeadlessCommonParams view(events);
  TfrmCommonParams window(*driver_, view);
  ASSERT_TRUE(view.OptionEnabled(24) && view.OptionEnabled(40));
  ASSERT_EQ(window.Read(), rc::kOk);
  EXPECT_TRUE(view.Option(24));
  EXPECT_TRUE(view.Option(40)) << "byte 0 = line by line";
  // The four options of the default model plus 24 and 40.
  EXPECT_EQ(Traffic().size(), 6u);
  view.SetOption(40, false);
  ASSERT_TRUE(window.CloseQuery(true));
  EXPECT_EQ(emu_->WithModel([](emu::RegisterModel& m) { return *m.ReadField(2, 1, 40); }),
            emu::Bytes{1});
}

TEST_F(TableWindows, OperatorPasswordOfNineDigitsIsSavedAsEight) {
  HeadlessOperators view(events);
  TfrmOperators window(*driver_, view);
  ASSERT_EQ(window.Read(), rc::kOk);
  EXPECT_EQ(view.OperatorName(30), "АДМИНИСТРАТОР");
  // The password is shown zero-padded to eight digits.
  EXPECT_EQ(view.OperatorPassword(30), "00000030");
  EXPECT_EQ(Traffic().size(), 60u);
  // The grid selects whole rows while it works, follows the operator, and ends on row 1.
  EXPECT_EQ(events.log[2], "rows on");
  EXPECT_EQ(events.log[3], "row 1");
  EXPECT_TRUE(Has(events.log, "row 30"));
  EXPECT_TRUE(Has(events.log, "progress 90"));
  const auto rowsOff = std::find(events.log.begin(), events.log.end(), "rows off");
  ASSERT_NE(rowsOff, events.log.end());
  // The grid is moved back to row 1 just before row selection is turned off.
  EXPECT_EQ(*(rowsOff - 1), "row 1");

  // Nine digits are given and the register ends up with the first eight.
  view.SetOperator(5, "Петрова", "123456789");
  ASSERT_TRUE(window.CloseQuery(true));
  // No transcript line may carry the password digits as the byte groups "12 34 56 78".
  for (const std::string& line : emu_->Transcript())
    EXPECT_EQ(line.find("12 34 56 78"), std::string::npos) << "password in clear: " << line;
  EXPECT_EQ(emu_->WithModel([](emu::RegisterModel& m) { return m.OperatorPassword(5); }),
            "12345678");
}

// How a cell of a grid column is edited, as the grid's own key rules read its description.
settingsui::CellEditing ColumnEditing(const settingsui::WindowDesc& d, int grid, int column) {
  // Find(grid) is dereferenced and the column indexed without checks, so the grid id and column
  // must exist in the description.
  return settingsui::grid::FromColumn(d.Find(grid)->columns[static_cast<std::size_t>(column)]);
}

TEST(OperatorCells, KeysAndLengthsAsTyped) {
  const auto password = ColumnEditing(TfrmOperators::Description(), ids::kOperatorsGrid, 2);
  struct KeyCase {
    char32_t key;
    char32_t kept;
  };
  // Typed returns the character the cell keeps, or 0 when it is refused: only ASCII digits get
  // into the password cell, and a Cyrillic letter is refused as well.
  const KeyCase cases[] = {{U'7', U'7'}, {U'a', 0}, {U'-', 0}, {U' ', 0}, {U'з', 0}};
  for (const KeyCase& c : cases)
    EXPECT_EQ(settingsui::grid::Typed(password, "12", c.key), c.kept) << int(c.key);
  // A ninth digit is not taken, typed or pasted; the cell shows asterisks.
  EXPECT_EQ(settingsui::grid::Typed(password, "12345678", U'9'), 0u);
  // A paste is cut to eight characters, and Shown prints one asterisk per character, so "1234"
  // shows as "****".
  EXPECT_EQ(settingsui::grid::Pasted(password, "", "123456789"), "12345678");
  EXPECT_EQ(settingsui::grid::Shown(password, "1234"), "****");
  const auto name = ColumnEditing(TfrmOperators::Description(), ids::kOperatorsGrid, 1);
  // The name limit counts characters, not bytes: 25 Cyrillic letters are pasted and 24 are kept,
  // dropping the final "ч".
  EXPECT_EQ(settingsui::grid::Pasted(name, "", "Абвгдеёжзийклмнопрстуфхцч"),
            "Абвгдеёжзийклмнопрстуфхц");
  // Column 0, the operator number, cannot be edited.
  EXPECT_FALSE(ColumnEditing(TfrmOperators::Description(), ids::kOperatorsGrid, 0).editable);
}

TEST(TaxCells, SeparatorKeysBecomeTheRegionalOneOnce) {
  const auto rate = ColumnEditing(TfrmTaxesParams::Description(), ids::kTaxesGrid, 2);
  struct KeyCase {
    char32_t key;
    std::string_view cell;
    char32_t kept;
  };
  // With ',' as the regional separator, '.' or ',' typed into "18" both become ','; a second
  // separator is refused, whether the cell holds "18,5" or "18,", and so is a letter.
  const KeyCase cases[] = {
      {U'5', "18", U'5'}, {U'.', "18", U','}, {U',', "18", U','},
      {U'.', "18,5", 0},  {U',', "18,", 0},   {U'x', "18", 0},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(settingsui::grid::Typed(rate, c.cell, c.key, ','), c.kept)
        << int(c.key) << " into " << c.cell;
  }
  // With '.' as the regional separator the mapping turns round: ',' becomes '.', and "7.5" takes
  // no second one.
  EXPECT_EQ(settingsui::grid::Typed(rate, "7", U',', '.'), U'.');
  EXPECT_EQ(settingsui::grid::Typed(rate, "7.5", U'.', '.'), 0u);
  // A department's name takes any text.
  EXPECT_EQ(settingsui::grid::Typed(
                ColumnEditing(TfrmTaxesParams::Description(), ids::kTaxesGrid, 1), "", U'Ж'),
            U'Ж');
}

TEST_F(TableWindows, TaxesAndTheTaxTypeLeaveUseTaxesAloneOnForbidden) {
  HeadlessTaxes view(events);
  TfrmTaxesParams window(*driver_, view);
  ASSERT_EQ(window.Read(), rc::kOk);
  EXPECT_EQ(view.SectionName(16), "ОТДЕЛ 16");
  EXPECT_EQ(view.SectionRate(1), "0" + Sep() + "00");
  EXPECT_EQ(view.TaxType(), 0);
  // The sixteen departments' names and rates, plus the tax type.
  EXPECT_EQ(Traffic().size(), 33u);
  EXPECT_TRUE(Has(events.log, "progress 85"));

  struct Case {
    bool useTaxesBefore;
    int taxType;
    bool useTaxesAfter;
  };
  // Tax type 0 leaves UseTaxes as it was set, true or false, while type 2 turns it on from false.
  for (const Case c : {Case{true, 0, true}, Case{false, 0, false}, Case{false, 2, true}}) {
    driver_->SetSettingValue("UseTaxes", Variant(c.useTaxesBefore));
    view.SetSection(2, "Молоко", "10" + Sep() + "5");
    view.SetTaxType(c.taxType);
    ASSERT_TRUE(window.CloseQuery(true));
    EXPECT_EQ(driver_->GetSettingValueBool("UseTaxes"), c.useTaxesAfter) << c.taxType;
    // The tax type is stored as a single byte in field 11 of table 2, whatever it was before.
    EXPECT_EQ(emu_->WithModel([](emu::RegisterModel& m) { return *m.ReadField(2, 1, 11); }),
              emu::Bytes{static_cast<std::uint8_t>(c.taxType)});
  }
  emu_->WithModel([](emu::RegisterModel& m) {
    EXPECT_EQ(m.DepartmentName(2), "Молоко");
    // The rate "10,5" of department 2 is stored as the two bytes 0x10 and 0x50, the digits of
    // 10.50.
    EXPECT_EQ(*m.ReadField(8, 2, 1), (emu::Bytes{0x10, 0x50}));
  });
}

TEST_F(TableWindows, FailedSaveKeepsTheWindowOpenWithTheEditedValues) {
  HeadlessOperators view(events);
  TfrmOperators window(*driver_, view);
  ASSERT_EQ(window.Read(), rc::kOk);
  view.SetOperator(1, "Сидоров", "1111");
  view.SetOperator(2, "Козлов", "2222");
  // Throws away the reading's traffic, so the next Traffic() holds only the save.
  Traffic();
  emu_->Control("fault error 0x50 103 1");  // the first write: no paper (3604)
  // The first write fails, so CloseQuery refuses to close and shows the driver's text for the code
  // once.
  EXPECT_FALSE(window.CloseQuery(true));
  EXPECT_EQ(events.errors, (std::vector<std::string>{driver_->GetDriverResultDescription(3604)}));
  // Operator 1's name is the first write, and nothing is sent after it fails.
  EXPECT_EQ(Traffic(), (std::vector<std::string>{"W3.1.1"})) << "the first failure ends it";
  // The edits stay in the view, so the person can try again without typing them anew.
  EXPECT_EQ(view.OperatorName(2), "Козлов");
  EXPECT_EQ(events.log.back(), "error: " + driver_->GetDriverResultDescription(3604));
  // Closing any other way saves nothing; saving again goes through.
  EXPECT_TRUE(window.CloseQuery(false));
  EXPECT_TRUE(Traffic().empty());
  // The same edits are written again, and operator 2's "2222" is stored padded to "00002222".
  EXPECT_TRUE(window.CloseQuery(true));
  EXPECT_EQ(emu_->WithModel([](emu::RegisterModel& m) { return m.OperatorPassword(2); }),
            "00002222");
}

TEST_F(TableWindows, FailedReadStopsAndKeepsWhatWasFilled) {
  HeadlessTaxes view(events);
  TfrmTaxesParams window(*driver_, view);
  // Frame counting starts here, so the fault at frame 3 hits a known step of the read.
  ResetFrames();
  FaultAtFrame(3, StepFault::kBadAnswerCheck);  // department 2's name
  // The read stops at department 2's name: department 1 is filled, while department 2 and
  // everything after it, the tax type included (-1), are left unset.
  EXPECT_EQ(window.Read(), rc::kProtocolError);
  EXPECT_EQ(events.errors, (std::vector<std::string>{driver_->GetDriverResultDescription(1014)}));
  EXPECT_EQ(view.SectionName(1), "ОТДЕЛ 1");
  EXPECT_EQ(view.SectionName(2), "");
  EXPECT_EQ(view.TaxType(), -1) << "nothing after the failure";
  EXPECT_TRUE(Has(events.log, "progress hidden"));
  // "ОК" would write the blank rows over departments 2..16: refused, the window stays open.
  ResetFrames();
  EXPECT_FALSE(window.CloseQuery(true));
  // The refusal is decided before any command is sent.
  EXPECT_TRUE(Commands().empty());
  // Save called directly is refused too, with kWrongSequence, as long as the read was incomplete.
  EXPECT_EQ(window.Save(), rc::kWrongSequence);
  // The refusal says in Russian what happened and what to do.
  EXPECT_EQ(events.errors.back(), kIncompleteReadText);
  EXPECT_NE(events.errors.back().find("не была полностью прочитана"), std::string::npos);
  EXPECT_NE(events.errors.back().find("откройте окно снова"), std::string::npos);
  // Closing without saving is still allowed.
  EXPECT_TRUE(window.CloseQuery(false));
}

// ---- Reports --------------------------------------------------------------------------------

class ReportsWindow : public EmulatorDriverTest {
 protected:
  // Like Traffic() in the table fixture but unfiltered, so mode changes and "exit" are included;
  // it clears after each call.
  std::vector<std::string> Words() {
    auto words = CommandWords(emu_->Transcript());
    emu_->ClearTranscript();
    return words;
  }
  MemoryScreen events;
};

TEST_F(ReportsWindow, EachButtonRunsInItsOwnMode) {
  HeadlessReports view(events);
  const OleDate today = MakeOleDate(2026, 3, 14);
  // The date passed in becomes both ends of the date range, and the shift range opens as 0 to
  // 9999.
  TfmReports window(*driver_, view, today);
  EXPECT_EQ(view.BeginDate(), today);
  EXPECT_EQ(view.EndDate(), today);
  EXPECT_EQ(view.BeginShift(), "0");
  EXPECT_EQ(view.EndShift(), "9999");
  emu_->Control("state shift open");
  // An open shift with shift 3 as the last closed one, so the range 2 to 3 names existing shifts.
  emu_->WithModel([](emu::RegisterModel& m) { m.State().lastClosedShift = 3; });
  view.SetShifts("2", "3");
  view.SetShiftsExtended(true);
  emu_->ClearTranscript();

  // Each button is a member pointer paired with the mode word it must send and the command word
  // that must follow the mode.
  struct Button {
    int (TfmReports::*click)();
    std::vector<std::string> words;
  };
  const Button buttons[] = {
      {&TfmReports::XReportClick, {"mode 2", "67"}},
      {&TfmReports::ReportByDatesClick, {"mode 6", "AC"}},
      {&TfmReports::ReportByShiftsClick, {"mode 6", "AD"}},
      {&TfmReports::ZReportClick, {"mode 3", "5A"}},
  };
  for (const Button& b : buttons) {
    SCOPED_TRACE(b.words[0]);
    EXPECT_EQ((window.*b.click)(), rc::kOk);
    const auto words = Words();
    // The mode, the report at once, and out of the mode at the end (the state is polled while
    // a report prints).
    const auto modeAt = std::find(words.begin(), words.end(), b.words[0]);
    ASSERT_NE(modeAt, words.end()) << ::testing::PrintToString(words);
    ASSERT_NE(modeAt + 1, words.end());
    EXPECT_EQ(*(modeAt + 1), b.words[1]);
    EXPECT_EQ(words.back(), "exit");
    // Each report must leave the register out of every mode before the next button runs.
    ExpectRegisterIdle("after the report");
  }
  EXPECT_TRUE(events.errors.empty());
}

TEST_F(ReportsWindow, RefusedModeShowsTheErrorAndPrintsNothing) {
  HeadlessReports view(events);
  TfmReports window(*driver_, view, MakeOleDate(2026, 3, 14));
  emu_->Control("fault error 0x56 140");
  emu_->ClearTranscript();
  // The refusal's code is returned as is: 3641.
  EXPECT_EQ(window.ZReportClick(), 3641);
  const auto words = Words();
  EXPECT_EQ(std::count(words.begin(), words.end(), "mode 3"), 1);
  // Once the mode is refused, no report command and no exit follow.
  EXPECT_EQ(words.back(), "mode 3") << "nothing after the refusal";
  EXPECT_EQ(events.errors, (std::vector<std::string>{driver_->GetDriverResultDescription(3641)}));
  // The window shows itself busy before it sends anything.
  EXPECT_EQ(events.log.front(), "busy");
}

// ---- The page "Параметры" -------------------------------------------------------------------

class SettingsPage : public EmulatorDriverTest {
 protected:
  void SetUp() override {
    EmulatorDriverTest::SetUp();
    if (IsSkipped()) return;
    // The driver starts disabled, so each button has to connect with the page's values.
    ASSERT_TRUE(Call("Disable").ok);
    // The saved settings point elsewhere; the page's values are tried without being saved.
    driver_->SetSettingValue("PortNumber", Variant(std::int32_t{3}));
    driver_->SetSettingValue("BaudRate", Variant(std::int32_t{9600}));
    // The clock lambda reads the static now_, so a test can move the time before a click without
    // rebuilding the page.
    page_ = std::make_unique<TfrmSettings>(*driver_, view_, [] { return now_; });
    // These are the values that reach the emulator; the saved port 3 and 9600 baud would not.
    view_.SelectPort(kPort);
    view_.SetBaudRateIndex(5);
    view_.SetPasswordText("0000");
    emu_->ClearTranscript();
  }
  std::vector<std::string> Words() { return CommandWords(emu_->Transcript()); }
  // Opening a window connects with the page's values but must not save them over the stored
  // settings.
  void ExpectSettingsAsSaved() {
    EXPECT_EQ(driver_->GetSettingValueInt("PortNumber"), 3);
    EXPECT_EQ(driver_->GetSettingValueInt("BaudRate"), 9600);
  }

  // Static so the captureless clock lambda can read it; it is inline so no definition outside the
  // class is needed.
  static inline OleDate now_ = MakeOleDate(2026, 3, 14, 12, 0, 0);
  MemoryScreen events;
  std::vector<SettingsWindow> shown_;
  // Declared after events and shown_, so both already exist when the view is built and when its
  // callback fires.
  HeadlessSettingsPage view_{events, [this](SettingsWindow w) { OnWindow(w); }};
  std::unique_ptr<TfrmSettings> page_;

 private:
  void OnWindow(SettingsWindow w) {
    shown_.push_back(w);
    // Only the header and footer window is run here; any other window is only recorded.
    if (w != SettingsWindow::kHeaderFooter) return;
    HeadlessHeaderFooter view(events);
    TfmHeaderFooter window(*driver_, view);
    // Runs the window with no parent and with false for its last argument.
    RunTableWindow(window, view, nullptr, false);
  }
};

TEST_F(SettingsPage, ReadsAndSavesTheConnectionSettings) {
  driver_->SetSettingValue("BaudRate", Variant(std::int32_t{19200}));
  driver_->SetSettingValue("ConnectPassword", Variant("1234"));
  page_->OnReadSettings();
  // 19200 is the list's third entry, index 2, and the port comes from the saved PortNumber of 3.
  EXPECT_EQ(view_.BaudRateIndex(), 2);
  EXPECT_EQ(view_.SelectedPort(), 3);
  EXPECT_EQ(view_.PasswordText(), "1234");
  driver_->SetSettingValue("BaudRate", Variant(std::int32_t{1234}));
  page_->OnReadSettings();
  // A saved speed that is not in the list leaves the selection where it was instead of clearing
  // it.
  EXPECT_EQ(view_.BaudRateIndex(), 2) << "no such speed: the list stays";

  view_.SelectPort(8);
  view_.SetBaudRateIndex(0);
  page_->OnSaveSettings();
  EXPECT_EQ(driver_->GetSettingValueInt("PortNumber"), 8);
  // Index 0 saves 4800, and the saved password stays "1234" since the page's text was read from
  // it.
  EXPECT_EQ(driver_->GetSettingValueInt("BaudRate"), 4800);
  EXPECT_EQ(driver_->GetSettingValueStr("ConnectPassword"), "1234");
}

// "Виртуальный ККМ" in the port selector is the switch "VirtualDevice": choosing it sets the
// switch and keeps the port number; choosing a port clears it.
TEST_F(SettingsPage, TheVirtualEntryIsTheSwitchAndAPortClearsIt) {
  driver_->SetSettingValue("VirtualDevice", Variant(true));
  page_->OnReadSettings();
  EXPECT_TRUE(view_.VirtualSelected());
  page_->OnSaveSettings();
  // Saving with the virtual entry keeps the previous port number, 3.
  EXPECT_TRUE(driver_->VirtualRegisterChosen());
  EXPECT_EQ(driver_->GetSettingValueInt("PortNumber"), 3);

  view_.SelectPort(8);
  page_->OnSaveSettings();
  EXPECT_FALSE(driver_->VirtualRegisterChosen());
  EXPECT_EQ(driver_->GetSettingValueInt("PortNumber"), 8);
  page_->OnReadSettings();
  EXPECT_FALSE(view_.VirtualSelected());
  EXPECT_EQ(view_.SelectedPort(), 8);

  view_.SelectVirtual();
  page_->OnSaveSettings();
  EXPECT_TRUE(driver_->VirtualRegisterChosen());
  EXPECT_EQ(driver_->GetSettingValueInt("PortNumber"), 8);
}

TEST_F(SettingsPage, TableWindowOpensInTheProgrammingModeAndTheRegisterIsReleased) {
  EXPECT_EQ(page_->HeaderFooterClick(), rc::kOk);
  EXPECT_EQ(shown_, (std::vector<SettingsWindow>{SettingsWindow::kHeaderFooter}));
  // Connecting reads the line width in mode 4 too; the window's own mode follows.
  const auto words = Words();
  // Searches from the end for the last "mode 4", the window's own, and base() - 1 turns the
  // reverse iterator into a forward one on the same word.
  const auto modeAt = std::find(words.rbegin(), words.rend(), "mode 4").base() - 1;
  ASSERT_NE(modeAt + 1, words.end());
  // The window's first table read comes straight after its mode.
  EXPECT_EQ(*(modeAt + 1), "R6.1.1");
  EXPECT_EQ(words.back(), "exit");
  EXPECT_TRUE(events.errors.empty());
  EXPECT_EQ(events.log.back(), "idle");
  ExpectSettingsAsSaved();
  // The driver is disabled again afterwards, as it was before the click.
  EXPECT_FALSE(driver_->Enabled());
  ExpectRegisterIdle("after the window");
}

TEST_F(SettingsPage, ReportsWindowOpensWithoutAMode) {
  EXPECT_EQ(page_->ReportsClick(), rc::kOk);
  EXPECT_EQ(shown_, (std::vector<SettingsWindow>{SettingsWindow::kReports}));
  const auto words = Words();
  // The single "mode 4" is the one sent while connecting; the reports window adds none.
  EXPECT_EQ(std::count(words.begin(), words.end(), "mode 4"), 1) << "only connecting's";
}

TEST_F(SettingsPage, FailedConnectionShowsItsTextAndNoWindow) {
  // Port 99 cannot be opened, so the connection fails with 1011 before any command is sent.
  view_.SelectPort(99);
  EXPECT_EQ(page_->OperatorsClick(), 1011);
  EXPECT_TRUE(shown_.empty());
  EXPECT_EQ(events.errors, (std::vector<std::string>{driver_->GetDriverResultDescription(1011)}));
  EXPECT_TRUE(Words().empty());
  ExpectSettingsAsSaved();
}

TEST_F(SettingsPage, ClockQuestionAnsweredNoSendsNothing) {
  events.defaultAnswer = false;
  EXPECT_EQ(page_->SetDateTimeClick(), rc::kOk);
  EXPECT_TRUE(Words().empty());
  EXPECT_TRUE(Has(events.log, "ask: " + std::string(kSyncClockQuestion)));
  // The question is the only event: nothing is logged after the answer "no".
  EXPECT_EQ(events.log.size(), 1u);
}

TEST_F(SettingsPage, ClockIsSetFromTheComputerInTheProgrammingMode) {
  events.defaultAnswer = true;
  // Set before the click; the page reads the clock through the lambda when the time is sent.
  now_ = MakeOleDate(2026, 3, 15, 8, 30, 0);
  EXPECT_EQ(page_->SetDateTimeClick(), rc::kOk);
  EXPECT_TRUE(events.errors.empty());
  const auto words = Words();
  const auto modeAt = std::find(words.begin(), words.end(), "mode 4");
  ASSERT_NE(modeAt, words.end());
  // The clock is set only after the programming mode has been entered.
  EXPECT_NE(std::find(modeAt, words.end(), "4B"), words.end());
  EXPECT_EQ(words.back(), "exit");
  const auto registerNow = emu_->WithModel([](emu::RegisterModel& m) { return m.Now(); });
  const auto expected = *emu::FromCivil({2026, 3, 15, 8, 30, 0});
  // Five seconds of tolerance cover the time the register's clock runs after it is set.
  EXPECT_LT(std::chrono::abs(registerNow - expected), std::chrono::seconds(5));
  ExpectSettingsAsSaved();
}

// As on Windows: a page button's command makes the window from its description through the
// window factory, and the person at it reads, edits and keeps with "ОК".
TEST_F(SettingsPage, AButtonsWindowIsMadeFromItsDescriptionAndDriven) {
  // Forwards the page window's commands to the page; the pointer is set after the page is built,
  // because each needs the other.
  struct ToPage : settingsui::IWindowEvents {
    TfrmSettings* page = nullptr;
    void Command(int id) override { page->Command(id); }
  } toPage;
  settingsui::testing::FakeWindowFactory factory;
  MemoryWindow pageWindow(TfrmSettings::PageDescription(), toPage);
  // Each button's window is built from its description by the fake factory, with the page window
  // as its parent.
  TfrmSettings page(*driver_, pageWindow, [&](SettingsWindow which) {
    RunSettingsWindow(*driver_, which, factory, &pageWindow);
  });
  toPage.page = &page;
  page.OnReadSettings();
  // These controls supply the connection values, as in the page fixture.
  pageWindow.SetPort(ids::kPort, kPort);
  pageWindow.SetItemIndex(ids::kBaudRate, 5);
  pageWindow.SetText(ids::kPassword, "0000");
  EXPECT_EQ(pageWindow.VirtualPort(ids::kPort), "Виртуальный ККМ");

  // Scripts for windows named in the factory: each runs when the factory creates a window of that
  // name, and here the scripts act as the person at it.
  factory.Then("TfrmOperators", [](MemoryWindow& w) {
    EXPECT_EQ(w.TimerMs(), 1) << "the reading waits for the window to be on screen";
    w.Tick();
    // Grid rows are counted from 0, so row 29 is operator 30 and row 4 is operator 5.
    EXPECT_EQ(w.Cell(ids::kOperatorsGrid, 29, 1), "АДМИНИСТРАТОР");
    EXPECT_EQ(w.Cell(ids::kOperatorsGrid, 4, 0), "5") << "the number column";
    w.ClickRow(ids::kOperatorsGrid, 4);
    w.Press(ids::kOperatorsGrid, settingsui::grid::GridKey::kF2, 2);
    // The letter is dropped, so "4321" is stored, padded to "00004321".
    w.TypeInEditor(ids::kOperatorsGrid, "43x21");  // the password cell takes digits only
    w.Press(ids::kOperatorsGrid, settingsui::grid::GridKey::kEnter, 2);
    EXPECT_EQ(w.ShownCell(ids::kOperatorsGrid, 4, 2), "****");
    EXPECT_TRUE(w.Click(ids::kOk));
  });
  factory.Then("TfmReports", [](MemoryWindow& w) {
    // Focus starts on Cancel, so Enter pressed on opening closes the window instead of printing.
    EXPECT_EQ(w.Focused(), ids::kCancel) << "Enter out of habit prints nothing";
    EXPECT_EQ(w.Text(ids::kShiftTo), "9999");
    EXPECT_TRUE(w.Click(ids::kXReport));
    EXPECT_TRUE(w.Click(ids::kCancel));
  });
  pageWindow.Click(ids::kOperators);
  pageWindow.Click(ids::kReports);
  EXPECT_EQ(factory.created, (std::vector<std::string>{"TfrmOperators", "TfmReports"}));
  // The streamed message is only built when the check fails, which is when errors is not empty, so
  // front() has a line to return.
  EXPECT_TRUE(factory.screen->errors.empty()) << factory.screen->errors.front();
  EXPECT_EQ(emu_->WithModel([](emu::RegisterModel& m) { return m.OperatorPassword(5); }),
            "00004321");
  const auto words = Words();
  EXPECT_NE(std::find(words.begin(), words.end(), "67"), words.end()) << "the X report";
  ExpectSettingsAsSaved();
  ExpectRegisterIdle("after the windows");
}

TEST_F(SettingsPage, ConnectionTestReportsInAnInformationBox) {
  EXPECT_EQ(page_->TestConnectionClick(), rc::kOk);
  ASSERT_EQ(events.informations.size(), 1u);
  // rfind with position 0 only finds a match at the start, so this checks that the text begins
  // with the register's name and the cashier label.
  EXPECT_EQ(events.informations[0].rfind("ФЕЛИКС РМК\r\n\r\nКассир: ", 0), 0u);
  view_.SetPasswordText("1234");
  // With "1234" as the password the register refuses the connection, and the test reports the
  // error instead of the information box.
  EXPECT_EQ(page_->TestConnectionClick(), 3641);
  EXPECT_EQ(events.errors, (std::vector<std::string>{driver_->GetDriverResultDescription(3641)}));
  ExpectSettingsAsSaved();
}

}  // namespace
}  // namespace feliks::fiscal::testing
