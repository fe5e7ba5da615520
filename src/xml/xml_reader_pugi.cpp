// XML reader backend over pugixml. pugixml never expands external entities and skips a
// DOCTYPE, so a document cannot make it read anything else.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <pugixml.hpp>

#include "core/text.h"
#include "xml/xml_backend.h"
#include "xml/xml_reader.h"

namespace feliks::xml {

// The shared document keeps the node's storage alive. Every copy of a node shares it, so nodes
// outlive their XmlDocument.
struct XmlNode::Impl {
  std::shared_ptr<const pugi::xml_document> doc;  // keeps the node's storage alive
  pugi::xml_node node;
};

namespace {

// Whitespace-only text is kept so that Text() is the raw concatenation, as MSXML gives it
// with preserveWhiteSpace set.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata;

// A null pugixml node becomes the null XmlNode, whose operator bool is false.
XmlNode Wrap(const std::shared_ptr<const pugi::xml_document>& doc, pugi::xml_node node) {
  if (!node) return {};
  return XmlNode(std::make_shared<const XmlNode::Impl>(XmlNode::Impl{doc, node}));
}

// Reads the encoding only when the bytes begin exactly with "<?xml". For example, <?xml
// version="1.0" encoding="Windows-1251"?> gives "windows-1251". A leading byte-order mark or a
// missing quote gives empty, and the caller then parses with automatic detection.
std::string DeclaredEncoding(std::string_view bytes) {
  if (bytes.substr(0, 5) != "<?xml") return {};
  std::string_view decl = bytes.substr(0, bytes.find("?>"));
  auto at = decl.find("encoding");
  if (at == std::string_view::npos) return {};
  auto quote = decl.find_first_of("\"'", at);
  if (quote == std::string_view::npos) return {};
  auto end = decl.find(decl[quote], quote + 1);
  if (end == std::string_view::npos) return {};
  return text::ToLower(decl.substr(quote + 1, end - quote - 1));
}

// The name arrives lowercased, so any letter case of these spellings matches.
bool IsCp1251Name(const std::string& name) {
  return name == "windows-1251" || name == "cp1251" || name == "cp-1251" || name == "win-1251";
}

// The document node of a parse that went through, else the parser's reason and position.
backend::ParsedDocument Finish(std::shared_ptr<pugi::xml_document> doc,
                               const pugi::xml_parse_result& result) {
  // A failed parse has a null root and a message with pugixml's description and byte offset.
  if (!result)
    return {{},
            std::string("Ошибка разбора XML: ") + result.description() + " (позиция " +
                std::to_string(result.offset) + ")"};
  // The document node itself, not the top element: its Name() is empty, and "//x" from it searches
  // the whole document.
  const pugi::xml_node root = *doc;
  return {Wrap(std::move(doc), root), {}};
}

}  // namespace

namespace backend {

ParsedDocument ParseFile(std::string_view utf8Path) {
  // Building the path from UTF-8 code units keeps non-ASCII paths intact, whatever the narrow
  // encoding is.
  std::filesystem::path path(std::u8string(utf8Path.begin(), utf8Path.end()));
  std::ifstream in(path, std::ios::binary);
  if (!in) return {{}, "Не удалось открыть файл XML: " + std::string(utf8Path)};
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto doc = std::make_shared<pugi::xml_document>();
  pugi::xml_parse_result result;
  // The declaration still names windows-1251 after conversion, but forcing encoding_utf8 makes
  // pugixml read the converted bytes as UTF-8. Other files let pugixml detect a byte-order mark or
  // UTF-16.
  if (IsCp1251Name(DeclaredEncoding(bytes))) {
    // pugixml has no code page 1251; such files are common for Russian documents.
    std::string utf8 = text::Cp1251ToUtf8(bytes);
    result = doc->load_buffer(utf8.data(), utf8.size(), kParseOptions, pugi::encoding_utf8);
  } else {
    result = doc->load_buffer(bytes.data(), bytes.size(), kParseOptions, pugi::encoding_auto);
  }
  return Finish(std::move(doc), result);
}

ParsedDocument ParseText(std::string_view utf8Xml) {
  auto doc = std::make_shared<pugi::xml_document>();
  // Forcing UTF-8 makes pugixml ignore any encoding in the text's declaration.
  auto result =
      doc->load_buffer(utf8Xml.data(), utf8Xml.size(), kParseOptions, pugi::encoding_utf8);
  return Finish(std::move(doc), result);
}

}  // namespace backend

std::string XmlNode::Name() const {
  // Text, comment and document nodes give an empty name as well as the null node.
  if (!impl_ || impl_->node.type() != pugi::node_element) return {};
  return impl_->node.name();
}

std::string XmlNode::Attribute(std::string_view name) const {
  if (!impl_) return {};
  // pugixml returns an empty attribute for a missing name, and its value is "".
  return impl_->node.attribute(std::string(name).c_str()).value();
}

bool XmlNode::HasAttribute(std::string_view name) const {
  return impl_ && impl_->node.attribute(std::string(name).c_str());
}

std::string XmlNode::Text() const {
  if (!impl_) return {};
  // Walks the descendants in document order and keeps only text and CDATA, so
  // <a>x<b>y</b><![CDATA[z]]></a> gives "xyz". Comments and processing instructions add nothing.
  struct Collector : pugi::xml_tree_walker {
    std::string text;
    bool for_each(pugi::xml_node& n) override {
      if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) text += n.value();
      return true;
    }
  } collector;
  // traverse visits descendants only, so a text node's own value is returned directly.
  if (impl_->node.type() == pugi::node_pcdata || impl_->node.type() == pugi::node_cdata)
    return impl_->node.value();
  pugi::xml_node node = impl_->node;  // traverse() is not const; the handle is a copy
  node.traverse(collector);
  return collector.text;
}

std::vector<XmlNode> XmlNode::ChildElements() const {
  std::vector<XmlNode> out;
  if (!impl_) return out;
  // On the document node, these children are the top-level elements.
  for (pugi::xml_node child : impl_->node.children())
    if (child.type() == pugi::node_element) out.push_back(Wrap(impl_->doc, child));
  return out;
}

std::vector<XmlNode> XmlNode::SelectNodes(std::string_view xpath) const {
  std::vector<XmlNode> out;
  if (!impl_) return out;
  pugi::xpath_node_set set;
  try {
    // A compile failure surfaces as XmlError carrying the expression and pugixml's message.
    set = impl_->node.select_nodes(std::string(xpath).c_str());
  } catch (const pugi::xpath_exception& e) {
    throw XmlError("Ошибка выражения XPath \"" + std::string(xpath) + "\": " + e.what());
  }
  // Sorting puts the set in document order, whatever axis produced it.
  set.sort();
  for (const pugi::xpath_node& hit : set)
    if (hit.node().type() == pugi::node_element) out.push_back(Wrap(impl_->doc, hit.node()));
  return out;
}

XmlNode XmlNode::SelectSingleNode(std::string_view xpath) const {
  // The whole selection is built first; an empty one gives the null node.
  auto nodes = SelectNodes(xpath);
  return nodes.empty() ? XmlNode() : nodes.front();
}

}  // namespace feliks::xml
