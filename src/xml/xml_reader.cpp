// The portable half of the XML reader: a document keeps what its backend parsed last.
#include "xml/xml_reader.h"

#include <utility>

#include "xml/xml_backend.h"

namespace feliks::xml {
namespace {

bool Keep(backend::ParsedDocument parsed, XmlNode& root, std::string& error) {
  root = std::move(parsed.root);
  error = root ? std::string() : std::move(parsed.error);
  return static_cast<bool>(root);
}

}  // namespace

bool XmlDocument::LoadFile(std::string_view utf8Path) {
  return Keep(backend::ParseFile(utf8Path), root_, error_);
}

bool XmlDocument::LoadText(std::string_view utf8Xml) {
  return Keep(backend::ParseText(utf8Xml), root_, error_);
}

}  // namespace feliks::xml
