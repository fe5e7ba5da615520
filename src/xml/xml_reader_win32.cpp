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

#include <vector>

#include "com/com_ptr_win32.h"
#include "core/text.h"
#include "xml/xml_backend.h"
#include "xml/xml_reader.h"

namespace feliks::xml {

namespace {

using win32::Bstr;
using win32::ComApartment;
using win32::ComPtr;
using win32::HexCode;
using win32::Narrow;
using win32::ScopedExcepInfo;
using win32::ScopedVariant;
using win32::Widen;

constexpr long kNodeElement = 1;
constexpr long kNodeText = 3;
constexpr long kNodeCData = 4;

// A VARIANT holding a BSTR made from UTF-8 text.
void SetText(ScopedVariant& out, std::string_view utf8) {
  Bstr text(Widen(utf8));
  V_VT(out.get()) = VT_BSTR;
  V_BSTR(out.get()) = text.Detach();
}

// Calls a member of an automation object by name. `args` are in the written order.
HRESULT Call(IDispatch* object, const wchar_t* name, WORD flags, std::vector<VARIANT*> args,
             VARIANT* result) {
  DISPID id = 0;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return hr;
  std::vector<VARIANT> reversed;
  for (auto it = args.rbegin(); it != args.rend(); ++it) reversed.push_back(**it);
  DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  DISPID putId = DISPID_PROPERTYPUT;
  if (flags & DISPATCH_PROPERTYPUT) {
    params.rgdispidNamedArgs = &putId;
    params.cNamedArgs = 1;
  }
  ScopedExcepInfo exception;
  UINT argError = 0;
  return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, &exception.info,
                        &argError);
}

HRESULT Get(IDispatch* object, const wchar_t* name, ScopedVariant& result,
            std::vector<VARIANT*> args = {}) {
  return Call(object, name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, std::move(args), result.get());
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

std::string TextOf(const ScopedVariant& value) {
  if (V_VT(value.get()) != VT_BSTR) return {};
  return Narrow(V_BSTR(value.get()));
}

long LongOf(ScopedVariant& value) {
  if (FAILED(VariantChangeType(value.get(), value.get(), 0, VT_I4))) return -1;
  return V_I4(value.get());
}

// Takes the object out of a VT_DISPATCH result.
ComPtr<IDispatch> TakeDispatch(ScopedVariant& value) {
  if (V_VT(value.get()) != VT_DISPATCH) return {};
  ComPtr<IDispatch> d = ComPtr<IDispatch>::Adopt(V_DISPATCH(value.get()));
  V_VT(value.get()) = VT_EMPTY;
  V_DISPATCH(value.get()) = nullptr;
  return d;
}

long NodeType(IDispatch* node) {
  ScopedVariant type;
  return SUCCEEDED(Get(node, L"nodeType", type)) ? LongOf(type) : -1;
}

// Item `i` of a node list.
ComPtr<IDispatch> ItemOf(IDispatch* list, long i) {
  ScopedVariant index;
  V_VT(index.get()) = VT_I4;
  V_I4(index.get()) = i;
  ScopedVariant item;
  if (FAILED(Get(list, L"item", item, {index.get()}))) return {};
  return TakeDispatch(item);
}

long LengthOf(IDispatch* list) {
  ScopedVariant length;
  return SUCCEEDED(Get(list, L"length", length)) ? LongOf(length) : 0;
}

}  // namespace

struct XmlNode::Impl {
  std::shared_ptr<ComApartment> com;
  ComPtr<IDispatch> node;
  Impl(std::shared_ptr<ComApartment> c, ComPtr<IDispatch> n)
      : com(std::move(c)), node(std::move(n)) {}
};

namespace {

void SetProperty(IDispatch* doc, const wchar_t* name, VARIANT value) {
  ScopedVariant propertyName;
  V_VT(propertyName.get()) = VT_BSTR;
  V_BSTR(propertyName.get()) = SysAllocString(name);
  // Older versions lack some properties; the defaults they have are then the only choice.
  Call(doc, L"setProperty", DISPATCH_METHOD, {propertyName.get(), &value}, nullptr);
}

// A fresh DOM for each load, set up safely before it sees any input.
ComPtr<IDispatch> CreateDocument() {
  ComPtr<IDispatch> doc;
  HRESULT hr = E_FAIL;
  for (const wchar_t* progId : {L"Msxml2.DOMDocument", L"MSXML.DOMDocument"}) {
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(progId, &clsid))) continue;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                          reinterpret_cast<void**>(doc.Out()));
    if (SUCCEEDED(hr)) break;
    doc = {};
  }
  if (!doc)
    throw XmlError("Не удалось создать объект XML DOM (Msxml2.DOMDocument): " + HexCode(hr));
  Put(doc.get(), L"async", Bool(false));
  Put(doc.get(), L"validateOnParse", Bool(false));
  Put(doc.get(), L"resolveExternals", Bool(false));
  Put(doc.get(), L"preserveWhiteSpace", Bool(true));
  SetProperty(doc.get(), L"ProhibitDTD", Bool(true));
  ScopedVariant language;
  SetText(language, "XPath");
  SetProperty(doc.get(), L"SelectionLanguage", *language.get());
  return doc;
}

// Runs `method` ("load" a file, "loadXML" a text) with `argument` on a fresh DOM: its document
// node when MSXML says it loaded, else the parse error's reason and position.
backend::ParsedDocument Load(const wchar_t* method, std::string_view argument) {
  auto com = std::make_shared<ComApartment>();
  ComPtr<IDispatch> doc = CreateDocument();
  ScopedVariant text;
  SetText(text, argument);
  ScopedVariant ok;
  const HRESULT hr = Call(doc.get(), method, DISPATCH_METHOD, {text.get()}, ok.get());
  if (SUCCEEDED(hr) && V_VT(ok.get()) == VT_BOOL && V_BOOL(ok.get()) != VARIANT_FALSE)
    return {XmlNode(std::make_shared<const XmlNode::Impl>(std::move(com), std::move(doc))), {}};
  std::string error = "Ошибка разбора XML";
  ScopedVariant parseError;
  if (SUCCEEDED(Get(doc.get(), L"parseError", parseError))) {
    if (ComPtr<IDispatch> pe = TakeDispatch(parseError)) {
      ScopedVariant reason;
      ScopedVariant filePos;
      if (SUCCEEDED(Get(pe.get(), L"reason", reason))) error += ": " + text::Trim(TextOf(reason));
      if (SUCCEEDED(Get(pe.get(), L"filepos", filePos)))
        error += " (позиция " + std::to_string(LongOf(filePos)) + ")";
    }
  }
  return {{}, error};
}

}  // namespace

namespace backend {

ParsedDocument ParseFile(std::string_view utf8Path) {
  return Load(L"load", utf8Path);
}

ParsedDocument ParseText(std::string_view utf8Xml) {
  return Load(L"loadXML", utf8Xml);
}

}  // namespace backend

namespace {

std::vector<XmlNode> ElementsOf(const std::shared_ptr<ComApartment>& com, IDispatch* list) {
  std::vector<XmlNode> out;
  const long count = LengthOf(list);
  for (long i = 0; i < count; ++i) {
    ComPtr<IDispatch> node = ItemOf(list, i);
    if (node && NodeType(node.get()) == kNodeElement)
      out.emplace_back(std::make_shared<const XmlNode::Impl>(com, std::move(node)));
  }
  return out;
}

void CollectText(IDispatch* node, std::string& out) {
  const long type = NodeType(node);
  if (type == kNodeText || type == kNodeCData) {
    ScopedVariant value;
    if (SUCCEEDED(Get(node, L"nodeValue", value))) out += TextOf(value);
    return;
  }
  ScopedVariant children;
  if (FAILED(Get(node, L"childNodes", children))) return;
  const ComPtr<IDispatch> list = TakeDispatch(children);
  if (!list) return;
  const long count = LengthOf(list.get());
  for (long i = 0; i < count; ++i) {
    if (const ComPtr<IDispatch> child = ItemOf(list.get(), i)) CollectText(child.get(), out);
  }
}

}  // namespace

std::string XmlNode::Name() const {
  if (!impl_ || NodeType(impl_->node.get()) != kNodeElement) return {};
  ScopedVariant name;
  return SUCCEEDED(Get(impl_->node.get(), L"nodeName", name)) ? TextOf(name) : std::string();
}

std::string XmlNode::Attribute(std::string_view name) const {
  if (!impl_ || NodeType(impl_->node.get()) != kNodeElement) return {};
  ScopedVariant attributeName;
  SetText(attributeName, name);
  ScopedVariant value;
  if (FAILED(Get(impl_->node.get(), L"getAttribute", value, {attributeName.get()}))) return {};
  return TextOf(value);
}

bool XmlNode::HasAttribute(std::string_view name) const {
  if (!impl_ || NodeType(impl_->node.get()) != kNodeElement) return false;
  ScopedVariant attributeName;
  SetText(attributeName, name);
  ScopedVariant value;
  return SUCCEEDED(Get(impl_->node.get(), L"getAttribute", value, {attributeName.get()})) &&
         V_VT(value.get()) == VT_BSTR;
}

std::string XmlNode::Text() const {
  std::string out;
  if (impl_) CollectText(impl_->node.get(), out);
  return out;
}

std::vector<XmlNode> XmlNode::ChildElements() const {
  if (!impl_) return {};
  ScopedVariant children;
  if (FAILED(Get(impl_->node.get(), L"childNodes", children))) return {};
  const ComPtr<IDispatch> list = TakeDispatch(children);
  if (!list) return {};
  return ElementsOf(impl_->com, list.get());
}

std::vector<XmlNode> XmlNode::SelectNodes(std::string_view xpath) const {
  if (!impl_) return {};
  ScopedVariant expression;
  SetText(expression, xpath);
  ScopedVariant result;
  const HRESULT hr = Get(impl_->node.get(), L"selectNodes", result, {expression.get()});
  if (FAILED(hr))
    throw XmlError("Ошибка выражения XPath \"" + std::string(xpath) + "\": " + HexCode(hr));
  const ComPtr<IDispatch> list = TakeDispatch(result);
  if (!list) return {};
  return ElementsOf(impl_->com, list.get());
}

XmlNode XmlNode::SelectSingleNode(std::string_view xpath) const {
  auto nodes = SelectNodes(xpath);
  return nodes.empty() ? XmlNode() : nodes.front();
}

}  // namespace feliks::xml
