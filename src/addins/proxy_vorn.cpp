/*
 * Base proxy: keeps the names, routes component error reports, and supplies defaults that do
 * nothing and answer success. The read-only CallMethod copies its list and calls the virtual one,
 * dropping what the component writes back.
 */
#include "addins/proxy_vorn.h"

namespace feliks::addins {

TCustomProxyVorn::TCustomProxyVorn(std::string addinName, std::string fileName, TLibType libType)
    : FAddinName(std::move(addinName)), FFileName(std::move(fileName)), FLibType(libType) {}

TCustomProxyVorn::~TCustomProxyVorn() = default;

void TCustomProxyVorn::Shutdown() {
  UnloadLib();
  // The event handler is cleared only after unloading, so an event the component raises during
  // Done still reaches it.
  OnExternalEvent = nullptr;
}

int TCustomProxyVorn::LoadLib(std::string& resultDescription) {
  resultDescription.clear();
  return 0;
}

int TCustomProxyVorn::CallMethod(std::string_view /*methName*/, TParams& /*params*/,
                                 Variant& retValue, std::string& resultDescription) {
  retValue = Variant();
  resultDescription.clear();
  return 0;
}

int TCustomProxyVorn::CallMethod(std::string_view methName, std::span<const Variant> params,
                                 Variant& retValue, std::string& resultDescription) {
  TParams copy(params.begin(), params.end());
  return CallMethod(methName, copy, retValue, resultDescription);
}

void TCustomProxyVorn::ReportError(std::string_view text) {
  if (OnErrorReport)
    OnErrorReport(text);
  else
    ShowErrorBox(text);
}

}  // namespace feliks::addins
