// TNativeProxyVorn against the test component library (fixture_component.cpp).
#include "addins/native_proxy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "addins/com_proxy.h"
#include "addins/library.h"
#include "core/result_codes.h"

namespace feliks::addins {
namespace {

// Path of the test component library, taken from the FELIKS_TEST_COMPONENT macro, so every test
// here loads the same file.
constexpr const char* kComponent = FELIKS_TEST_COMPONENT;

// Each test starts with a proxy that has already loaded the object "TestDriver" from the component
// library, and collects the component's error reports in reports.
class NativeProxy : public testing::Test {
 protected:
  void SetUp() override {
    // The handler copies each text, because a string_view is only known to be valid while the
    // callback runs.
    proxy.OnErrorReport = [this](std::string_view text) { reports.emplace_back(text); };
    std::string description;
    // A failed load stops the test at setup, and the loader's description is printed with the
    // failure.
    ASSERT_EQ(proxy.LoadLib(description), 0) << description;
  }
  // ret and description are shared by every call, so a test reads the result and error text of the
  // last call; params is passed by reference, so values the component writes back show up in the
  // caller's vector.
  int Call(std::string_view method, TParams& params) {
    return proxy.CallMethod(method, params, ret, description);
  }

  // The object name is looked up inside the library; FailuresToLoad shows that an unknown name
  // such as "Nobody" makes the load fail.
  TNativeProxyVorn proxy{"TestDriver", kComponent};
  std::vector<std::string> reports;
  Variant ret;
  std::string description;
};

TEST_F(NativeProxy, CallsAMethodByEitherNameAndReadsBackItsParameters) {
  // Seven slots for the method's parameters; the call overwrites indices 0, 3 and 5 with the
  // component's values, which shows that parameters travel both ways.
  TParams params{Variant(""),    Variant(""),    Variant(""), Variant(std::int32_t{0}),
                 Variant(false), Variant(false), Variant("")};
  ASSERT_EQ(Call("GetDescription", params), 0) << description;
  EXPECT_EQ(ret, Variant(true));
  EXPECT_EQ(params[0], Variant("Тестовый драйвер"));
  EXPECT_EQ(params[3], Variant(std::int32_t{2004}));
  EXPECT_EQ(params[5], Variant(true));

  TParams none;
  // The method is called here by its other name and with no parameters, and it returns the version
  // text.
  ASSERT_EQ(Call("ПОЛУЧИТЬВЕРСИЮ", none), 0);
  EXPECT_EQ(ret, Variant("1.2.3"));
}

TEST_F(NativeProxy, WrongParameterCountIsRefusedBeforeTheComponentRuns) {
  TParams three{Variant(1.0), Variant(2.0), Variant(3.0)};
  // The proxy checks the count against the method's declared parameters and refuses with
  // kBadParameters.
  EXPECT_EQ(Call("Two", three), rc::kBadParameters);
  TParams none;
  // "Log" returns the component's call log; an empty log proves that "Two" was never entered.
  ASSERT_EQ(Call("Log", none), 0);
  EXPECT_EQ(ret, Variant(""));  // "Two" never ran
  // A refused call leaves the caller's vector at its original size.
  EXPECT_EQ(three.size(), 3u);
}

TEST_F(NativeProxy, AMethodLargerThanTheCallBufferIsRefused) {
  // 1002 default-constructed parameters, one more than the figure 1001 that the refusal text must
  // name.
  TParams many(1002);
  EXPECT_EQ(Call("Many", many), rc::kBadParameters);
  EXPECT_NE(description.find("1001"), std::string::npos) << description;
}

TEST_F(NativeProxy, UnknownMethodGives1003) {
  TParams none;
  EXPECT_EQ(Call("NoSuchMethod", none), rc::kCommandNotSupported);
}

// The int32 maximum is sent as a 64-bit integer, while 7 is sent as a 32-bit one and true as a
// Boolean.
TEST_F(NativeProxy, IntegersTravelBy32Or64BitsAndBooleansAsBooleans) {
  TParams params{Variant(std::int32_t{2147483647}), Variant(std::int32_t{7}), Variant(true)};
  ASSERT_EQ(Call("Types", params), 0) << description;
  EXPECT_EQ(ret, Variant("17:2147483647,3,11"));
  // The component got the 64-bit value; its copy comes back as a double.
  EXPECT_EQ(params[0], Variant(2147483647.0));
  // A value that was sent as 32 bits comes back unchanged as an int32.
  EXPECT_EQ(params[1], Variant(std::int32_t{7}));
}

// The component replaces the text with a longer one, so the proxy must read the new length instead
// of reusing the old block.
TEST_F(NativeProxy, TextGrowingInPlaceComesBackWhole) {
  TParams params{Variant("Чек")};
  ASSERT_EQ(Call("Grow", params), 0) << description;
  EXPECT_EQ(params[0], Variant("Чек и ещё немного текста, длиннее исходного"));
  EXPECT_EQ(proxy.BlocksInUse(), 0u);  // the call's texts went back to the memory manager
}

TEST_F(NativeProxy, ValuesTheHostCannotTakeFailTheCall) {
  TParams none;
  // A date result is refused as a whole: the code is kUnknownError, the text names the unsupported
  // type and ret stays empty.
  EXPECT_EQ(Call("ReturnDate", none), rc::kUnknownError);
  EXPECT_EQ(description, "Неподдерживаемый тип данных");
  EXPECT_TRUE(ret.IsEmpty());

  TParams matrix{Variant(VariantArray::Make2D(2, 2))};
  EXPECT_EQ(Call("Echo", matrix), rc::kUnknownError);
  EXPECT_EQ(description, "Неподдерживаемый тип массива.");
  // The array was refused while the call was being prepared, and still no block is left behind.
  EXPECT_EQ(proxy.BlocksInUse(), 0u);
}

TEST_F(NativeProxy, ComponentErrorsAreReportedAndDoNotChangeTheResult) {
  TParams none;
  // A component's error report goes only to OnErrorReport; the call still returns 0, and ret holds
  // an empty Variant.
  EXPECT_EQ(Call("Fail", none), 0);
  EXPECT_EQ(ret, Variant());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], "сломано");
}

TEST_F(NativeProxy, DynamicMethodsAreCalledThroughTheTable) {
  TParams params{Variant("x")};
  ASSERT_EQ(Call("Dynamic", params), 0);
  EXPECT_EQ(ret, Variant("dynamic 3 x"));
}

TEST_F(NativeProxy, EventsAndPropertyReadsReachTheOwner) {
  std::vector<std::string> events;
  // Source, message and data are joined with '|' so that one string comparison checks all three.
  proxy.OnExternalEvent = [&](std::string_view s, std::string_view m, std::string_view d) {
    events.push_back(std::string(s) + "|" + std::string(m) + "|" + std::string(d));
  };
  proxy.OnReadWriteProperty = [](std::string_view name, Variant& value, bool read) {
    if (read) value = Variant("value of " + std::string(name));
  };
  TParams none;
  ASSERT_EQ(Call("RaiseEvent", none), 0);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], "Источник|Сообщение|Данные");

  TParams name{Variant("Port")};
  ASSERT_EQ(Call("ReadHostProperty", name), 0);
  EXPECT_EQ(ret, Variant("value of Port"));

  // With no property handler set, the call still succeeds, and the component gets back its own
  // fallback answer.
  proxy.OnReadWriteProperty = nullptr;
  ASSERT_EQ(Call("ReadHostProperty", name), 0);
  EXPECT_EQ(ret, Variant("no answer"));
}

TEST_F(NativeProxy, UnloadReleasesTheComponentAndLaterCallsGive1005) {
  TParams none;
  // UnloadLib releases the component, and any call after that is refused with
  // kDeviceNotInitialized.
  proxy.UnloadLib();
  EXPECT_FALSE(proxy.Loaded());
  EXPECT_EQ(Call("GetVersion", none), rc::kDeviceNotInitialized);
  proxy.UnloadLib();  // twice is harmless
}

TEST(NativeProxyLoad, CallBeforeLoadGives1005) {
  TNativeProxyVorn proxy("TestDriver", kComponent);
  TParams none;
  Variant ret;
  std::string description;
  EXPECT_EQ(proxy.CallMethod("GetVersion", none, ret, description), rc::kDeviceNotInitialized);
}

TEST(NativeProxyLoad, FailuresToLoad) {
  struct Case {
    const char* object;
    std::string file;
    int code;
    std::string description;
  } cases[] = {
      {"TestDriver", "/nonexistent/component.so", rc::kLibraryNotFound, ""},
      {"Nobody", kComponent, rc::kUnknownError, "Неизвстное имя объекта [Nobody]"},
  };
  for (const Case& c : cases) {
    TNativeProxyVorn proxy(c.object, c.file);
    // description starts out as "stale" so the test proves that LoadLib overwrites it, and clears
    // it for a missing file.
    std::string description = "stale";
    EXPECT_EQ(proxy.LoadLib(description), c.code) << c.object;
    EXPECT_EQ(description, c.description);
    EXPECT_FALSE(proxy.Loaded());
  }
}

TEST(NativeProxyLoad, AFileThatIsNoLibraryFailsWith1001AndTheSystemText) {
  // A plain text file placed next to the component, so the loader finds the file but cannot load
  // it as a library.
  const std::string notALibrary = std::string(kComponent) + ".txt";
  {
    FILE* f = std::fopen(notALibrary.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("not a library", f);
    std::fclose(f);
  }
  TNativeProxyVorn proxy("TestDriver", notALibrary);
  std::string description;
  EXPECT_EQ(proxy.LoadLib(description), rc::kUnknownError);
  EXPECT_FALSE(description.empty());
  std::remove(notALibrary.c_str());
}

TEST(NativeProxyLoad, ALoadedCopyIsReleasedWhenTheProxyGoes) {
  const std::string file = kComponent;
  {
    TNativeProxyVorn proxy("TestDriver", file);
    std::string description;
    ASSERT_EQ(proxy.LoadLib(description), 0);
    proxy.SetLocale("rus_RUS");
  }
  // A second load in the same process finds a fresh library with no component left alive.
  TDynamicLibrary library;
  std::string error;
  ASSERT_TRUE(library.Load(file, error)) << error;
  // The export is cast to a function that takes no arguments and uses the FELIKS_NATIVE_CALL
  // convention; Export returns null and fills error when the name is absent.
  auto live = reinterpret_cast<int(FELIKS_NATIVE_CALL*)()>(library.Export("LiveComponents", error));
  ASSERT_NE(live, nullptr) << error;
  EXPECT_EQ(live(), 0);
}

TEST(ComProxyWithoutCom, LoadFailsClearly) {
#if defined(_WIN32)
  GTEST_SKIP() << "COM exists here";
#else
  // Where COM is not available, the COM proxy refuses to load with kCommandNotSupported and
  // kComUnavailable, and any later call is refused as not initialised.
  TCOMProxyVorn proxy("Some.Component");
  std::string description;
  EXPECT_EQ(proxy.LoadLib(description), rc::kCommandNotSupported);
  EXPECT_EQ(description, kComUnavailable);
  TParams none;
  Variant ret;
  EXPECT_EQ(proxy.CallMethod("GetVersion", none, ret, description), rc::kDeviceNotInitialized);
#endif
}

}  // namespace
}  // namespace feliks::addins
