// XML reader backend over MSXML, the platform's own parser, created by ProgID
// ("Msxml2.DOMDocument", else the older "MSXML.DOMDocument"). The DOM is driven through its
// automation interface (IDispatch by name), which every MSXML version offers; the typed
// interfaces would tie us to one version's interface identifiers.
//
// The document is set up before anything is loaded: synchronous, no validation, no external
// entities, DTDs prohibited (where the version knows the property), whitespace kept (so Text()
// matches the pugixml backend), and XPath as the selection language (MSXML 3 defaults to
// XSL patterns).
#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include <cstdio>
#include <vector>

#include "core/text.h"
#include "templates/xml_reader.h"

namespace feliks::templates {

namespace {

// Standard DOM nodeType codes, as MSXML reports them through the "nodeType" property.
constexpr long kNodeElement = 1;
constexpr long kNodeText = 3;
constexpr long kNodeCData = 4;

// COM for the calling thread. The host has usually done this already (then we only add a
// reference); a thread in the multithreaded apartment keeps its apartment.
struct ComApartment {
  // S_FALSE (COM already set up on this thread) still counts as success and owes a CoUninitialize.
  // A thread already in the multithreaded apartment gets a failure here, so the destructor leaves
  // it alone.
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ~ComApartment() {
    if (SUCCEEDED(hr)) CoUninitialize();
  }
};

// Owns one VARIANT. Clearing it on destruction frees a held BSTR or releases a held object, and
// copying is forbidden because two copies would free the same contents twice.
struct ComVariant {
  VARIANT v;
  ComVariant() { VariantInit(&v); }
  ~ComVariant() { VariantClear(&v); }
  ComVariant(const ComVariant&) = delete;
  ComVariant& operator=(const ComVariant&) = delete;
};

std::wstring Wide(std::string_view utf8) {
  // wchar_t is 16-bit on Windows, so UTF-16 units copy across one to one.
  const std::u16string u16 = text::Utf8ToUtf16(utf8);
  return std::wstring(u16.begin(), u16.end());
}

std::string Narrow(const wchar_t* s, UINT length) {
  return text::Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(s), length));
}

std::string HresultText(HRESULT hr) {
  char buffer[16];
  // Formats the code as eight hex digits; for example, E_FAIL prints as 0x80004005.
  std::snprintf(buffer, sizeof buffer, "0x%08lX", static_cast<unsigned long>(hr));
  return buffer;
}

// A VARIANT holding a BSTR made from UTF-8 text.
void SetText(ComVariant& out, std::string_view utf8) {
  const std::wstring w = Wide(utf8);
  out.v.vt = VT_BSTR;
  // The explicit length keeps text after an embedded NUL. The BSTR belongs to `out` and is freed
  // when it is cleared.
  out.v.bstrVal = SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
}

// Calls a member of an automation object by name. `args` are in the written order.
HRESULT Call(IDispatch* object, const wchar_t* name, WORD flags, std::vector<VARIANT*> args,
             VARIANT* result) {
  DISPID id = 0;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  // The name is resolved on every call, because no DISPIDs are cached.
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return hr;
  // IDispatch expects arguments last-first, so setProperty(name, value) is passed as [value,
  // name]. These are shallow copies: the callers' ComVariants keep ownership, which is why
  // `reversed` is never cleared.
  std::vector<VARIANT> reversed;
  for (auto it = args.rbegin(); it != args.rend(); ++it) reversed.push_back(**it);
  DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  DISPID putId = DISPID_PROPERTYPUT;
  // A property put must mark its single argument with the named DISPID_PROPERTYPUT.
  if (flags & DISPATCH_PROPERTYPUT) {
    params.rgdispidNamedArgs = &putId;
    params.cNamedArgs = 1;
  }
  EXCEPINFO exception{};
  UINT argError = 0;
  hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, &exception,
                      &argError);
  // Invoke may fill these strings on DISP_E_EXCEPTION; only the HRESULT is passed on, so they are
  // freed here.
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrHelpFile);
  return hr;
}

HRESULT Get(IDispatch* object, const wchar_t* name, ComVariant& result,
            std::vector<VARIANT*> args = {}) {
  // Asking for method or property-get lets one helper read properties such as "length" and call
  // methods such as "selectNodes".
  return Call(object, name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, std::move(args), &result.v);
}

HRESULT Put(IDispatch* object, const wchar_t* name, VARIANT value) {
  return Call(object, name, DISPATCH_PROPERTYPUT, {&value}, nullptr);
}

VARIANT Bool(bool b) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BOOL;
  v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}

std::string TextOf(const ComVariant& value) {
  if (value.v.vt != VT_BSTR || !value.v.bstrVal) return {};
  return Narrow(value.v.bstrVal, SysStringLen(value.v.bstrVal));
}

long LongOf(ComVariant& value) {
  // Converts in place. An unconvertible length yields -1, so the loops that use it run zero times.
  if (FAILED(VariantChangeType(&value.v, &value.v, 0, VT_I4))) return -1;
  return value.v.lVal;
}

// Takes the object out of a VT_DISPATCH result (the caller owns the reference).
IDispatch* TakeDispatch(ComVariant& value) {
  // The variant is emptied after the pointer is taken, so ComVariant's destructor does not release
  // the reference that is handed out.
  if (value.v.vt != VT_DISPATCH || !value.v.pdispVal) return nullptr;
  IDispatch* d = value.v.pdispVal;
  value.v.vt = VT_EMPTY;
  value.v.pdispVal = nullptr;
  return d;
}

long NodeType(IDispatch* node) {
  ComVariant type;
  // -1 on failure matches no real node type, so callers treat such a node as neither element nor
  // text.
  return SUCCEEDED(Get(node, L"nodeType", type)) ? LongOf(type) : -1;
}

}  // namespace

// Holds one reference to the DOM node, released on destruction. It also shares the apartment, so
// COM stays initialized while any node lives. Copies of an XmlNode share one const Impl and
// therefore one reference.
struct XmlNode::Impl {
  std::shared_ptr<ComApartment> com;
  IDispatch* node = nullptr;
  Impl(std::shared_ptr<ComApartment> c, IDispatch* n) : com(std::move(c)), node(n) {}
  ~Impl() {
    if (node) node->Release();
  }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
};

struct XmlDocument::Impl {
  std::shared_ptr<ComApartment> com;
  IDispatch* doc = nullptr;
  bool loaded = false;
  std::string error;

  ~Impl() {
    if (doc) doc->Release();
  }

  // A fresh DOM for each load, set up safely before it sees any input.
  void Create() {
    // A reload releases the previous DOM. Nodes taken from it keep their own references and stay
    // usable.
    if (doc) {
      doc->Release();
      doc = nullptr;
    }
    loaded = false;
    // The apartment is joined on the thread of the first load and then shared by every node from
    // this document.
    if (!com) com = std::make_shared<ComApartment>();
    HRESULT hr = E_FAIL;
    // The ProgIDs are tried in order, and `hr` keeps the last failure for the error message.
    for (const wchar_t* progId : {L"Msxml2.DOMDocument", L"MSXML.DOMDocument"}) {
      CLSID clsid;
      if (FAILED(CLSIDFromProgID(progId, &clsid))) continue;
      hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                            reinterpret_cast<void**>(&doc));
      if (SUCCEEDED(hr)) break;
      doc = nullptr;
    }
    if (!doc)
      throw XmlError("Не удалось создать объект XML DOM (Msxml2.DOMDocument): " + HresultText(hr));
    // Results are ignored; a property the version rejects keeps its default.
    Put(doc, L"async", Bool(false));
    Put(doc, L"validateOnParse", Bool(false));
    Put(doc, L"resolveExternals", Bool(false));
    Put(doc, L"preserveWhiteSpace", Bool(true));
    // Set before any input is parsed, so a DOCTYPE in the template is refused rather than
    // processed.
    SetProperty(L"ProhibitDTD", Bool(true));
    ComVariant language;
    SetText(language, "XPath");
    SetProperty(L"SelectionLanguage", language.v);
  }

  void SetProperty(const wchar_t* name, VARIANT value) {
    ComVariant propertyName;
    propertyName.v.vt = VT_BSTR;
    propertyName.v.bstrVal = SysAllocString(name);
    // Older versions lack some properties; the defaults they have are then the only choice.
    Call(doc, L"setProperty", DISPATCH_METHOD, {&propertyName.v, &value}, nullptr);
  }

  // `load` and `loadXML` report through a VARIANT_BOOL, so success needs both a good HRESULT and a
  // true result. On failure the parser's trimmed reason and file position are appended to the
  // message.
  bool Finish(HRESULT hr, ComVariant& ok) {
    loaded = SUCCEEDED(hr) && ok.v.vt == VT_BOOL && ok.v.boolVal != VARIANT_FALSE;
    if (loaded) {
      error.clear();
      return true;
    }
    error = "Ошибка разбора XML";
    ComVariant parseError;
    if (SUCCEEDED(Get(doc, L"parseError", parseError))) {
      if (IDispatch* pe = TakeDispatch(parseError)) {
        ComVariant reason;
        ComVariant filePos;
        if (SUCCEEDED(Get(pe, L"reason", reason))) error += ": " + text::Trim(TextOf(reason));
        if (SUCCEEDED(Get(pe, L"filepos", filePos)))
          error += " (позиция " + std::to_string(LongOf(filePos)) + ")";
        pe->Release();
      }
    }
    return false;
  }
};

XmlDocument::XmlDocument() : impl_(std::make_unique<Impl>()) {}
XmlDocument::~XmlDocument() = default;
XmlDocument::XmlDocument(XmlDocument&&) noexcept = default;
XmlDocument& XmlDocument::operator=(XmlDocument&&) noexcept = default;

const std::string& XmlDocument::Error() const {
  return impl_->error;
}

// The path is handed to the parser as given, and the parser resolves it.
bool XmlDocument::LoadFile(std::string_view utf8Path) {
  impl_->Create();
  ComVariant path;
  SetText(path, utf8Path);
  ComVariant ok;
  const HRESULT hr = Call(impl_->doc, L"load", DISPATCH_METHOD, {&path.v}, &ok.v);
  return impl_->Finish(hr, ok);
}

bool XmlDocument::LoadText(std::string_view utf8Xml) {
  impl_->Create();
  ComVariant xml;
  SetText(xml, utf8Xml);
  ComVariant ok;
  const HRESULT hr = Call(impl_->doc, L"loadXML", DISPATCH_METHOD, {&xml.v}, &ok.v);
  return impl_->Finish(hr, ok);
}

XmlNode XmlDocument::Root() const {
  // An empty node after a failed load, so selections on it return nothing.
  if (!impl_->loaded) return {};
  // The node is the document itself, not its top element. The AddRef balances the Release in
  // XmlNode::Impl.
  impl_->doc->AddRef();
  return XmlNode(std::make_shared<const XmlNode::Impl>(impl_->com, impl_->doc));
}

namespace {

// Keeps only element nodes, skipping text and comments. An item that cannot be fetched is skipped,
// and each kept node's reference passes into its Impl.
std::vector<XmlNode> ElementsOf(const std::shared_ptr<ComApartment>& com, IDispatch* list) {
  std::vector<XmlNode> out;
  ComVariant length;
  if (FAILED(Get(list, L"length", length))) return out;
  const long count = LongOf(length);
  for (long i = 0; i < count; ++i) {
    ComVariant index;
    index.v.vt = VT_I4;
    index.v.lVal = i;
    ComVariant item;
    if (FAILED(Get(list, L"item", item, {&index.v}))) continue;
    IDispatch* node = TakeDispatch(item);
    if (!node) continue;
    if (NodeType(node) == kNodeElement) {
      out.emplace_back(std::make_shared<const XmlNode::Impl>(com, node));
    } else {
      node->Release();
    }
  }
  return out;
}

// Concatenates text and CDATA depth-first in document order; for example, <a>x<b>y</b>z</a> gives
// "xyz". Comments and other childless nodes add nothing.
void CollectText(IDispatch* node, std::string& out) {
  const long type = NodeType(node);
  if (type == kNodeText || type == kNodeCData) {
    ComVariant value;
    if (SUCCEEDED(Get(node, L"nodeValue", value))) out += TextOf(value);
    return;
  }
  ComVariant children;
  if (FAILED(Get(node, L"childNodes", children))) return;
  IDispatch* list = TakeDispatch(children);
  if (!list) return;
  ComVariant length;
  const long count = SUCCEEDED(Get(list, L"length", length)) ? LongOf(length) : 0;
  for (long i = 0; i < count; ++i) {
    ComVariant index;
    index.v.vt = VT_I4;
    index.v.lVal = i;
    ComVariant item;
    if (FAILED(Get(list, L"item", item, {&index.v}))) continue;
    if (IDispatch* child = TakeDispatch(item)) {
      CollectText(child, out);
      child->Release();
    }
  }
  list->Release();
}

}  // namespace

std::string XmlNode::Name() const {
  // Empty for anything that is not an element, including the document node from Root.
  if (!impl_ || NodeType(impl_->node) != kNodeElement) return {};
  ComVariant name;
  return SUCCEEDED(Get(impl_->node, L"nodeName", name)) ? TextOf(name) : std::string();
}

std::string XmlNode::Attribute(std::string_view name) const {
  if (!impl_ || NodeType(impl_->node) != kNodeElement) return {};
  ComVariant attributeName;
  SetText(attributeName, name);
  ComVariant value;
  // For a missing attribute MSXML returns a null variant, and TextOf turns that into empty text.
  if (FAILED(Get(impl_->node, L"getAttribute", value, {&attributeName.v}))) return {};
  return TextOf(value);
}

bool XmlNode::HasAttribute(std::string_view name) const {
  if (!impl_ || NodeType(impl_->node) != kNodeElement) return false;
  ComVariant attributeName;
  SetText(attributeName, name);
  ComVariant value;
  // Only a BSTR result counts, which tells a missing attribute apart from one present but empty.
  return SUCCEEDED(Get(impl_->node, L"getAttribute", value, {&attributeName.v})) &&
         value.v.vt == VT_BSTR;
}

std::string XmlNode::Text() const {
  std::string out;
  if (impl_) CollectText(impl_->node, out);
  return out;
}

// Direct child elements only, unlike SelectNodes with a descendant path.
std::vector<XmlNode> XmlNode::ChildElements() const {
  if (!impl_) return {};
  ComVariant children;
  if (FAILED(Get(impl_->node, L"childNodes", children))) return {};
  IDispatch* list = TakeDispatch(children);
  if (!list) return {};
  std::vector<XmlNode> out = ElementsOf(impl_->com, list);
  list->Release();
  return out;
}

std::vector<XmlNode> XmlNode::SelectNodes(std::string_view xpath) const {
  if (!impl_) return {};
  ComVariant expression;
  SetText(expression, xpath);
  ComVariant result;
  const HRESULT hr = Get(impl_->node, L"selectNodes", result, {&expression.v});
  // A bad expression throws, so it is never mistaken for an expression that matched nothing.
  if (FAILED(hr))
    throw XmlError("Ошибка выражения XPath \"" + std::string(xpath) + "\": " + HresultText(hr));
  IDispatch* list = TakeDispatch(result);
  if (!list) return {};
  std::vector<XmlNode> out = ElementsOf(impl_->com, list);
  list->Release();
  return out;
}

XmlNode XmlNode::SelectSingleNode(std::string_view xpath) const {
  // Builds the full match list and keeps the first match in document order.
  auto nodes = SelectNodes(xpath);
  return nodes.empty() ? XmlNode() : nodes.front();
}

}  // namespace feliks::templates
