// The dispatch core: name -> identifier, and running a method of the table on a parameter array
// the way the host's late binding expects (argument handling, error output, debug-log lines,
// exceptions stopped at this boundary).
#include <exception>
#include <typeinfo>

#include "core/result_codes.h"
#include "core/text.h"
#include "framework/base_object.h"
#include "framework/log_format.h"
#include "framework/result_detail.h"

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#define FELIKS_HAVE_CXXABI 1
#endif

namespace feliks::framework {
namespace {

// The exception's class name as the host's exception information shows it.
std::string ExceptionClassName(const std::exception& error) {
  const char* name = typeid(error).name();
#ifdef FELIKS_HAVE_CXXABI
  int result = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(name, nullptr, nullptr, &result), &std::free);
  if (result == 0 && demangled) return demangled.get();
#endif
  return name;
}

Variant ParamsAsArray(const ParamArray& params) {
  return Variant(VariantArray::FromList(params));
}

// The detail after the text of a result or exception line of the debug log.
std::string WithDetail(std::string text, const std::string& detail) {
  if (!detail.empty()) text += "; Detail: " + detail;
  return text;
}

}  // namespace

std::int32_t TBaseObject::FindMethod(std::string_view name) const {
  for (std::size_t i = 0; i < FMethodList.size(); ++i) {
    if (text::EqualsNoCase(FMethodList[i].Name, name)) return static_cast<std::int32_t>(i);
  }
  return -1;
}

std::int32_t TBaseObject::GetIDsOfNames(std::string_view name, std::int32_t& dispId) const {
  dispId = FindMethod(name);
  return dispId < 0 ? status::kNotImpl : status::kOk;
}

InvokeResult TBaseObject::Invoke(std::int32_t dispId, std::uint16_t flags, ParamArray params) {
  InvokeResult call;
  if (dispId >= kMaxDispId || (flags & kDispatchMethod) == 0) {
    call.status = status::kFail;
  } else if (dispId < 0 || static_cast<std::size_t>(dispId) >= FMethodList.size()) {
    call.status = status::kMemberNotFound;
  } else {
    for (Variant& param : params) {
      if (param.Kind() == VarKind::Int16)
        param = Variant(static_cast<std::int32_t>(param.AsInt16()));
    }
    ExceptionInfo info;
    try {
      call.status = ExecuteMethod(dispId, call.result, params);
    } catch (const std::exception& error) {
      info.description = error.what();
      info.source = ExceptionClassName(error);
      call.exception = info;
    } catch (...) {
      info.description = std::string(GetResultCodeDescription(rc::kUnknownError));
      info.source = "unknown";
      call.exception = info;
    }
    if (call.exception) {
      call.status = status::kDispException;
      call.result = Variant();
      try {
        WriteDebugLine("EXCEPTION", info.source + ": " + info.description);
      } catch (...) {
        // The host already gets the exception; a log that cannot be written adds nothing.
      }
    }
  }
  call.params = std::move(params);
  return call;
}

InvokeResult TBaseObject::CallMethod(std::string_view name, ParamArray params) {
  std::int32_t dispId = -1;
  if (GetIDsOfNames(name, dispId) != status::kOk) {
    InvokeResult call;
    call.status = status::kNotImpl;
    call.params = std::move(params);
    return call;
  }
  return Invoke(dispId, kDispatchMethod, std::move(params));
}

std::int32_t TBaseObject::ExecuteMethod(int index, Variant& result, ParamArray& params) {
  if (index < 0 || static_cast<std::size_t>(index) >= FMethodList.size()) {
    return status::kMemberNotFound;
  }
  const TMethodStruct& method = FMethodList[static_cast<std::size_t>(index)];
  if (method.IsPublic) return ExecutePublic(method, result, params);
  ExecutePrivate(method, result, params);
  return status::kOk;
}

std::int32_t TBaseObject::ExecutePublic(const TMethodStruct& method, Variant& result,
                                        ParamArray& params) {
  // Read in place: a receipt's tables can be large, and only OutData is written back.
  const Variant noInData;
  const Variant& inData = params.empty() ? noInData : params[0];
  Variant outData;  // whatever the host passed in is discarded
  const Variant timeOut = params.size() > 2 ? params[2] : Variant();
  FExtData = Variant();
  FResultDetail.clear();
  const bool logged = FDebugLogEnabled;
  if (logged) WriteDebugLine("> " + method.Name, "InData: " + FormatLogData(method.Name, inData));

  std::int32_t callStatus = status::kOk;
  if (!timeOut.IsOrdinal()) {
    callStatus = status::kInvalidArg;  // nothing runs and nothing is written back
    FResultDetail = "TimeOut: " + DetailNeeded("an integer", timeOut, FLocale);
  } else {
    std::string description;
    int code = rc::kUnknownError;
    try {
      code = method.PublicMethod(inData, outData, timeOut.ToInt(FLocale), description);
    } catch (const std::exception& error) {
      code = rc::kUnknownError;
      description = error.what();
    } catch (...) {
      code = rc::kUnknownError;
      description.clear();
    }
    if (code != rc::kOk) {
      if (description.empty()) description = GetDriverResultDescription(code);
      SetErrorOutData(code, description, FExtData, outData);
      if (FResultDetail.empty()) FResultDetail = DescribeFailure(code);
    } else {
      FResultDetail.clear();  // a detail met on the way (a setting read and let go) is no failure
    }
    params[1] = outData;
    result = Variant(code == rc::kOk);
  }

  if (logged) {
    WriteClosingLine("< " + method.Name,
                     WithDetail("Result=" + FormatLogValue(result, FLocale) +
                                    "; OutData: " + FormatLogData(method.Name, outData),
                                FResultDetail));
  }
  return callStatus;
}

void TBaseObject::ExecutePrivate(const TMethodStruct& method, Variant& result, ParamArray& params) {
  FResultDetail.clear();
  const bool logged = FDebugLogEnabled;
  if (logged) {
    WriteDebugLine("> " + method.Name,
                   "Params: " + FormatLogData(method.Name, ParamsAsArray(params)));
  }
  try {
    result = method.PrivateMethod(params);
  } catch (const std::exception& error) {
    try {
      WriteDebugLine("EXCEPTION", WithDetail(error.what(), FResultDetail));
    } catch (...) {
      // The original exception is what the host must see.
    }
    throw;
  }
  if (logged) {
    WriteClosingLine("< " + method.Name,
                     WithDetail("Result=" + FormatLogValue(result, FLocale) + "; Params: " +
                                    FormatLogData(method.Name, ParamsAsArray(params)),
                                FResultDetail));
  }
}

void TBaseObject::SetErrorOutData(int resultCode, std::string_view description,
                                  const Variant& extData, Variant& outData) {
  std::vector<Variant> elements{Variant(static_cast<std::int32_t>(resultCode)),
                                Variant(description.empty() ? GetResultCodeDescription(resultCode)
                                                            : std::string(description))};
  if (!extData.IsEmpty()) elements.push_back(extData);
  outData = Variant(VariantArray::FromList(std::move(elements)));
}

std::string TBaseObject::FormatLogData(std::string_view methodName, const Variant& value) const {
  if (CarriesSettingsTable(methodName)) return FormatLogArray(MaskSettingsTables(value), FLocale);
  return FormatLogArray(value, FLocale);
}

void TBaseObject::WriteClosingLine(std::string_view name, std::string_view text) noexcept {
  try {
    WriteDebugLine(name, text);
  } catch (...) {
    // The call has finished (a receipt may be printed); its result must still reach the host.
  }
}

}  // namespace feliks::framework
