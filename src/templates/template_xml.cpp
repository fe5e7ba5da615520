/*
 * Turns a template's XML into the nested variant arrays the rest of the driver works with.
 * LoadTemplateXml loads the source as a file or as text, finds the first Template element, and
 * then BuildLevel walks a fixed chain of LevelSpec tables: Section, then CompositeString, then
 * CompositeField, then Field. Each table gives its level's array width, which slots are read from
 * which XML attribute and how, and which slot receives the next level's array. Rows at each level
 * are found with a descendant XPath taken from the parent element.
 */
#include "templates/template_xml.h"

#include <filesystem>
#include <span>
#include <system_error>
#include <vector>

#include "core/text.h"
#include "templates/field_value.h"
#include "xml/xml_reader.h"

namespace feliks::templates {

using xml::XmlDocument;
using xml::XmlNode;

namespace {

// How an XML attribute's text becomes a variant; see ReadAttribute for the exact rules.
enum class Reading { Text, Integer, Flag };

struct AttributeSpec {
  // First-dimension index of the slot this attribute fills in its level's two-dimensional array.
  std::int32_t index;
  std::string_view name;
  Reading reading;
};

// One level of the template: which elements, how many attributes its array has, how each XML
// attribute is read, and where the next level goes.
struct LevelSpec {
  std::string_view xpath;
  std::int32_t attributes;
  std::span<const AttributeSpec> readings;
  // Slot that receives the nested array built from `child`; the Field level uses -1 together with
  // a null child, so that slot is never written.
  std::int32_t childAttribute;
  const LevelSpec* child;
};

constexpr AttributeSpec kFieldReadings[] = {
    {0, "Name", Reading::Text},    {1, "Fixed", Reading::Flag},   {2, "Predefined", Reading::Flag},
    {3, "Type", Reading::Integer}, {4, "Format", Reading::Text},  {5, "IsParameter", Reading::Text},
    {6, "Prefix", Reading::Text},  {7, "Postfix", Reading::Text}, {8, "Value", Reading::Text}};
// Index 11 is absent because it is kCompositeFieldLevel's child slot; likewise 3 is absent from
// the CompositeString and Section tables, so every slot of each level gets filled.
constexpr AttributeSpec kCompositeFieldReadings[] = {{0, "Fixed", Reading::Flag},
                                                     {1, "Resizable", Reading::Flag},
                                                     {2, "Length", Reading::Integer},
                                                     {3, "HorizontalAlign", Reading::Integer},
                                                     {4, "VerticalAlign", Reading::Integer},
                                                     {5, "TextPlacement", Reading::Integer},
                                                     {6, "Size", Reading::Integer},
                                                     {7, "Bold", Reading::Flag},
                                                     {8, "Italic", Reading::Flag},
                                                     {9, "Underline", Reading::Flag},
                                                     {10, "Inversion", Reading::Flag},
                                                     {12, "DisplayType", Reading::Integer}};
constexpr AttributeSpec kCompositeStringReadings[] = {{0, "Fixed", Reading::Flag},
                                                      {1, "MinRows", Reading::Integer},
                                                      {2, "MaxRows", Reading::Integer},
                                                      {4, "PrintEmptyData", Reading::Flag}};
constexpr AttributeSpec kSectionReadings[] = {
    {0, "Name", Reading::Text}, {1, "Fixed", Reading::Flag}, {2, "Predefined", Reading::Flag}};

constexpr LevelSpec kFieldLevel{".//Field", 9, kFieldReadings, -1, nullptr};
constexpr LevelSpec kCompositeFieldLevel{".//CompositeField", 13, kCompositeFieldReadings, 11,
                                         &kFieldLevel};
constexpr LevelSpec kCompositeStringLevel{".//CompositeString", 5, kCompositeStringReadings, 3,
                                          &kCompositeFieldLevel};
constexpr LevelSpec kSectionLevel{".//Section", 4, kSectionReadings, 3, &kCompositeStringLevel};

// A missing attribute reads as empty text. Integer: "12" gives 12, while "abc" or "" gives 0.
// Flag: "true" or "TRUE" gives true, and "1" gives false.
Variant ReadAttribute(const XmlNode& node, const AttributeSpec& attribute) {
  std::string value = node.Attribute(attribute.name);
  switch (attribute.reading) {
    case Reading::Integer:
      return Variant(ParseWholeNumber(value).value_or(0));
    case Reading::Flag:
      return Variant(text::EqualsNoCase(value, "True"));
    default:
      return Variant(std::move(value));
  }
}

// Builds an attributes-by-rows array and recurses into each element. For example, two Section
// elements give a 4×2 array whose At(3, i) holds section i's CompositeString array. Because ".//"
// selects every descendant, an element nested inside another of the same name shows up under both.
Variant BuildLevel(const std::vector<XmlNode>& nodes, const LevelSpec& level) {
  VariantArray array =
      VariantArray::Make2D(level.attributes, static_cast<std::int32_t>(nodes.size()));
  for (std::int32_t item = 0; item < static_cast<std::int32_t>(nodes.size()); ++item) {
    const XmlNode& node = nodes[static_cast<std::size_t>(item)];
    for (const AttributeSpec& reading : level.readings)
      array.At(reading.index, item) = ReadAttribute(node, reading);
    if (level.child)
      array.At(level.childAttribute, item) =
          BuildLevel(node.SelectNodes(level.child->xpath), *level.child);
  }
  return Variant(std::move(array));
}

bool IsExistingFile(std::string_view source) {
  std::error_code error;
  // The path is built from the UTF-8 bytes, so non-ASCII paths keep their meaning. The error_code
  // overload turns a malformed path into false instead of an exception, and the source is then
  // parsed as XML text.
  const std::filesystem::path path(std::u8string(source.begin(), source.end()));
  return std::filesystem::exists(path, error);
}

}  // namespace

Variant LoadTemplateXml(std::string_view source, std::int32_t& number, std::string& description) {
  XmlDocument doc;
  const bool loaded = IsExistingFile(source) ? doc.LoadFile(source) : doc.LoadText(source);
  if (!loaded) return Variant();
  // Searched from the document node, so this is the first Template anywhere in the document.
  const XmlNode templateNode = doc.Root().SelectSingleNode("//Template");
  if (!templateNode) return Variant();
  // A caller's non-negative number wins. A negative one takes the attribute, and a missing or
  // non-numeric attribute gives 0.
  if (number < 0) number = ParseWholeNumber(templateNode.Attribute("Number")).value_or(0);
  description = templateNode.Attribute("Description");
  const std::vector<XmlNode> sections = templateNode.SelectNodes(kSectionLevel.xpath);
  // `number` and `description` are already written even when Empty is returned here.
  if (sections.empty()) return Variant();
  return Variant(VariantArray::FromList(
      {Variant(number), Variant(description), BuildLevel(sections, kSectionLevel)}));
}

}  // namespace feliks::templates
