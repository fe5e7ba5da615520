// TComm on Windows where the test machine has no serial device to spare (Wine in CI): a failed
// open names the port's device and the system's reason under its code, and leaves the port
// closed and closable.
#include <gtest/gtest.h>

#include <string>

#include "core/result_codes.h"
#include "device/serial_port.h"

namespace feliks::device {
namespace {

TEST(SerialPortWin32, FailedOpenSaysWhereAndWhy) {
  struct Case {
    int port;
    std::string text;  // the start of the text, or all of it
    bool whole;
  };
  const Case cases[] = {
      {0, "Ошибка открытия порта. Номер порта 0 не существует: порты нумеруются от 1 до 256", true},
      {257, "Ошибка открытия порта. Номер порта 257 не существует", false},
      {249, "Ошибка открытия порта. \\\\.\\COM249: ", false},  // no device stands behind it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    TComm port;
    port.SetPortNumber(c.port);
    EXPECT_FALSE(port.Open());
    EXPECT_FALSE(port.Opened());
    EXPECT_EQ(port.LastError(), rc::kPortUnavailable);
    const std::string& text = port.ExtResultDescription();
    EXPECT_EQ(text.rfind(c.text, 0), 0u) << text;
    if (c.whole) {
      EXPECT_EQ(text, c.text);
    } else {
      EXPECT_GT(text.size(), c.text.size()) << "the reason follows";
    }
    EXPECT_EQ(port.Connect(c.port, 115200), rc::kPortUnavailable);
    EXPECT_TRUE(port.Close());
    EXPECT_FALSE(port.Opened());
  }
}

}  // namespace
}  // namespace feliks::device
