// IDispatch over the dispatch core, as a host calls it: names, identifiers and flags, the call
// frame taken last-first, write-back, exception information, and the late-bound client talking
// to it.
#include <windows.h>

#include <gtest/gtest.h>
#include <oleauto.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/late_bound.h"
#include "framework/base_object.h"
#include "framework/object_factory.h"
#include "com/com_ptr_win32.h"
#include "win32/driver_dispatch_win32.h"
#include "com/late_bound_dispatch_win32.h"
#include "com/variant_convert_win32.h"

namespace feliks::win32 {
namespace {

using framework::ParamArray;

// A driver object with one method of each shape the host meets.
class TProbe : public framework::TBaseObject {
 public:
  // Registration order gives the DISPIDs: Echo 0, Throw 1, Проверка 2, the second Echo 3, Pub 4.
  void Initialize() override {
    TBaseObject::Initialize();
    RegisterPrivateMethod("Echo", &TProbe::Echo);
    RegisterPrivateMethod("Throw", &TProbe::Throw);
    RegisterPrivateMethod("Проверка", &TProbe::Echo);
    RegisterPrivateMethod("Echo", &TProbe::Throw);  // a duplicate name: never reached
    RegisterPublicMethod("Pub", &TProbe::Pub);
  }

 private:
  // Returns its first argument, stores "out" into the second and the kind name of the first
  // into the third.
  Variant Echo(ParamArray& params) {
    // Echo writes into the argument array; only arguments passed by reference carry these writes
    // back to the host.
    if (params.size() > 1) params[1] = "out";
    if (params.size() > 2) params[2] = std::string(VarKindName(params[0].Kind()));
    return params.empty() ? Variant() : params[0];
  }
  Variant Throw(ParamArray&) { throw std::runtime_error("сбой"); }
  // InData 0: success with OutData [1, 2]; otherwise fails with that code.
  int Pub(const Variant& inData, Variant& outData, int, std::string&) {
    // The returned code becomes the host's Boolean: 0 gives True with OutData [1, 2], any other
    // code gives False with OutData [code, text].
    const int code = inData.IsEmpty() ? 0 : inData.ToInt();
    if (code == 0) outData = VariantArray::FromList({Variant(1), Variant(2)});
    return code;
  }
};

class Binding : public ::testing::Test {
 protected:
  // The released raw pointer goes to ComPtr::Adopt, which then owns the dispatch object for the
  // fixture's life.
  Binding()
      : dispatch_(ComPtr<IDispatch>::Adopt(
            std::make_unique<DriverDispatch>(framework::CreateObject<TProbe>()).release())) {}

  DISPID Id(const wchar_t* name) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    // Starts from an unused value, so a lookup that leaves id untouched shows up in the tests.
    DISPID id = 12345;
    dispatch_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    return id;
  }

  // Invokes with the arguments in host order (first argument first).
  HRESULT Call(DISPID id, std::span<VARIANT> hostOrder, VARIANT* result = nullptr,
               WORD flags = DISPATCH_METHOD) {
    // DISPPARAMS holds the arguments last-first, so host order {a, b, c} becomes frame {c, b, a}.
    std::vector<VARIANT> frame(hostOrder.rbegin(), hostOrder.rend());
    DISPPARAMS params{frame.data(), nullptr, static_cast<UINT>(frame.size()), 0};
    ClearException();
    // Set to an unused value so a test can tell whether Invoke wrote the argument position.
    argError_ = 999;
    const HRESULT hr = dispatch_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result,
                                         &exception_, &argError_);
    // Copied back reversed, so the caller's array shows what Invoke left in the frame.
    std::copy(frame.rbegin(), frame.rend(), hostOrder.begin());
    return hr;
  }

  ~Binding() override { ClearException(); }

  void ClearException() {
    SysFreeString(exception_.bstrSource);
    SysFreeString(exception_.bstrDescription);
    // Zeroed after freeing, so the next clear frees nothing twice; SysFreeString ignores null.
    exception_ = EXCEPINFO{};
  }

  // The target must stay alive for the whole Invoke, because the callee writes through the
  // pointer.
  static VARIANT Ref(VARIANT* target) {
    VARIANT v;
    V_VT(&v) = VT_BYREF | VT_VARIANT;
    V_VARIANTREF(&v) = target;
    return v;
  }
  static VARIANT Int(LONG n) {
    VARIANT v;
    V_VT(&v) = VT_I4;
    V_I4(&v) = n;
    return v;
  }

  ComPtr<IDispatch> dispatch_;
  EXCEPINFO exception_{};
  UINT argError_ = 0;
};

TEST_F(Binding, NamesResolveCaseInsensitivelyToTheFirstEntry) {
  EXPECT_EQ(Id(L"Echo"), 0);
  EXPECT_EQ(Id(L"eCHO"), 0);  // the duplicate at index 3 is never found
  EXPECT_EQ(Id(L"ПРОВЕРКА"), 2);
  EXPECT_EQ(Id(L"pub"), 4);

  // A name that is not found leaves -1 in its slot and fails the call.
  LPOLESTR names[] = {const_cast<LPOLESTR>(L"Missing"), const_cast<LPOLESTR>(L"arg")};
  DISPID ids[2] = {7, 8};
  EXPECT_EQ(dispatch_->GetIDsOfNames(IID_NULL, names, 2, LOCALE_USER_DEFAULT, ids), E_NOTIMPL);
  EXPECT_EQ(ids[0], -1);
  EXPECT_EQ(ids[1], 8);  // further names are not resolved

  // No type information is offered: the count is 0 and GetTypeInfo is not implemented.
  UINT count = 5;
  EXPECT_EQ(dispatch_->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 0u);
  ITypeInfo* info = nullptr;
  EXPECT_EQ(dispatch_->GetTypeInfo(0, 0, &info), E_NOTIMPL);
}

TEST_F(Binding, IdentifiersAndFlagsOutsideTheTableAreRefusedWithoutRunningAnything) {
  ScopedVariant out;
  VARIANT args[] = {Int(1), Ref(out.get())};
  EXPECT_EQ(Call(100000, args), E_FAIL);
  // A property put or a property get alone is refused; only a method call runs.
  EXPECT_EQ(Call(0, args, nullptr, DISPATCH_PROPERTYPUT), E_FAIL);
  EXPECT_EQ(Call(0, args, nullptr, DISPATCH_PROPERTYGET), E_FAIL);
  // 5 is one past the last entry, and negative identifiers are refused as well.
  EXPECT_TRUE(FAILED(Call(5, args)));
  EXPECT_TRUE(FAILED(Call(-3, args)));
  EXPECT_EQ(V_VT(out.get()), VT_EMPTY);  // nothing ran, nothing was written

  ScopedVariant result;
  // A method call combined with a property get is accepted and returns a result.
  EXPECT_EQ(Call(0, args, result.get(), DISPATCH_METHOD | DISPATCH_PROPERTYGET), S_OK);
}

TEST_F(Binding, ArgumentsArriveInHostOrderAndReferencesReceiveTheElements) {
  ScopedVariant second, third;
  VARIANT i2;
  V_VT(&i2) = VT_I2;
  V_I2(&i2) = 9;
  VARIANT args[] = {i2, Ref(second.get()), Ref(third.get())};
  ScopedVariant result;
  ASSERT_EQ(Call(0, args, result.get()), S_OK);
  EXPECT_EQ(FromVariant(*result.get()), Variant(std::int32_t{9}));  // 16-bit widened
  EXPECT_EQ(FromVariant(*second.get()), Variant("out"));
  // The kind name is Int32, so the 16-bit value was widened before Echo saw it.
  EXPECT_EQ(FromVariant(*third.get()), Variant(VarKindName(VarKind::Int32)));
  EXPECT_EQ(V_VT(&args[0]), VT_I2);  // a by-value argument stays as the caller built it
}

TEST_F(Binding, PublicMethodsReportFailuresInOutDataAndRefuseAMissingTimeOut) {
  ScopedVariant out;
  V_VT(out.get()) = VT_BSTR;
  V_BSTR(out.get()) = SysAllocString(L"host value");
  VARIANT two[] = {Int(0), Ref(out.get())};
  // Without the third, Timeout argument the call is refused before Pub runs, and OutData keeps the
  // host's string.
  EXPECT_EQ(Call(Id(L"Pub"), two), E_INVALIDARG);
  EXPECT_EQ(std::wstring(V_BSTR(out.get())), L"host value");

  VARIANT failing[] = {Int(1007), Ref(out.get()), Int(0)};
  ScopedVariant result;
  ASSERT_EQ(Call(Id(L"Pub"), failing, result.get()), S_OK);
  // A nonzero code still returns S_OK; the failure shows as False plus the code and a non-empty
  // message in OutData.
  EXPECT_EQ(FromVariant(*result.get()), Variant(false));
  const Variant error = FromVariant(*out.get());
  ASSERT_TRUE(error.IsArray());
  EXPECT_EQ(error.AsArray().At(0), Variant(std::int32_t{1007}));
  EXPECT_FALSE(error.AsArray().At(1).AsString().empty());

  VARIANT ok[] = {Int(0), Ref(out.get()), Int(0)};
  ASSERT_EQ(Call(Id(L"Pub"), ok, result.get()), S_OK);
  EXPECT_EQ(FromVariant(*result.get()), Variant(true));
  EXPECT_EQ(FromVariant(*out.get()), Variant(VariantArray::FromList({Variant(1), Variant(2)})));
}

TEST_F(Binding, AnExceptionReachesTheHostAsExceptionInformation) {
  VARIANT none[] = {Int(0)};
  ASSERT_EQ(Call(Id(L"Throw"), none), DISP_E_EXCEPTION);
  // The text of the C++ exception becomes the description, and the source names its type.
  EXPECT_EQ(exception_.scode, 1001);
  EXPECT_EQ(std::wstring(exception_.bstrDescription), L"сбой");
  EXPECT_NE(std::wstring(exception_.bstrSource).find(L"runtime_error"), std::wstring::npos);

  // Null exception and argument-error pointers are allowed.
  DISPPARAMS params{none, nullptr, 1, 0};
  EXPECT_EQ(dispatch_->Invoke(Id(L"Throw"), IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr,
                              nullptr),
            DISP_E_EXCEPTION);  // no exception slot given: no crash either
}

// Write-back goes on past a slot that cannot take its value: the later argument is still filled,
// and the call then fails with the write-back error.
TEST_F(Binding, AWriteBackTypeErrorIsReportedAfterTheOtherArgumentsAreWritten) {
  LONG number = 5;
  VARIANT typedSlot;
  V_VT(&typedSlot) = VT_BYREF | VT_I4;
  V_I4REF(&typedSlot) = &number;
  ScopedVariant third;
  VARIANT args[] = {Int(3), typedSlot, Ref(third.get())};  // "out" cannot go into a LONG
  EXPECT_EQ(Call(0, args), DISP_E_EXCEPTION);
  EXPECT_EQ(exception_.scode, 1001);
  EXPECT_EQ(Narrow(exception_.bstrDescription), kWriteBackErrorText);
  // Host position i lies at frame position n-1-i; with n=3 and i=1 that is 1.
  EXPECT_EQ(argError_, 1u);  // frame position of the host's second argument
  EXPECT_EQ(number, 5);
  EXPECT_EQ(FromVariant(*third.get()), Variant(VarKindName(VarKind::Int32)));
}

TEST_F(Binding, TheLateBoundClientCallsByNameAndReadsReferencesBack) {
  // The client resolves names case-insensitively ("echo"), and the byRef flags decide which
  // entries of args receive the callee's writes.
  DispatchObject client(dispatch_);
  std::array<Variant, 3> args{Variant(std::int32_t{4}), Variant("in"), Variant()};
  const std::array<bool, 3> byRef{false, true, false};
  EXPECT_EQ(client.CallMethod("echo", args, byRef), Variant(std::int32_t{4}));
  EXPECT_EQ(args[1], Variant("out"));
  EXPECT_EQ(args[2], Variant());  // by value: the callee's change stays in the frame

  try {
    client.CallMethod("Throw", args);
    ADD_FAILURE() << "no error";
  } catch (const LateBoundError& error) {
    // The host-side description comes back as the text of LateBoundError, as does the failure for
    // an unknown name.
    EXPECT_STREQ(error.what(), "сбой");
  }
  EXPECT_THROW(client.CallMethod("NoSuchMethod", args), LateBoundError);
}

TEST_F(Binding, AnObjectReferenceTravelsAsTheSameAutomationObject) {
  VARIANT object;
  V_VT(&object) = VT_DISPATCH;
  V_DISPATCH(&object) = dispatch_.get();
  // A VT_DISPATCH argument is kept as a Dispatch Variant; converting it back yields the same
  // interface pointer, and it can still be called by name.
  const Variant held = FromVariant(object);
  ASSERT_EQ(held.Kind(), VarKind::Dispatch);
  ScopedVariant back;
  ToVariant(held, *back.get());
  EXPECT_EQ(V_DISPATCH(back.get()), dispatch_.get());
  std::array<Variant, 1> args{Variant("ping")};
  EXPECT_EQ(held.AsDispatch()->CallMethod("Echo", args), Variant("ping"));
}

}  // namespace
}  // namespace feliks::win32
