// TCOMProxyVorn: loads a COM add-in of the host platform by its programmatic identifier, gives
// it this proxy as its host (IExtWndsSupport, IStatusLine, IPropertyProfile, IAsyncEvent,
// IErrorLog, IDispatch) and calls its methods through ILanguageExtender.
//
// Only Windows has COM (com_proxy_win32.cpp). Elsewhere (com_proxy_posix.cpp) LoadLib answers
// 1003 with a text saying so, and every call answers 1005.
#pragma once

#include <memory>

#include "addins/proxy_vorn.h"

namespace feliks::addins {

inline constexpr std::string_view kComUnavailable =
    "Компоненты COM можно загрузить только в Windows";

class TCOMProxyVorn : public TCustomProxyVorn {
 public:
  explicit TCOMProxyVorn(std::string addinName);
  ~TCOMProxyVorn() override;

  int LoadLib(std::string& resultDescription) override;
  void UnloadLib() override;
  void SetLocale(std::string_view locale) override;
  using TCustomProxyVorn::CallMethod;
  int CallMethod(std::string_view methName, TParams& params, Variant& retValue,
                 std::string& resultDescription) override;

  struct Impl;  // the platform's part

 private:
  std::unique_ptr<Impl> FImpl;
};

}  // namespace feliks::addins
