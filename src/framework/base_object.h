// TBaseObject: the automation object every driver is built on. It holds the method table and
// dispatches host calls to it, owns the settings registry and writes the per-day debug log.
//
// Host bindings (the Windows IDispatch server in src/win32, the `feliks` command-line host) use
// only two entry points:
//   GetIDsOfNames(name, id)        name -> method identifier (first match, case-insensitive)
//   Invoke(id, flags, params)      run method `id` with the call's arguments by position and
//                                  get back the status, the call's value, the parameter array
//                                  as the method left it and, for DISP_E_EXCEPTION, the
//                                  exception information. Writing elements back into the
//                                  host's by-reference arguments is the binding's job.
//
// Objects are made with CreateObject<T>() (object_factory.h), which runs Initialize() once the
// whole class chain exists.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/locale.h"
#include "core/variant.h"
#include "framework/debug_log.h"
#include "framework/method_table.h"
#include "framework/settings.h"
#include "framework/status.h"

namespace feliks::framework {

// Exception information of an Invoke that answered DISP_E_EXCEPTION.
struct ExceptionInfo {
  std::int32_t code = kExceptionScode;  // always 1001
  std::string description;              // the exception's message
  std::string source;                   // the exception's class name
};

struct InvokeResult {
  std::int32_t status = status::kOk;
  Variant result;  // the call's value (a Boolean for public methods); valid when status is kOk
  // The parameter array after the call: write element i back to argument i when status is kOk.
  ParamArray params;
  std::optional<ExceptionInfo> exception;  // set when status is kDispException
};

class TBaseObject {
 public:
  TBaseObject() = default;
  TBaseObject(const TBaseObject&) = delete;
  TBaseObject& operator=(const TBaseObject&) = delete;
  virtual ~TBaseObject() = default;

  // Two-phase construction: run once, right after the object is built (CreateObject does it).
  // The base creates the instance identifier; layers override and call the base first.
  virtual void Initialize();
  // Last step before the object is freed (the factory's deleter runs it; must not throw out).
  virtual void BeforeRelease() {}

  // ---- Host binding entry points ----------------------------------------------------------

  // Identifier of the first method named `name` (case-insensitive, Cyrillic included):
  // status::kOk, or status::kNotImpl with `dispId` = -1 when no method has that name.
  std::int32_t GetIDsOfNames(std::string_view name, std::int32_t& dispId) const;
  // The identifier of `name`, or -1.
  std::int32_t FindMethod(std::string_view name) const;
  // Runs method `dispId` with the arguments `params` (argument i at index i). Identifiers of
  // kMaxDispId or more and calls without kDispatchMethod in `flags` give status::kFail; an
  // identifier outside the table gives status::kMemberNotFound; nothing runs in those cases.
  // Int16 arguments are widened to Int32. An exception escaping a method gives
  // status::kDispException with `exception` filled (code 1001, message, class name).
  InvokeResult Invoke(std::int32_t dispId, std::uint16_t flags, ParamArray params);
  // GetIDsOfNames + Invoke(kDispatchMethod) for hosts that call by name; an unknown name gives
  // status::kNotImpl.
  InvokeResult CallMethod(std::string_view name, ParamArray params);

  const TMethodArray& Methods() const { return FMethodList; }
  const std::string& InstanceID() const { return FInstanceID; }

  // ---- Result texts -----------------------------------------------------------------------

  // The host-visible text of a result code. The framework's table here; a concrete driver adds
  // its device's messages.
  virtual std::string GetDriverResultDescription(int resultCode) const;

  // ---- The detail beside a result ---------------------------------------------------------

  // Where and what of the last call's failure, in words for a person ("ItemTable row 2, column
  // 4: a number is needed, got "52,90"", "COM3: ... No such file or directory"); empty after a
  // call that succeeded or failed without one. The host's code and description never carry it:
  // the debug log's closing line of the call and the `feliks` host show it. Wording helpers:
  // framework/result_detail.h.
  const std::string& LastResultDetail() const { return FResultDetail; }
  // Records the detail of the failure being reported (readers, settings, the driver's line);
  // the latest one within a call wins. Each call starts without one.
  void SetResultDetail(std::string detail) const { FResultDetail = std::move(detail); }

  // ---- Settings ---------------------------------------------------------------------------

  Variant GetSettingValue(std::string_view id, bool useDefault = false) const;
  // The current value by the variant rules; an unknown ID reads as Empty (false, 0, "", date
  // 0); a value that does not convert throws VariantError, leaving a detail that names the
  // setting and the value's kind (never the value: it may be a password).
  bool GetSettingValueBool(std::string_view id) const;
  int GetSettingValueInt(std::string_view id) const;
  Currency GetSettingValueCurr(std::string_view id) const;
  double GetSettingValueDbl(std::string_view id) const;
  std::string GetSettingValueStr(std::string_view id) const;
  OleDate GetSettingValueDate(std::string_view id) const;
  bool GetSettingReadOnly(std::string_view id) const;
  void SetSettingValue(std::string_view id, const Variant& value);
  void SetAllSettingsDefault();
  TSettingList& Settings() { return FSettingList; }
  const TSettingList& Settings() const { return FSettingList; }

  // ---- Debug log --------------------------------------------------------------------------

  bool DebugLogEnabled() const { return FDebugLogEnabled; }
  // Switching the log on runs BeginDebugLog (the opening block); when that fails the log stays
  // off and the error propagates. Writing the current value does nothing.
  void SetDebugLogEnabled(bool enabled);
  // Writes one line when the log is on (throws DebugLogError when the file cannot be written).
  void WriteDebugLine(std::string_view name, std::string_view text = {}, bool noText = false);
  DebugLog& Log() { return FDebugLog; }
  const DebugLog& Log() const { return FDebugLog; }

  // The regional formats used for conversions and log texts (the system's by default).
  const Locale& GetLocale() const { return FLocale; }
  void SetLocale(const Locale& locale);

  // ---- Execution core (public so bindings and tests can reach it; hosts use Invoke) -------

  // Runs entry `index` with `params`, stores the call's value in `result`; answers status::kOk
  // or status::kInvalidArg (public method whose TimeOut is not an integer). Exceptions of a
  // private method propagate.
  std::int32_t ExecuteMethod(int index, Variant& result, ParamArray& params);
  // OutData of a failed public call: [code, description(, extData when not Empty)], the
  // description falling back to the framework text of the code.
  static void SetErrorOutData(int resultCode, std::string_view description, const Variant& extData,
                              Variant& outData);

 protected:
  // Method registration (each layer, base first, from RegisterMethods).
  void RegisterPrivateMethod(std::string_view name, TPrivateMethod handler);
  void RegisterPublicMethod(std::string_view name, TPublicMethod handler,
                            const MethodDoc* doc = nullptr);
  template <class T>
  void RegisterPrivateMethod(std::string_view name, Variant (T::*handler)(ParamArray&)) {
    T* self = static_cast<T*>(this);
    RegisterPrivateMethod(name, [self, handler](ParamArray& p) { return (self->*handler)(p); });
  }
  template <class T>
  void RegisterPublicMethod(std::string_view name,
                            int (T::*handler)(const Variant&, Variant&, int, std::string&),
                            const MethodDoc* doc = nullptr) {
    T* self = static_cast<T*>(this);
    RegisterPublicMethod(
        name,
        [self, handler](const Variant& in, Variant& out, int timeOut, std::string& description) {
          return (self->*handler)(in, out, timeOut, description);
        },
        doc);
  }

  void AddSetting(std::string_view id, TDataType type, const Variant& defaultValue, bool readOnly,
                  std::string_view name, std::string_view description);
  // A layer's settings as a table, declared in order (none read-only).
  struct SettingDeclaration {
    const char* id;
    TDataType type;
    Variant defaultValue;
    const char* name;
    const char* description;
  };
  void AddSettings(std::span<const SettingDeclaration> settings) {
    for (const SettingDeclaration& s : settings)
      AddSetting(s.id, s.type, s.defaultValue, false, s.name, s.description);
  }

  // The detail of a failure that its handler reported without one (a concrete driver names its
  // line: the port and the operating system's reason, the speed that got no answer). Empty here.
  virtual std::string DescribeFailure(int resultCode) const;

  // The opening block of the debug log; the automation object writes none.
  virtual void BeginDebugLog() {}

  // Whether the InData/OutData of `methodName` are settings tables, whose secret values the
  // log masks ("GetSettings", "SetSettings"; layers may add their own).
  virtual bool CarriesSettingsTable(std::string_view methodName) const;

  // Extended error data of the current public call: Empty before each call; when a failed
  // call leaves it set, it becomes the third element of the error output.
  Variant FExtData;

 private:
  std::int32_t ExecutePublic(const TMethodStruct& method, Variant& result, ParamArray& params);
  void ExecutePrivate(const TMethodStruct& method, Variant& result, ParamArray& params);
  std::string FormatLogData(std::string_view methodName, const Variant& value) const;
  // A setting's value converted by `convert`; on VariantError records the detail and rethrows.
  template <class Convert>
  auto ReadSetting(std::string_view id, std::string_view needed, Convert convert) const;
  // Writes a closing "< " line; a file failure here is swallowed so that a finished operation
  // (a printed receipt) is never reported to the host as an exception.
  void WriteClosingLine(std::string_view name, std::string_view text) noexcept;

  std::string FInstanceID;
  // The last call's detail; written by const readers (settings) as well, hence mutable.
  mutable std::string FResultDetail;
  TMethodArray FMethodList;
  TSettingList FSettingList;
  bool FDebugLogEnabled = false;
  DebugLog FDebugLog;
  Locale FLocale = SystemLocale();
};

// A new identifier in registry text form: 38 characters, upper-case hex, with braces.
std::string NewInstanceID();

}  // namespace feliks::framework
