// The virtual register is reached only by its own switch: no value that reaches "PortNumber"
// (typed in the settings list, stored by the host, mapped in the environment) leads there, and
// each of them is refused as a port that cannot be opened.
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

#include "core/result_codes.h"
#include "driver_fixture.h"
#include "framework/settings.h"

namespace feliks::fiscal::testing {
namespace {

std::string Description(TDriver& driver) {
  const Outcome info = Call(driver, "GetDeviceInfo");
  EXPECT_TRUE(info.ok);
  return info.out.AsArray().At(9).ToString();
}

TEST(VirtualRegisterChoice, NoValueOfPortNumberReachesItAndNoneIsMoreThanAPortError) {
  // FELIKS_COM0 leads to a line of its own; nothing may be written to it either.
  int master = -1, slave = -1;
  char name[256] = {};
  ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
  ::setenv("FELIKS_COM0", name, 1);
  const Locale locale;
  struct Case {
    const char* what;
    Variant value;
  };
  const Case cases[] = {
      {"letters typed in the settings list",
       framework::SettingValueFromText(framework::dtNumber, "abc", locale)},
      {"an empty line typed in the settings list",
       framework::SettingValueFromText(framework::dtNumber, "", locale)},
      {"the text abc from the host", Variant("abc")},
      {"an empty text", Variant("")},
      {"the text 0", Variant("0")},
      {"the text -1", Variant("-1")},
      {"the text 257", Variant("257")},
      {"257", Variant(std::int32_t{257})},
      {"the least 32-bit number", Variant(std::int32_t{INT_MIN})},
      {"Empty", Variant()},
      {"0.0", Variant(0.0)},
      {"a number beyond 32 bits", Variant(1e12)},
      {"NaN", Variant(std::nan(""))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto driver = CreateDriver();
    driver->SetSettingValue("PortNumber", c.value);
    // Even a switch that holds something other than a Boolean stays off.
    driver->SetSettingValue("VirtualDevice", Variant("abc"));
    const Outcome enable = Call(*driver, "Enable");
    EXPECT_FALSE(enable.ok);
    EXPECT_EQ(enable.code, rc::kPortUnavailable);
    EXPECT_EQ(enable.text, "Порт недоступен");
    EXPECT_TRUE(driver->ECRSerialNum().empty());
    EXPECT_EQ(Description(*driver).find("Виртуальный"), std::string::npos);
    std::string report;
    EXPECT_EQ(driver->TestConnection(driver->PortNumberSetting(), 115200, "0000", report, false),
              rc::kPortUnavailable);
  }
  int waiting = 0;
  ASSERT_EQ(::ioctl(master, FIONREAD, &waiting), 0);
  EXPECT_EQ(waiting, 0) << "bytes reached the line of FELIKS_COM0";
  ::unsetenv("FELIKS_COM0");
  ::close(slave);
  ::close(master);
}

TEST(VirtualRegisterChoice, TheSwitchIsASettingOffByDefault) {
  auto driver = CreateDriver();
  const framework::TSettingStruct* setting = driver->FindSetting("VirtualDevice");
  ASSERT_NE(setting, nullptr);
  EXPECT_EQ(setting->ValueType, framework::dtBoolean);
  EXPECT_EQ(setting->Value, Variant(false));
  EXPECT_FALSE(setting->Name.empty());
  EXPECT_FALSE(setting->Description.empty());
  EXPECT_FALSE(driver->VirtualRegisterChosen());
  EXPECT_EQ(Description(*driver).find("Виртуальный"), std::string::npos);
  // The host switches it on (its Boolean rules: "True" in any case, any non-zero number).
  VariantArray table({ArrayBound{0, 2}, ArrayBound{0, 1}});
  table.Elements()[0] = Variant(std::string("VirtualDevice"));
  table.Elements()[1] = Variant("True");
  ASSERT_TRUE(Call(*driver, "SetSettings", List({Variant(std::move(table))})).ok);
  EXPECT_TRUE(driver->VirtualRegisterChosen());
  EXPECT_NE(Description(*driver).find("Виртуальный ККМ"), std::string::npos);
}

}  // namespace
}  // namespace feliks::fiscal::testing
