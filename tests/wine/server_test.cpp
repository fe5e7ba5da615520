// The in-process server plumbing: class factory, unload accounting and self-registration for
// the machine and for the current user.
#include <windows.h>

#include <gtest/gtest.h>
#include <olectl.h>

#include <string>

#include "win32/class_factory_win32.h"
#include "com/com_ptr_win32.h"
#include "win32/module_lock_win32.h"
#include "win32/registration_win32.h"
#include "win32/server_class_win32.h"

namespace feliks::win32 {
namespace {

TEST(ClassFactory, MakesANewDriverObjectForEachInstance) {
  // The served table holds only the driver's class, so the factory is reached through the same
  // lookup the DLL entry points use.
  const ServerClass* served[] = {&DriverClass()};
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(GetClassObject(served, DriverClass().clsid, IID_IClassFactory,
                           reinterpret_cast<void**>(factory.Out())),
            S_OK);
  // Holding the factory alone counts as module use, so DllCanUnloadNow must refuse while a client
  // keeps it.
  EXPECT_TRUE(ModuleInUse());

  ComPtr<IDispatch> first, second;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(first.Out())),
            S_OK);
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(second.Out())),
            S_OK);
  // Each CreateInstance yields a distinct object; the factory never hands back a shared instance.
  EXPECT_NE(first.get(), second.get());

  ComPtr<IUnknown> outer;
  void* none = nullptr;
  // A non-null outer unknown asks for aggregation, which the factory refuses.
  EXPECT_EQ(factory->CreateInstance(first.get(), IID_IUnknown, &none), CLASS_E_NOAGGREGATION);
  // Asking for an interface the object lacks gives E_NOINTERFACE; in both failures the out
  // pointer, checked next, stays null.
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);

  // Releasing both objects and then the factory should bring the module's use back to zero.
  first = ComPtr<IDispatch>();
  second = ComPtr<IDispatch>();
  factory = ComPtr<IClassFactory>();
  EXPECT_FALSE(ModuleInUse());  // DllCanUnloadNow may now say yes

  const CLSID other{0x12345678, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
  // A CLSID that is not in the served table is refused before any factory exists.
  EXPECT_EQ(GetClassObject(served, other, IID_IClassFactory, &none), CLASS_E_CLASSNOTAVAILABLE);
}

TEST(Registration, CommandLineNamesTheScope) {
  // A null or empty command line means machine scope. The words are matched without regard to
  // case, and an unknown word yields no scope at all, so the caller can reject it.
  EXPECT_EQ(ScopeFromCommandLine(nullptr), RegistrationScope::Machine);
  EXPECT_EQ(ScopeFromCommandLine(L""), RegistrationScope::Machine);
  EXPECT_EQ(ScopeFromCommandLine(L"Machine"), RegistrationScope::Machine);
  EXPECT_EQ(ScopeFromCommandLine(L"user"), RegistrationScope::User);
  EXPECT_EQ(ScopeFromCommandLine(L"USER"), RegistrationScope::User);
  EXPECT_FALSE(ScopeFromCommandLine(L"everyone").has_value());
}

// Reads a REG_SZ value, where a null name means the key's default value. Any failure, including a
// missing key, gives "<missing>", so absence shows as readable text in assertion output. The size
// passed to RegGetValueW is in bytes.
std::wstring ReadValue(HKEY root, const std::wstring& path, const wchar_t* name) {
  wchar_t buffer[1024] = {};
  DWORD size = sizeof buffer;
  if (RegGetValueW(root, path.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer, &size) !=
      ERROR_SUCCESS) {
    return L"<missing>";
  }
  return buffer;
}

// A class of its own, so the test never touches the driver's real registration.
framework::ObjectPtr<framework::TBaseObject> NoObject() {
  // Returns no object; the registration tests need only the class's identifiers and names.
  return nullptr;
}
const ServerClass kProbeClass{
    {0x5C0FFEE1, 0x0B1E, 0x4A1B, {0x9E, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}},
    L"FeliksTest.Registration",
    L"Registration probe",
    &NoObject,
};

TEST(Registration, PerUserRegistrationWritesTheClassKeysUnderTheUsersClasses) {
  // User scope writes under HKEY_CURRENT_USER\Software\Classes, the per-user part of the merged
  // HKEY_CLASSES_ROOT view.
  const std::wstring classKey = L"Software\\Classes\\CLSID\\{5C0FFEE1-0B1E-4A1B-9E11-223344556677}";
  const std::wstring progKey = L"Software\\Classes\\FeliksTest.Registration";
  // The path is stored as given in InprocServer32, so the file need not exist for registration to
  // succeed.
  ASSERT_EQ(RegisterServerClass(kProbeClass, RegistrationScope::User, L"C:\\drv\\probe.dll"), S_OK);
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, classKey, nullptr), L"Registration probe");
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, classKey + L"\\InprocServer32", nullptr),
            L"C:\\drv\\probe.dll");
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, classKey + L"\\InprocServer32", L"ThreadingModel"),
            L"Apartment");
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, classKey + L"\\ProgID", nullptr),
            L"FeliksTest.Registration");
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, progKey + L"\\CLSID", nullptr),
            L"{5C0FFEE1-0B1E-4A1B-9E11-223344556677}");

  EXPECT_EQ(UnregisterServerClass(kProbeClass, RegistrationScope::User), S_OK);
  // Unregistering removes both the CLSID's server key and the ProgID's CLSID link.
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, classKey + L"\\InprocServer32", nullptr), L"<missing>");
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, progKey + L"\\CLSID", nullptr), L"<missing>");
  // Removing what is already gone is not an error (a second "regsvr32 /u").
  EXPECT_EQ(UnregisterServerClass(kProbeClass, RegistrationScope::User), S_OK);
}

TEST(Registration, ThisModulePathNamesTheRunningFile) {
  const std::wstring path = ThisModulePath();
  // ThisModulePath reports the module the code runs in; here that is the test executable, whose
  // file name contains "win32_tests".
  EXPECT_NE(path.find(L"win32_tests"), std::wstring::npos);
}

}  // namespace
}  // namespace feliks::win32
