// The debug log read back from the real file: name, folder, layout, masking, opening blocks.
#include "framework/debug_log.h"

#include <fstream>
#ifndef _WIN32
#include <sys/stat.h>
#endif
#include <iterator>

#include "core/ole_date.h"
#include "core/text.h"
#include "framework/module_info.h"
#include "framework/path_util.h"
#include "test_driver.h"

namespace feliks::framework::testing {
namespace {

// Each test gets a fresh driver whose log falls back to the temporary `library` folder, whose
// clock is pinned to one instant and whose log setting is already on, so only the first Enable
// opens the file and every line's stamp and the file's name are known in advance.
class DebugLogTest : public DriverTest {
 protected:
  DebugLogTest() {
    driver->Log().SetFallbackFolder(library.str());
    // The pinned time has 45 as its last part, which the line prefix shows as ".045", padded to
    // three digits.
    driver->Log().SetClock([] {
      DateTimeParts t{2026, 3, 5, 14, 7, 9, 45};
      return *MakeOleDate(t);
    });
    driver->SetSettingValue("DebugLogEnabled", Variant(true));
  }

  std::filesystem::path LogFile(const TempDir& folder) const {
    // The file is named from the clock's date as Debug_YYYY.MM.DD.log, so the pinned clock gives
    // one known name.
    return folder.path() / "Debug_2026.03.05.log";
  }
  std::string RawLog(const TempDir& folder) const {
    // Binary mode keeps the CR LF endings and the code page 1251 bytes exactly as written.
    std::ifstream file(LogFile(folder), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }
  // The lines of the file (UTF-8), each with the time stamp and instance prefix removed.
  std::vector<std::string> Lines(const TempDir& folder) const {
    // The file is in code page 1251; converting it lets the expectations be written as UTF-8
    // literals.
    const std::string text = text::Cp1251ToUtf8(RawLog(folder));
    const std::string prefix = "2026.03.05 14:07:09.045 Inst.: " + driver->InstanceID() + "\t";
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A line without CR LF records a failure and is taken to the end of the text; start then
    // passes the text's size and the loop stops.
    while (start < text.size()) {
      std::size_t end = text.find("\r\n", start);
      EXPECT_NE(end, std::string::npos) << "every line ends with CR LF";
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      EXPECT_EQ(line.substr(0, prefix.size()), prefix);
      // std::min keeps a line shorter than the prefix from throwing, after the prefix check has
      // already failed.
      lines.push_back(line.substr(std::min(prefix.size(), line.size())));
      start = end + 2;
    }
    return lines;
  }
  // The lines the first Enable writes: a 40-space line, a banner, the version, an empty device ID,
  // then each setting with both passwords shown as six asterisks and text quoted.
  std::vector<std::string> OpeningBlock() const {
    return {std::string(40, ' '),
            "============Begin debug log=============",
            "driver ver.: \t" + DeviceVersionText(driver->DeviceInfo()),
            "device ID: \t",
            "----------------Settings----------------",
            "DefaultTimeOut: \t120",
            "EventLogEnabled: \tFalse",
            "DebugLogEnabled: \tTrue",
            "OperatorPassword: \t******",
            "ConnectPassword: \t******",
            "Model: \t'РМК'",
            "----------------------------------------"};
  }

  TempDir library;  // stands in for the folder of the driver library
};

// A device folder that does not exist sends the log to the fallback folder and is not created on
// the way.
TEST_F(DebugLogTest, EnableWritesTheOpeningBlockBesideTheLibraryWhenTheFolderIsMissing) {
  driver->DeviceFolder = (library.path() / "no-such-device").string();
  EXPECT_EQ(CallPublic("Enable").result, Variant(true));
  EXPECT_EQ(Lines(library), OpeningBlock());
  EXPECT_FALSE(std::filesystem::exists(library.path() / "no-such-device"));
}

#ifndef _WIN32
// The log holds receipt contents: others on the computer may not read it, whatever the umask.
TEST_F(DebugLogTest, LogFileIsReadableByOwnerAndGroupOnly) {
  // Both a permissive and a common umask must leave the same result, so the mode comes from the
  // log's own choice rather than from the mask.
  for (const char* mask : {"000", "022"}) {
    SCOPED_TRACE(mask);
    // Removing the file first makes each pass create it anew under its own mask; otherwise the
    // second pass would inspect the first pass's file.
    std::filesystem::remove(LogFile(library));
    // The mask text is read in base 8, so "022" becomes octal 022.
    const auto old = ::umask(static_cast<mode_t>(std::stoi(mask, nullptr, 8)));
    CallPublic("Enable");
    ::umask(old);
    CallPublic("Disable");
    using std::filesystem::perms;
    const perms mode = std::filesystem::status(LogFile(library)).permissions();
    EXPECT_EQ(
        mode & (perms::others_all | perms::group_write | perms::group_exec | perms::owner_exec),
        perms::none);
    EXPECT_NE(mode & perms::owner_write, perms::none);
  }
}

// A symbolic link planted in the log's place is not followed: the file it names is not
// appended to, and turning the log on fails as for a log that cannot be written.
TEST_F(DebugLogTest, SymbolicLinkInTheLogsPlaceIsNotFollowed) {
  const std::filesystem::path target = library.path() / "elsewhere.txt";
  std::ofstream(target) << "untouched\n";
  // The link sits at the exact name the pinned clock gives the log.
  std::filesystem::create_symlink(target, LogFile(library));
  InvokeResult call = CallPublic("Enable");
  EXPECT_EQ(call.result, Variant(false));
  EXPECT_FALSE(driver->DebugLogEnabled());
  std::ifstream in(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
            "untouched\n");
}
#endif

// Enable turns the log on and so writes no call lines of its own; Echo and Fail each add an input
// line and a result line, four in all.
TEST_F(DebugLogTest, PublicCallWritesInDataAndResultLines) {
  CallPublic("Enable");
  CallPublic("Echo", List({Variant(1), Variant("ab")}));
  CallPublic("Fail", List({Variant(rc::kNoAnswer), Variant("")}));
  auto lines = Lines(library);
  ASSERT_EQ(lines.size(), OpeningBlock().size() + 4);
  // Dropping the opening block leaves only the call lines to compare.
  lines.erase(lines.begin(), lines.begin() + static_cast<long>(OpeningBlock().size()));
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "> Echo: \tInData: [(1; 'ab')]",
                       "< Echo: \tResult=True; OutData: [(1; 'ab')]",
                       "> Fail: \tInData: [(1007; '')]",
                       "< Fail: \tResult=False; OutData: [(1007; 'Касса не отвечает')]",
                   }));
}

// Three calls give six lines; only the result lines, at odd indexes, carry the detail.
TEST_F(DebugLogTest, ResultLineCarriesTheDetailAfterTheHostText) {
  CallPublic("Enable");
  CallPublic("Refuse");
  CallPublic("SettingInt", Variant("Model"));  // "РМК" is no integer
  CallPublic("SettingInt", Variant("ConnectPassword"));
  auto lines = Lines(library);
  lines.erase(lines.begin(), lines.begin() + static_cast<long>(OpeningBlock().size()));
  ASSERT_EQ(lines.size(), 6u);  // still two lines a call
  EXPECT_EQ(lines[1],
            "< Refuse: \tResult=False; OutData: [(1004; 'Ошибка входных параметров команды')]; "
            "Detail: ItemTable row 2, column 4: a number is needed, got \"52,90\"");
  // The host's text is the conversion's own; the detail names the setting and the value's kind,
  // never the value.
  EXPECT_EQ(lines[3].find("< SettingInt: \tResult=False; OutData: [(1001; 'Не удалось"), 0u)
      << lines[3];
  EXPECT_NE(lines[3].find("')]; Detail: Setting \"Model\": an integer is needed, got String"),
            std::string::npos)
      << lines[3];
  EXPECT_EQ(lines[5], "< SettingInt: \tResult=True; OutData: 0");
}

// Private calls log their parameters as Params, a CR LF inside a value appears as an escaped \n,
// and a throwing call leaves no result line but two EXCEPTION lines, the second naming the
// exception's type.
TEST_F(DebugLogTest, PrivateCallsAndExceptionsAreLogged) {
  CallPublic("Enable");
  Call("Swap", {Variant("a\r\nb"), Variant()});
  Call("Boom", {});
  auto lines = Lines(library);
  lines.erase(lines.begin(), lines.begin() + static_cast<long>(OpeningBlock().size()));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "> Swap: \tParams: [('a\\nb'; EMPTY)]");
  EXPECT_EQ(lines[1], "< Swap: \tResult=2; Params: [('a\\nb'; 'a\\nb!')]");
  EXPECT_EQ(lines[2], "> Boom: \tParams: [()]");
  EXPECT_EQ(lines[3], "EXCEPTION: \tprivate failure");
  EXPECT_EQ(lines[4].substr(0, 11), "EXCEPTION: ");
  EXPECT_NE(lines[4].find("logic_error: private failure"), std::string::npos) << lines[4];
}

// Whether a call is logged depends on the log's state when the call starts, not when it ends.
TEST_F(DebugLogTest, EnableAndDisableLogOnlyWhileTheLogWasOnAtTheStart) {
  CallPublic("Enable");   // turns the log on: neither line
  CallPublic("Disable");  // turns it off: only the opening line
  CallPublic("Silent");   // log off
  auto lines = Lines(library);
  ASSERT_EQ(lines.size(), OpeningBlock().size() + 1);
  EXPECT_EQ(lines.back(), "> Disable: \tInData: EMPTY");
}

// All four calls share the pinned date and so one file; the second opening block follows the
// Disable's input line.
TEST_F(DebugLogTest, EachEnableAfterADisableAppendsAnotherOpeningBlock) {
  CallPublic("Enable");
  CallPublic("Enable");  // already on: no new block, but a call pair
  CallPublic("Disable");
  CallPublic("Enable");
  auto lines = Lines(library);
  auto expected = OpeningBlock();
  expected.push_back("> Enable: \tInData: EMPTY");
  expected.push_back("< Enable: \tResult=True; OutData: EMPTY");
  expected.push_back("> Disable: \tInData: EMPTY");
  for (const auto& line : OpeningBlock()) expected.push_back(line);
  EXPECT_EQ(lines, expected);
}

// With a manager whose DevicesFolder holds Dev1, opening Dev1 makes that subfolder the log's
// folder, and the fallback file is never created.
TEST_F(DebugLogTest, LogGoesToTheDeviceFolderWhenItExists) {
  TempDir devices;
  std::filesystem::create_directory(devices.path() / "Dev1");
  auto manager = InitWithManager();
  manager->properties["DevicesFolder"] = devices.str();
  Call("Open", {Variant("Dev1"), Variant()});
  CallPublic("Enable");
  const auto file = devices.path() / "Dev1" / "Debug_2026.03.05.log";
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_FALSE(std::filesystem::exists(LogFile(library)));
  EXPECT_EQ(driver->Log().CurrentFileName(), file.string());
}

TEST_F(DebugLogTest, SettingsTablesAreLoggedWithPasswordsMasked) {
  CallPublic("Enable");
  // Indexes run column first, row second: column 0 holds the setting's name and column 1 its
  // value.
  VariantArray table = VariantArray::Make2D(7, 2);
  table.At(0, 0) = Variant("ConnectPassword");
  table.At(1, 0) = Variant("секрет");
  table.At(0, 1) = Variant("Model");
  table.At(1, 1) = Variant("80К");
  CallPublic("SetSettings", List({Variant(std::move(table))}));
  CallPublic("GetSettings");
  EXPECT_EQ(driver->GetSettingValue("ConnectPassword"), Variant("секрет"));
  // Both the SetSettings input and the GetSettings output are searched, so the password must be
  // masked in each.
  const std::string log = text::Cp1251ToUtf8(RawLog(library));
  EXPECT_EQ(log.find("секрет"), std::string::npos) << log;
  EXPECT_EQ(log.find("'30'"), std::string::npos) << "the operator password's default";
  EXPECT_NE(log.find("('ConnectPassword'; '******'; EMPTY"), std::string::npos) << log;
  EXPECT_NE(log.find("('Model'; '80К'"), std::string::npos) << log;
}

// The raw bytes are compared before any conversion, which proves the file's encoding and the
// "name: \ttext" layout of a WriteLog line.
TEST_F(DebugLogTest, TextIsWrittenInCodePage1251) {
  CallPublic("Enable");
  driver->WriteLog("Проверка", "Текст", 1);
  const std::string raw = RawLog(library);
  EXPECT_NE(raw.find("\xCF\xF0\xEE\xE2\xE5\xF0\xEA\xE0: \t\xD2\xE5\xEA\xF1\xF2\r\n"),
            std::string::npos);
}

// Null and Empty setting values are written as the words NULL and EMPTY in the opening block.
TEST_F(DebugLogTest, NullAndEmptySettingValues) {
  driver->SetSettingValue("Model", Variant::Null());
  driver->SetSettingValue("EventLogEnabled", Variant());
  CallPublic("Enable");
  auto lines = Lines(library);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Model: \tNULL"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "EventLogEnabled: \tEMPTY"), lines.end());
}

// The failed Enable writes nothing, so after the folder is restored the file holds exactly one
// opening block.
TEST_F(DebugLogTest, UnwritableLogFailsTheEnableThatTurnsItOn) {
  driver->Log().SetFallbackFolder((library.path() / "missing").string());
  InvokeResult call = CallPublic("Enable");
  EXPECT_EQ(call.result, Variant(false));
  EXPECT_EQ(call.params[1].AsArray().At(0), Variant(rc::kUnknownError));
  EXPECT_FALSE(driver->DebugLogEnabled());
  // The failed Enable left the log off, so Disable needs no file.
  EXPECT_EQ(CallPublic("Disable").status, status::kOk) << "the device can still be released";
  driver->Log().SetFallbackFolder(library.str());
  EXPECT_EQ(CallPublic("Enable").result, Variant(true));
  EXPECT_EQ(Lines(library), OpeningBlock());
}

// BreakLog keeps its input line, but its result line is lost; the host still receives the call's
// status, result and output.
TEST_F(DebugLogTest, FinishedCallReachesTheHostEvenWhenItsResultLineCannotBeWritten) {
  CallPublic("Enable");
  InvokeResult call = CallPublic("BreakLog");
  EXPECT_EQ(call.status, status::kOk);
  EXPECT_EQ(call.result, Variant(true));
  EXPECT_EQ(call.params[1], Variant("printed"));
  auto lines = Lines(library);
  EXPECT_EQ(lines.back(), "> BreakLog: \tInData: EMPTY");
}

// The date keeps dots while the time takes the locale's separator, with hours padded to two digits
// and the 7 milliseconds to three.
TEST(DebugLogLine, LayoutUsesTheLocaleTimeSeparator) {
  DebugLog log;
  log.SetClock([] { return *MakeOleDate(DateTimeParts{2015, 12, 17, 9, 5, 3, 7}); });
  Locale locale = Locale::Russian();
  locale.timeSeparator = '-';
  log.SetLocale(locale);
  EXPECT_EQ(log.FormatLine("{ID}", "name", "text", false),
            "2015.12.17 09-05-03.007 Inst.: {ID}\tname: \ttext");
  // With the last argument true only the name is written; the text is dropped along with its ":
  // \t" separator.
  EXPECT_EQ(log.FormatLine("{ID}", "name", "ignored", true),
            "2015.12.17 09-05-03.007 Inst.: {ID}\tname");
}

}  // namespace
}  // namespace feliks::framework::testing

namespace feliks::framework::testing {
namespace {

TEST(DebugLogFolder, FallsBackToTheFolderOfTheLibraryFile) {
  const ModuleInfo& module = ThisModule();
  ASSERT_FALSE(module.path.empty());
  EXPECT_TRUE(std::filesystem::is_regular_file(PathFromUtf8(module.path))) << module.path;
  // The folder is the path up to and including its last slash or backslash, so "/usr/lib/x.so"
  // gives "/usr/lib/".
  EXPECT_EQ(module.folder, module.path.substr(0, module.path.find_last_of("\\/") + 1));
  DebugLog log;
  // A configured folder that does not exist makes the effective folder that of the library file.
  log.SetFolder((std::filesystem::temp_directory_path() / "feliks-no-such-folder").string());
  EXPECT_EQ(log.EffectiveFolder(), module.folder);
}

}  // namespace
}  // namespace feliks::framework::testing
