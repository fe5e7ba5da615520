// TCOMProxyVorn against the COM test add-in (fixture_com_win32.cpp), registered for the current
// user by the test itself. Windows (or Wine) only.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "addins/com_proxy.h"
#include "core/late_bound.h"
#include "core/result_codes.h"
#include "core/text.h"
#include "framework/base_vorn_device.h"
#include "framework/object_factory.h"

namespace feliks::addins {
namespace {

// The add-in's path is fixed at build time by FELIKS_TEST_COM_ADDIN and is UTF-8, so it is widened
// before it reaches LoadLibraryW.
constexpr const char* kAddIn = FELIKS_TEST_COM_ADDIN;
constexpr const char* kProgId = "FeliksTest.AddIn";

// Registers the add-in once for the whole program.
class Registration : public testing::Environment {
 public:
  // Loads the add-in and calls its own DllRegisterServer, so "FeliksTest.AddIn" resolves to the
  // add-in's class before any test creates a proxy; each ASSERT stops the set-up at the first step
  // that fails.
  void SetUp() override {
    const std::u16string path = text::Utf8ToUtf16(kAddIn);
    // The cast relies on wchar_t being 16 bits wide, as it is on Windows, so the char16_t text can
    // be handed over as it is.
    module_ = LoadLibraryW(reinterpret_cast<const wchar_t*>(path.c_str()));
    ASSERT_NE(module_, nullptr);
    auto reg = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
        reinterpret_cast<void*>(GetProcAddress(module_, "DllRegisterServer")));
    ASSERT_NE(reg, nullptr);
    ASSERT_EQ(reg(), S_OK);
  }
  // A null module_ means SetUp failed before or at loading, so there is nothing to unregister; the
  // keys are removed before FreeLibrary because the unregister function lives inside the module.
  void TearDown() override {
    if (module_ == nullptr) return;
    auto unreg = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
        reinterpret_cast<void*>(GetProcAddress(module_, "DllUnregisterServer")));
    if (unreg != nullptr) unreg();
    FreeLibrary(module_);
  }

 private:
  HMODULE module_ = nullptr;
};
// The constant exists only so that the environment is registered during static initialisation;
// gtest owns the Registration object from here on.
const auto* const kRegistration = testing::AddGlobalTestEnvironment(new Registration);

class ComProxy : public testing::Test {
 protected:
  // Each test gets its own proxy, loaded afresh; the locale is set after loading, and
  // GetDescription reports it back as "Locale rus_RUS".
  void SetUp() override {
    std::string description;
    ASSERT_EQ(proxy.LoadLib(description), 0) << description;
    proxy.SetLocale("rus_RUS");
  }
  // The return value goes to ret and any error text to description, both fields of the fixture, so
  // a test reads them after each Call.
  int Call(std::string_view method, TParams& params) {
    return proxy.CallMethod(method, params, ret, description);
  }
  TCOMProxyVorn proxy{kProgId};
  Variant ret;
  std::string description;
};

// The component declares seven parameters for GetDescription and fills only elements 0, 1 and 3,
// so the other four just take up their places and are not checked.
TEST_F(ComProxy, CallsMethodsAndCopiesParametersBack) {
  TParams about{Variant(""),    Variant(""),    Variant(""), Variant(std::int32_t{0}),
                Variant(false), Variant(false), Variant("")};
  ASSERT_EQ(Call("GetDescription", about), 0) << description;
  EXPECT_EQ(ret, Variant(true));
  EXPECT_EQ(about[0], Variant("COM test driver"));
  EXPECT_EQ(about[1], Variant("Locale rus_RUS"));
  EXPECT_EQ(about[3], Variant(std::int32_t{2004}));

  // The add-in registers "Echo" and its FindMethod compares names without case, so "echo" reaches
  // it; the text comes back with "!" appended both in the parameter and as the return value.
  TParams echo{Variant("чек")};
  ASSERT_EQ(Call("echo", echo), 0) << description;
  EXPECT_EQ(echo[0], Variant("чек!"));
  EXPECT_EQ(ret, Variant("чек!"));
}

// "Fail" answers E_FAIL and the description has to start with the quoted text and a CRLF (rfind at
// position 0 is a starts-with test); an unknown name and a call after UnloadLib each give their
// own result code.
TEST_F(ComProxy, FailuresOfTheComponent) {
  TParams none;
  EXPECT_EQ(Call("Fail", none), rc::kUnknownError);
  EXPECT_EQ(description.rfind("Ошибка при вызове метода \"Fail\"\r\n", 0), 0u) << description;
  EXPECT_EQ(Call("NoSuchMethod", none), rc::kCommandNotSupported);
  proxy.UnloadLib();
  EXPECT_EQ(Call("GetVersion", none), rc::kDeviceNotInitialized);
}

TEST_F(ComProxy, ArgumentsThatCannotBeHandedOverFailTheCallCleanly) {
  // A C++ object is no automation object: the call fails with 1001 and the conversion's text,
  // the component is not called, and the proxy works on.
  class Local final : public LateBoundObject {
   public:
    Variant CallMethod(std::string_view, std::span<Variant>, std::span<const bool>) override {
      return {};
    }
  };
  TParams bad{Variant("чек"), Variant(std::shared_ptr<LateBoundObject>(std::make_shared<Local>()))};
  // The call fails before the component sees it, and the first argument must keep its value
  // because nothing was copied back.
  EXPECT_EQ(Call("echo", bad), rc::kUnknownError);
  EXPECT_FALSE(description.empty());
  EXPECT_EQ(bad[0], Variant("чек"));
  // A plain call straight afterwards shows that the failed conversion left the proxy usable.
  TParams echo{Variant("чек")};
  ASSERT_EQ(Call("echo", echo), 0) << description;
  EXPECT_EQ(echo[0], Variant("чек!"));
}

TEST_F(ComProxy, ExternalEventsReachTheOwner) {
  std::vector<std::string> events;
  // The add-in's RaiseEvent sends "Source", "Message" and "Data" through the host's IAsyncEvent;
  // this handler joins them with "|" so that a single string comparison checks all three.
  proxy.OnExternalEvent = [&](std::string_view s, std::string_view m, std::string_view d) {
    events.push_back(std::string(s) + "|" + std::string(m) + "|" + std::string(d));
  };
  TParams none;
  // RaiseEvent answers E_UNEXPECTED when the component never got a connection in Init, so a
  // successful call also shows that LoadLib gave it one.
  ASSERT_EQ(Call("RaiseEvent", none), 0) << description;
  EXPECT_EQ(ret, Variant(true));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], "Source|Message|Data");
}

TEST(ComProxyLoad, UnknownProgIdFailsWith1001) {
  // No keys are registered for this ProgID, so creating the component fails.
  TCOMProxyVorn proxy("FeliksTest.Nobody");
  std::string description;
  EXPECT_EQ(proxy.LoadLib(description), rc::kUnknownError);
  EXPECT_FALSE(description.empty());
}

TEST(ComProxyDevice, InitProxyVornWithACOMComponent) {
  auto driver = framework::CreateObject<framework::TBaseVornDevice>();
  // If this fails, params[4] carries the error text, which the assertion prints.
  framework::InvokeResult init = driver->CallMethod(
      "InitProxyVorn",
      {Variant(std::int32_t{1}), Variant(kProgId), Variant(""), Variant("M"), Variant("")});
  ASSERT_EQ(init.result, Variant(true)) << init.params[4].ToString();
  // LibVersion has to match the "3.2.1" that the add-in's GetVersion returns.
  EXPECT_EQ(driver->LibVersion(), "3.2.1");
  // FailOpen exists only because the add-in's GetParameters describes it in its XML.
  ASSERT_NE(driver->FindSetting("FailOpen"), nullptr);
  // The add-in reads the value as text with VARIANT_ALPHABOOL and compares it with "True" ignoring
  // case, so a Boolean true turns on the failing Open.
  driver->SetSettingValue("FailOpen", Variant(true));
  std::string description;
  EXPECT_EQ(driver->Enable(description), rc::kUnknownError);
  // "Bad port" and 7 are the text and the code that the add-in's Open stores for GetLastError.
  EXPECT_EQ(description, "Bad port [7]");
}

}  // namespace
}  // namespace feliks::addins
