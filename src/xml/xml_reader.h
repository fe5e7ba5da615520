// A small read-only XML DOM with XPath selection, shared by every layer that reads XML
// (template documents, a wrapped component's parameter table and action list).
//
// One interface (xml_reader.cpp), two backends chosen by CMake that parse a document into its
// document node (xml_backend.h):
//   xml_reader_pugi.cpp   pugixml (Linux)
//   xml_reader_win32.cpp  MSXML through COM, "Msxml2.DOMDocument" else "MSXML.DOMDocument",
//                         with the XPath selection language (Windows)
// Both give the same answers for the same documents. Texts in and out are UTF-8.
//
// Usage:
//   XmlDocument doc;
//   if (!doc.LoadText(xml)) report(doc.Error());
//   for (const XmlNode& row : doc.Root().SelectNodes("//Parameter"))
//     use(row.Name(), row.Attribute("Id"));
//
// Nodes are light handles that keep what they point into alive: a node stays valid after its
// document object is gone. Failures of loading are results (false + Error()); the two things
// that can only be a program or machine fault throw XmlError: the parser cannot be created
// (no MSXML registered), or an XPath expression does not compile.
//
// Both backends refuse external entities and DTD processing: a document never makes the
// parser open another file or address.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace feliks::xml {

class XmlError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class XmlNode {
 public:
  struct Impl;  // defined by the backend

  XmlNode() = default;
  explicit XmlNode(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}

  // False for the null node (what a selection that found nothing gives).
  explicit operator bool() const { return impl_ != nullptr; }

  // Element name ("Template"); empty for the document node and for the null node.
  std::string Name() const;
  // Attribute text; empty when the attribute is missing (or on the null node).
  std::string Attribute(std::string_view name) const;
  bool HasAttribute(std::string_view name) const;
  // Concatenated text of the node and its descendants.
  std::string Text() const;
  // Child elements in document order (text, comments and processing instructions skipped).
  std::vector<XmlNode> ChildElements() const;

  // XPath selection relative to this node ("//Template", ".//Section", "Row[@Id='x']").
  // Nodes come in document order. Only element nodes are returned. Empty on the null node.
  std::vector<XmlNode> SelectNodes(std::string_view xpath) const;
  // The first node SelectNodes would give, or the null node.
  XmlNode SelectSingleNode(std::string_view xpath) const;

  const std::shared_ptr<const Impl>& impl() const { return impl_; }

 private:
  std::shared_ptr<const Impl> impl_;
};

class XmlDocument {
 public:
  XmlDocument() = default;
  XmlDocument(XmlDocument&&) noexcept = default;
  XmlDocument& operator=(XmlDocument&&) noexcept = default;
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;

  // Loads a file (UTF-8 path). The encoding comes from the file: a byte-order mark, else the
  // XML declaration (UTF-8, UTF-16 and windows-1251 are understood), else UTF-8.
  bool LoadFile(std::string_view utf8Path);
  // Parses XML text held in the program (UTF-8); an encoding in its declaration is ignored.
  bool LoadText(std::string_view utf8Xml);
  // Why the last load failed; empty after a successful one.
  const std::string& Error() const { return error_; }

  // The document node: XPath from here sees the whole document. Null before a successful load.
  XmlNode Root() const { return root_; }

 private:
  XmlNode root_;
  std::string error_;
};

}  // namespace feliks::xml
