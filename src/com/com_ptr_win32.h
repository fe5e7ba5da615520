// The Windows COM toolkit shared by every layer that talks COM (the automation binding, the
// COM add-in proxy, the MSXML reader): owning handles for interface pointers, BSTRs, VARIANTs,
// SAFEARRAYs and exception information, the calling thread's apartment, UTF-8 <-> UTF-16 and
// the texts of a failed status. The VARIANT <-> Variant conversion is variant_convert_win32.h.
// Windows-only header (included by *_win32.cpp files only).
#pragma once

#include <oaidl.h>
#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include <string>
#include <string_view>
#include <utility>

namespace feliks::win32 {

// One reference to a COM interface; released when the holder goes.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  // Takes over a reference the caller already owns.
  static ComPtr Adopt(T* p) {
    ComPtr r;
    r.p_ = p;
    return r;
  }
  // Adds a reference of its own.
  static ComPtr Share(T* p) {
    if (p != nullptr) p->AddRef();
    return Adopt(p);
  }
  ComPtr(const ComPtr& o) : p_(o.p_) {
    if (p_ != nullptr) p_->AddRef();
  }
  ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ComPtr& operator=(ComPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~ComPtr() {
    if (p_ != nullptr) p_->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // Hands the reference to the caller (e.g. into an out parameter).
  T* Detach() { return std::exchange(p_, nullptr); }
  // Slot for functions that return a new reference through T**.
  T** Out() {
    *this = ComPtr();
    return &p_;
  }

 private:
  T* p_ = nullptr;
};

// A BSTR owned by the holder.
class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(std::wstring_view text)
      : b_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  ~Bstr() { SysFreeString(b_); }
  BSTR get() const { return b_; }
  BSTR Detach() { return std::exchange(b_, nullptr); }

 private:
  BSTR b_ = nullptr;
};

// A VARIANT cleared when the holder goes.
class ScopedVariant {
 public:
  ScopedVariant() { VariantInit(&v_); }
  ScopedVariant(const ScopedVariant&) = delete;
  ScopedVariant& operator=(const ScopedVariant&) = delete;
  ~ScopedVariant() { VariantClear(&v_); }
  VARIANT* get() { return &v_; }
  const VARIANT* get() const { return &v_; }

 private:
  VARIANT v_;
};

// A SAFEARRAY destroyed when the holder goes (unless detached into a VARIANT).
class ScopedSafeArray {
 public:
  explicit ScopedSafeArray(SAFEARRAY* a = nullptr) : a_(a) {}
  ScopedSafeArray(const ScopedSafeArray&) = delete;
  ScopedSafeArray& operator=(const ScopedSafeArray&) = delete;
  ScopedSafeArray(ScopedSafeArray&& o) noexcept : a_(std::exchange(o.a_, nullptr)) {}
  ScopedSafeArray& operator=(ScopedSafeArray&& o) noexcept {
    std::swap(a_, o.a_);
    return *this;
  }
  ~ScopedSafeArray() {
    if (a_ != nullptr) SafeArrayDestroy(a_);
  }
  SAFEARRAY* get() const { return a_; }
  SAFEARRAY* Detach() { return std::exchange(a_, nullptr); }

 private:
  SAFEARRAY* a_ = nullptr;
};

// The exception information a failed IDispatch::Invoke may fill; its strings are freed when
// the holder goes.
struct ScopedExcepInfo {
  EXCEPINFO info{};
  ScopedExcepInfo() = default;
  ScopedExcepInfo(const ScopedExcepInfo&) = delete;
  ScopedExcepInfo& operator=(const ScopedExcepInfo&) = delete;
  ~ScopedExcepInfo() {
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
  }
};

// COM for the calling thread, for as long as the holder lives. The host has usually done this
// already (then only a reference is added); a thread in the multithreaded apartment keeps its
// apartment.
class ComApartment {
 public:
  ComApartment() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  ~ComApartment() {
    if (SUCCEEDED(hr_)) CoUninitialize();
  }

 private:
  HRESULT hr_;
};

// UTF-8 <-> UTF-16 for BSTRs and wide Win32 calls.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view wide);
std::string Narrow(BSTR b);

// "0x80004005".
std::string HexCode(HRESULT status);
// The system's message for a status followed by its code ("Unspecified error (0x80004005)"),
// or the code alone when the system has no message.
std::string StatusText(HRESULT status);

}  // namespace feliks::win32
