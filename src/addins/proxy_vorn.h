// Component proxies: a driver object loads another driver component of the host platform (a
// COM add-in or a native-API library), plays the host's side for it and calls its methods by
// name with a list of variants.
//
// Order of use: create (with the names), set OnExternalEvent and OnReadWriteProperty, LoadLib,
// SetLocale, any number of CallMethod, UnloadLib, destroy. Every operation answers a result
// code (0 = success) and may fill a description; nothing is thrown to the caller.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/variant.h"

namespace feliks::addins {

enum TLibType { ltUnknown = 0, ltCOM = 1, ltNativeAPI = 2 };

// The parameter list of a call; the component may change its elements, which are copied back.
using TParams = std::vector<Variant>;

// An event the component raises: source, message, data.
using TExternalEvent =
    std::function<void(std::string_view source, std::string_view message, std::string_view data)>;
// The component reads (`read` true: fill `value`) or writes (`read` false: store `value`) a
// property of its host.
using TOnReadWriteProperty =
    std::function<void(std::string_view propName, Variant& value, bool read)>;
// An error report of the component, shown to the user at once.
using TOnErrorReport = std::function<void(std::string_view text)>;

class TCustomProxyVorn {
 public:
  TCustomProxyVorn(std::string addinName, std::string fileName, TLibType libType);
  virtual ~TCustomProxyVorn();
  TCustomProxyVorn(const TCustomProxyVorn&) = delete;
  TCustomProxyVorn& operator=(const TCustomProxyVorn&) = delete;

  const std::string& AddinName() const { return FAddinName; }
  const std::string& FileName() const { return FFileName; }
  TLibType LibType() const { return FLibType; }

  TExternalEvent OnExternalEvent;
  TOnReadWriteProperty OnReadWriteProperty;
  // Where the component's error reports go; unset, a platform message box shows them.
  TOnErrorReport OnErrorReport;

  virtual int LoadLib(std::string& resultDescription);
  virtual void UnloadLib() {}
  virtual void SetLocale(std::string_view /*locale*/) {}
  virtual int CallMethod(std::string_view methName, TParams& params, Variant& retValue,
                         std::string& resultDescription);
  // The same with a read-only list: the values the component writes back are dropped.
  int CallMethod(std::string_view methName, std::span<const Variant> params, Variant& retValue,
                 std::string& resultDescription);

 protected:
  // Destructors of derived proxies call this first: UnloadLib must run while they still exist.
  void Shutdown();
  void ReportError(std::string_view text);

 private:
  std::string FAddinName;
  std::string FFileName;
  TLibType FLibType;
};

// Show `text` in a modal error / information message box with an OK button (library_*.cpp).
void ShowErrorBox(std::string_view text);
void ShowInfoBox(std::string_view text);

}  // namespace feliks::addins
