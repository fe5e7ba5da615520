// The XML form of a template:
//
//   <Template Number="7" Description="Накладная">
//     <Section Name="Шапка" Fixed="True" Predefined="False">
//       <CompositeString Fixed="False" MinRows="1" MaxRows="2" PrintEmptyData="True">
//         <CompositeField Resizable="True" Length="1" HorizontalAlign="0" VerticalAlign="0"
//                         TextPlacement="0" Size="0" Bold="False" Italic="False"
//                         Underline="False" Inversion="False" DisplayType="0">
//           <Field Name="Товар" Type="0" Format="" IsParameter="True" Prefix="" Postfix=""
//                  Value=""/>
//
// Each level is every descendant element of the next name, in document order. Attributes are
// read three ways: text as written; integer (a whole number, anything else 0); flag (true only
// for "True" in any letter case). A missing attribute reads as empty text. Field/@IsParameter
// is kept as text and becomes a truth value when the template is prepared.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/variant.h"

namespace feliks::templates {

// Reads a template from `source`: the path of an existing file, otherwise the XML text itself.
// Returns a one-dimensional array [number, description, sections] (sections in the exchange
// form of template_obj.h), or Empty when the XML does not load, has no Template element or its
// Template has no Section. A negative `number` is replaced by the Template's Number attribute;
// `description` receives its Description attribute. Throws xml::XmlError (xml/xml_reader.h) only
// when no XML parser can be created.
Variant LoadTemplateXml(std::string_view source, std::int32_t& number, std::string& description);

}  // namespace feliks::templates
