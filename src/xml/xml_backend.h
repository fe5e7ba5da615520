// What a backend of xml_reader.h provides: a document parsed into its document node. The
// portable XmlDocument keeps the node and the failure's text; each backend only parses.
#pragma once

#include <string>
#include <string_view>

#include "xml/xml_reader.h"

namespace feliks::xml::backend {

// The document node of a parsed document, or, when `root` is null, why there is none.
struct ParsedDocument {
  XmlNode root;
  std::string error;
};

ParsedDocument ParseFile(std::string_view utf8Path);
ParsedDocument ParseText(std::string_view utf8Xml);

}  // namespace feliks::xml::backend
