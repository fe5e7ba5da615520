// The virtual register's tape file: whole documents appended under a lock (two processes
// printing to one file never mix their documents), never through a symbolic link, and a tape
// that cannot be written answered as paper running out.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/result_codes.h"
#include "device/feliks_rmk.h"
#include "fiscal/virtual_register.h"

namespace feliks::fiscal {
namespace {

constexpr int kDocuments = 40;
constexpr int kLinesPerDocument = 6;
// What the register answers when its paper is out (its error 103).
constexpr int kPaperOut = rc::kRegisterErrorBase + 103;

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class VirtualTape : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("feliks-tape-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    tape_ = folder_ / "VirtualKKM_Tape.txt";
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(folder_, ignored);
  }

  // Documents of `kLinesPerDocument` text lines, each ended as the driver ends one (leaving the
  // mode), printed on the virtual
  // register with its tape going to `path`. Answers the first failure's code.
  static int PrintDocuments(const std::string& path, char who, int count) {
    VirtualRegisterLine line;
    line.SetTapeFile(path);
    device::TFeliksRMK reg(line);
    int code = reg.Enable(1, 115200);
    for (int d = 0; d < count && code == rc::kOk; ++d) {
      for (int l = 0; l < kLinesPerDocument && code == rc::kOk; ++l) {
        code = reg.PrintString(std::string(1, who) + " " + std::to_string(d) + "." +
                               std::to_string(l));
      }
      if (code == rc::kOk) reg.ExitMode();
    }
    reg.Disable();
    return code;
  }

  std::filesystem::path folder_;
  std::filesystem::path tape_;
};

TEST_F(VirtualTape, TwoProcessesPrintingToOneTapeNeverMixTheirDocuments) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(PrintDocuments(tape_.string(), 'B', kDocuments) == rc::kOk ? 0 : 1);
  EXPECT_EQ(PrintDocuments(tape_.string(), 'A', kDocuments), rc::kOk);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  const std::string text = ReadFile(tape_);
  ASSERT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");  // one mark, at the start only
  EXPECT_EQ(text.find("\xEF\xBB\xBF", 3), std::string::npos);
  std::istringstream stream(text.substr(3));
  std::vector<std::string> lines;
  for (std::string line; std::getline(stream, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(2 * kDocuments * kLinesPerDocument)) << text;
  // Each run of kLinesPerDocument lines is one document of one printer ("A 7.0" .. "A 7.5").
  for (std::size_t first = 0; first < lines.size(); first += kLinesPerDocument) {
    const std::string document = lines[first].substr(0, lines[first].find('.'));
    for (std::size_t l = 0; l < kLinesPerDocument; ++l) {
      EXPECT_EQ(lines[first + l], document + "." + std::to_string(l))
          << "the document at line " << first << " is mixed with another";
    }
  }
}

TEST_F(VirtualTape, TapeThatCannotBeWrittenIsPaperOut) {
  const std::filesystem::path target = folder_ / "elsewhere.txt";
  std::ofstream(target) << "untouched\n";
  struct Case {
    const char* name;
    std::string path;
    std::function<void()> prepare;
  } const cases[] = {
      {"folder missing", (folder_ / "missing" / "VirtualKKM_Tape.txt").string(), [] {}},
      {"a symbolic link in the tape's place", tape_.string(),
       [&] { std::filesystem::create_symlink(target, tape_); }},
      {"folder read-only", (folder_ / "ro" / "VirtualKKM_Tape.txt").string(),
       [&] {
         std::filesystem::create_directories(folder_ / "ro");
         std::filesystem::permissions(folder_ / "ro", std::filesystem::perms::owner_read |
                                                          std::filesystem::perms::owner_exec);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    if (c.name == std::string("folder read-only") && ::geteuid() == 0) continue;  // root writes
    EXPECT_EQ(PrintDocuments(c.path, 'A', 1), kPaperOut);
  }
  EXPECT_EQ(ReadFile(target), "untouched\n");
  // Once the tape can be written the register prints again.
  std::filesystem::remove(tape_);
  EXPECT_EQ(PrintDocuments(tape_.string(), 'A', 1), rc::kOk);
  EXPECT_NE(ReadFile(tape_).find("A 0.5"), std::string::npos);
}

}  // namespace
}  // namespace feliks::fiscal
