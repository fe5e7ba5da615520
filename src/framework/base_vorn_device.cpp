/*
 * Implements the proxy layer. The private "InitProxyVorn" method checks its four leading
 * arguments, releases any earlier component and creates a COM or native proxy. It then loads the
 * library and reads the version, description, parameter table and action list in that order,
 * stopping at the first step that fails. Parsed parameters become settings and actions are added
 * once each; the proxy's property callback reads and writes those same settings. The device hooks
 * push settings and call Open, Close, DeviceTest and DoAdditionalAction through CheckedCall, which
 * turns a Boolean answer into a result code.
 */
#include "framework/base_vorn_device.h"

#include <cstddef>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "addins/com_proxy.h"
#include "addins/library.h"
#include "addins/native_proxy.h"
#include "core/result_codes.h"
#include "core/text.h"
#include "framework/result_detail.h"
#include "xml/xml_reader.h"

namespace feliks::framework {
namespace {

using addins::TParams;

// The component's parameter table: one setting per "Parameter" element; "Page" and "Group"
// elements are entered to any depth; other elements are skipped with all they contain.
struct ParameterRow {
  std::string id;
  TDataType type = dtString;
  std::string defaultText;
  bool readOnly = false;
  std::string caption;
  std::string description;
};

// Comparison is exact and case-sensitive, so "number" gives dtString.
TDataType TypeFromText(std::string_view text) {
  if (text == "Number") return dtNumber;
  if (text == "Boolean") return dtBoolean;
  return dtString;  // "String", and also "Date" and anything else
}

// A Boolean attribute: a number (non-zero is true) or True/False in any letter case.
bool BoolFromText(const std::string& value) {
  // The words are compared before trimming, so "True" matches but " True " falls through to the
  // number parse and throws.
  if (text::EqualsNoCase(value, "True")) return true;
  if (text::EqualsNoCase(value, "False")) return false;
  const std::string trimmed = text::Trim(value);
  char* end = nullptr;
  // strtol skips leading blanks and stops at the first non-digit. end must land on the terminator,
  // so "1" and "-3" pass while "1x" or an empty text throw. An out-of-range number is clamped,
  // which is still non-zero and so gives true.
  const long number = trimmed.empty() ? 0 : std::strtol(trimmed.c_str(), &end, 10);
  if (trimmed.empty() || end == nullptr || *end != '\0')
    throw std::runtime_error("'" + value + "' is not a valid boolean value");
  return number != 0;
}

ParameterRow ReadParameter(const xml::XmlNode& node) {
  ParameterRow row;
  // Absent attributes keep the ParameterRow defaults: an empty id, the String type and writable.
  // Name and Caption are cut to kShortStringMax characters, while DefaultValue and Description are
  // kept whole.
  if (node.HasAttribute("Name")) row.id = text::Left(node.Attribute("Name"), kShortStringMax);
  if (node.HasAttribute("TypeValue")) row.type = TypeFromText(node.Attribute("TypeValue"));
  if (node.HasAttribute("DefaultValue")) row.defaultText = node.Attribute("DefaultValue");
  // A ReadOnly value that is neither a number nor True/False throws here and ends the whole table
  // read.
  if (node.HasAttribute("ReadOnly")) row.readOnly = BoolFromText(node.Attribute("ReadOnly"));
  if (node.HasAttribute("Caption"))
    row.caption = text::Left(node.Attribute("Caption"), kShortStringMax);
  if (node.HasAttribute("Description")) row.description = node.Attribute("Description");
  return row;
}

// Walked with a stack of its own: a component may nest groups to any depth, and the process
// stack (a host thread's, often 1 MB) must not be what limits it.
void CollectParameters(const xml::XmlNode& root, std::vector<ParameterRow>& rows) {
  // One level per open element: its child elements and the index of the next one to visit.
  struct Level {
    std::vector<xml::XmlNode> children;
    std::size_t next = 0;
  };
  std::vector<Level> path;
  path.push_back({root.ChildElements()});
  while (!path.empty()) {
    Level& level = path.back();
    if (level.next == level.children.size()) {
      path.pop_back();
      continue;
    }
    // The child is copied out and the index advanced before any push_back, because growing path
    // may move the Level that `level` refers to.
    const xml::XmlNode child = level.children[level.next++];
    const std::string name = child.Name();
    // Rows come in document order, depth first: Page{Parameter A, Group{Parameter B}}, Parameter C
    // gives A, B, C.
    if (name == "Parameter")
      rows.push_back(ReadParameter(child));
    else if (name == "Group" || name == "Page")
      path.push_back({child.ChildElements()});  // `level` is not used past this point
  }
}

// The document element of an XML text; a malformed text throws with the parser's reason.
xml::XmlNode DocumentElement(xml::XmlDocument& document, std::string_view xml) {
  // The document belongs to the caller, which keeps it alive while the returned node is in use.
  if (!document.LoadText(xml)) throw std::runtime_error(document.Error());
  // Root() is the document node; its first child element is taken, and any later top-level
  // elements are ignored.
  const std::vector<xml::XmlNode> top = document.Root().ChildElements();
  if (top.empty()) throw std::runtime_error("XML document has no root element");
  return top.front();
}

}  // namespace

TBaseVornDevice::~TBaseVornDevice() {
  ReleaseProxy();
}

void TBaseVornDevice::ReleaseProxy() {
  // Does nothing before the first load or after a release, so both the destructor and
  // LoadComponent may call it.
  if (!FProxyVorn) return;
  // The event handler is cleared before UnloadLib, so an event raised while the library unloads no
  // longer reaches ExternalEvent.
  FProxyVorn->OnExternalEvent = nullptr;
  FProxyVorn->UnloadLib();
  FProxyVorn.reset();
}

void TBaseVornDevice::RegisterMethods() {
  TBaseDevice::RegisterMethods();
  RegisterPrivateMethod("InitProxyVorn", &TBaseVornDevice::InitProxyVornMethod);
}

void TBaseVornDevice::ExternalEvent(std::string_view, std::string_view, std::string_view) {}

void TBaseVornDevice::ShowInformation(std::string_view text) {
  addins::ShowInfoBox(text);
}

std::unique_ptr<TCustomProxyVorn> TBaseVornDevice::CreateProxy(int kind, const std::string& name,
                                                               const std::string& fileName) {
  // Any kind other than addins::ltCOM or addins::ltNativeAPI returns nullptr, which LoadComponent
  // reports as kBadParameters.
  if (kind == addins::ltCOM) return std::make_unique<addins::TCOMProxyVorn>(name);
  if (kind == addins::ltNativeAPI) {
    // A name that is not found as given is looked for in the model's folder.
    const std::string file = addins::FileExists(fileName) ? fileName : GetModelFolder() + fileName;
    return std::make_unique<addins::TNativeProxyVorn>(name, file);
  }
  return nullptr;
}

// ---- "InitProxyVorn" ------------------------------------------------------------------------

namespace {

// The first of the four leading arguments of "InitProxyVorn" that is missing or of a wrong kind.
std::string InitProxyVornArgumentsDetail(const ParamArray& params, const Locale& locale) {
  struct Expected {
    const char* what;
    const char* needed;
  };
  // One entry per leading argument, in argument order. Index 0 must be an ordinal that is not a
  // Boolean; the other three must be strings.
  constexpr Expected kExpected[] = {{"the component's kind", "an integer"},
                                    {"the component's name", "a string"},
                                    {"the library file", "a string"},
                                    {"the model identifier", "a string"}};
  for (std::size_t i = 0; i < std::size(kExpected); ++i) {
    // A missing argument is checked as an empty Variant, so with only two arguments the report
    // names argument 2, the library file.
    const Variant value = i < params.size() ? params[i] : Variant();
    const bool fits =
        i == 0 ? value.IsOrdinal() && value.Kind() != VarKind::Bool : value.IsString();
    if (!fits) {
      return "InitProxyVorn argument " + std::to_string(i) + " (" + kExpected[i].what +
             "): " + DetailNeeded(kExpected[i].needed, value, locale);
    }
  }
  // An empty text means all four leading arguments fit.
  return {};
}

}  // namespace

Variant TBaseVornDevice::InitProxyVornMethod(ParamArray& params) {
  // Set before the arguments are checked, so even a failed call makes OnOpen answer
  // kDeviceNotInitialized until a proxy exists.
  FIsProxy = true;
  int code = rc::kBadParameters;
  std::string description;
  // Same test as InitProxyVornArgumentsDetail, which is called only to explain a failure.
  const bool readable = params.size() >= 4 && params[0].IsOrdinal() &&
                        params[0].Kind() != VarKind::Bool && params[1].IsString() &&
                        params[2].IsString() && params[3].IsString();
  if (readable) {
    try {
      MutableDeviceInfo().ModelID = params[3].AsString();
      // Exceptions from loading or parsing, such as a malformed parameter table, become
      // kUnknownError with the exception's text as the description.
      code = LoadComponent(params[0].ToInt(GetLocale()), params, description);
    } catch (const std::exception& e) {
      code = rc::kUnknownError;
      description = e.what();
    }
    MutableDeviceInfo().ModelID = params[3].AsString();
  } else {
    SetResultDetail(InitProxyVornArgumentsDetail(params, GetLocale()));
  }
  // An optional fifth argument receives the readable result text; the return value only says
  // whether the code was kOk.
  if (params.size() > 4) params[4] = Variant(GetResultCodeDescription(code, description));
  return Variant(code == rc::kOk);
}

int TBaseVornDevice::LoadComponent(int kind, const ParamArray& params, std::string& description) {
  // A second call replaces the component: the first one is released before the new one loads.
  ReleaseProxy();
  // params[1] is the component name and params[2] the library file, both already checked to be
  // strings.
  FProxyVorn = CreateProxy(kind, params[1].AsString(), params[2].AsString());
  if (!FProxyVorn) {
    SetResultDetail("InitProxyVorn argument 0 (the component's kind): " + std::to_string(kind) +
                    " names no kind of component this system loads");
    return rc::kBadParameters;
  }
  // The callback captures this, so the component's property reads and writes are served from this
  // object's settings.
  FProxyVorn->OnReadWriteProperty = [this](std::string_view name, Variant& value, bool read) {
    if (read)
      value = GetSettingValue(name);
    else
      SetSettingValue(name, value);
  };
  FProxyVorn->OnExternalEvent = [this](std::string_view source, std::string_view message,
                                       std::string_view data) {
    ExternalEvent(source, message, data);
  };
  // The handlers are set before LoadLib, so they are in place from the moment the library loads.
  const int code = FProxyVorn->LoadLib(description);
  if (code != rc::kOk) return code;
  return ReadComponent(description);
}

int TBaseVornDevice::ReadComponent(std::string& description) {
  // The locale is set first, so it applies to every later call on the component.
  FProxyVorn->SetLocale(kProxyLocale);

  TParams none;
  Variant version;
  // GetVersion is not a checked call because its answer is the version itself. A non-string answer
  // leaves FLibVersion unchanged.
  int code = CallComponent("GetVersion", none, version, description);
  if (code != rc::kOk) return code;
  if (version.IsString()) FLibVersion = version.AsString();

  // Seven slots for the component to fill. Slot 0 becomes ModelName, slot 1 Description and slot 3
  // the interface revision; the other slots are not read.
  TParams about{Variant(""),    Variant(""),    Variant(""), Variant(std::int32_t{0}),
                Variant(false), Variant(false), Variant("")};
  code = CheckedCall("GetDescription", about, description);
  if (code != rc::kOk) return code;
  FInterfaceRevision = about.at(3).ToInt(GetLocale());
  // A revision of 1000 or below, e.g. 1000 itself, stops loading before settings or actions are
  // read, while 1001 passes. OnEnable repeats this check.
  if (FInterfaceRevision <= 1000) return rc::kWrongLibraryVersion;
  MutableDeviceInfo().ModelName = about.at(0).ToString(GetLocale());
  MutableDeviceInfo().Description = about.at(1).ToString(GetLocale());

  TParams table{Variant("")};
  code = CheckedCall("GetParameters", table, description);
  if (code != rc::kOk) return code;
  // Parse errors throw out of ReadComponent and are turned into a result code by
  // InitProxyVornMethod.
  DeclareSettingsFromXml(table.at(0).ToString(GetLocale()));

  TParams actions{Variant("")};
  code = CheckedCall("GetAdditionalActions", actions, description);
  if (code != rc::kOk) return code;
  AddActionsFromXml(actions.at(0).ToString(GetLocale()));
  return rc::kOk;
}

void TBaseVornDevice::DeclareSettingsFromXml(std::string_view xml) {
  xml::XmlDocument document;
  std::vector<ParameterRow> rows;
  CollectParameters(DocumentElement(document, xml), rows);
  for (const ParameterRow& row : rows)
    AddSetting(row.id, row.type, SettingValueFromText(row.type, row.defaultText, GetLocale()),
               row.readOnly, row.caption, row.description);
}

void TBaseVornDevice::AddActionsFromXml(std::string_view xml) {
  xml::XmlDocument document;
  for (const xml::XmlNode& node : DocumentElement(document, xml).ChildElements()) {
    // Every child element of the document element counts as an action, whatever its name; one with
    // an empty Name is skipped.
    const std::string id = text::Left(node.Attribute("Name"), kShortStringMax);
    if (id.empty()) continue;
    // An action already offered (a component loaded again) is not offered twice.
    bool known = false;
    // A linear search through the actions already offered, stopping at the first match.
    for (int i = 0; i < AddActionsCount() && !known; ++i) known = GetAddAction(i)->ID == id;
    if (!known) AddAdditionalAction(id, text::Left(node.Attribute("Caption"), kShortStringMax));
  }
}

// ---- Calls on the component -------------------------------------------------------------------

int TBaseVornDevice::CallComponent(std::string_view method, TParams& params, Variant& retValue,
                                   std::string& description) {
  // Before any load, or after an unknown kind left no proxy, every call answers
  // kDeviceNotInitialized with an empty description.
  if (!FProxyVorn) {
    description.clear();
    return rc::kDeviceNotInitialized;
  }
  return FProxyVorn->CallMethod(method, params, retValue, description);
}

int TBaseVornDevice::CheckedCall(std::string_view method, TParams& params,
                                 std::string& description) {
  Variant answer;
  std::string proxyDescription;
  // The proxy's own text goes to a local string, so description is written once, in the
  // result-code wording.
  const int code = CallComponent(method, params, answer, proxyDescription);
  if (code != rc::kOk) {
    description = GetResultCodeDescription(code, proxyDescription);
    return code;
  }
  // A non-Boolean answer returns kLibraryCallError and leaves description untouched.
  if (answer.Kind() != VarKind::Bool) return rc::kLibraryCallError;
  if (answer.AsBool()) return rc::kOk;
  // On false the component is asked for its own error text.
  description = ComponentLastError();
  return rc::kUnknownError;
}

std::string TBaseVornDevice::ComponentLastError() {
  // The catch turns a failure while fetching the text into that text, instead of letting an
  // exception escape from CheckedCall.
  try {
    TParams error{Variant("")};
    Variant errorCode;
    std::string proxyDescription;
    const int code = CallComponent("GetLastError", error, errorCode, proxyDescription);
    if (code != rc::kOk) return GetResultCodeDescription(code, proxyDescription);
    // Slot 0 holds the message and the return value holds the component's code.
    return error.at(0).ToString(GetLocale()) + " [" + std::to_string(errorCode.ToInt(GetLocale())) +
           "]";
  } catch (const std::exception& e) {
    return e.what();
  }
}

// ---- Device hooks -----------------------------------------------------------------------------

int TBaseVornDevice::OnOpen(std::string&) {
  // A driver that never received InitProxyVorn opens normally; a proxy driver needs a created
  // component.
  return FIsProxy && !FProxyVorn ? rc::kDeviceNotInitialized : rc::kOk;
}

int TBaseVornDevice::OnEnable(std::string& description) {
  const int code = TBaseDevice::OnEnable(description);
  // A failing base result, or a driver that is not a proxy, returns before the component is
  // touched.
  if (code != rc::kOk || !FIsProxy) return code;
  if (FInterfaceRevision <= 1000) return rc::kWrongLibraryVersion;
  for (const TSettingStruct& setting : Settings().Records()) {
    TParams pair{Variant(setting.ID), setting.Value};
    std::string ignored;
    // Each setting is pushed as an (ID, value) pair; a refusal is ignored and the loop goes on.
    CheckedCall("SetParameter", pair, ignored);
  }
  TParams open{Variant("")};
  const int openCode = CheckedCall("Open", open, description);
  // Open returns the component's device identifier in slot 0, which is kept for the later Close.
  if (openCode == rc::kOk) FLibDeviceID = open.at(0).ToString(GetLocale());
  return openCode;
}

int TBaseVornDevice::OnDisable(std::string& description) {
  const int code = TBaseDevice::OnDisable(description);
  // When a component exists, the base result is discarded and the Close result is returned.
  if (!FIsProxy || !FProxyVorn) return code;
  TParams close{Variant(FLibDeviceID)};
  return CheckedCall("Close", close, description);
}

bool TBaseVornDevice::DeviceTest(std::string& resultDescription) {
  std::string description;
  TParams test{Variant(""), Variant("")};
  const int code = CheckedCall("DeviceTest", test, description);
  // The success box is shown before the result text is built.
  if (code == rc::kOk) ShowInformation(kDeviceTestPassed);
  resultDescription = GetResultCodeDescription(code, description);
  return code == rc::kOk;
}

int TBaseVornDevice::RunAdditionalAction(std::string_view id, std::string& resultDescription) {
  // The base result is discarded. resultDescription keeps the base text when the component call
  // succeeds, since CheckedCall writes it only on failure.
  TBaseDevice::RunAdditionalAction(id, resultDescription);
  TParams action{Variant(id)};
  return CheckedCall("DoAdditionalAction", action, resultDescription);
}

}  // namespace feliks::framework
