// No COM off Windows: a COM add-in cannot be created, and the proxy says so.
#include "addins/com_proxy.h"
#include "core/result_codes.h"

namespace feliks::addins {

struct TCOMProxyVorn::Impl {};

TCOMProxyVorn::TCOMProxyVorn(std::string addinName)
    : TCustomProxyVorn(std::move(addinName), std::string(), ltCOM) {}

TCOMProxyVorn::~TCOMProxyVorn() {
  Shutdown();
}

int TCOMProxyVorn::LoadLib(std::string& resultDescription) {
  resultDescription = kComUnavailable;
  return rc::kCommandNotSupported;
}

void TCOMProxyVorn::UnloadLib() {}

void TCOMProxyVorn::SetLocale(std::string_view) {}

int TCOMProxyVorn::CallMethod(std::string_view, TParams&, Variant& retValue,
                              std::string& resultDescription) {
  retValue = Variant();
  resultDescription.clear();
  return rc::kDeviceNotInitialized;
}

}  // namespace feliks::addins
