/*
 * Turns a method's OutData into a JSON object keyed by the names in the method's description, or
 * by the error layout when the call failed. Positions the description does not cover get "#N"
 * keys. A nested one-dimensional array whose field is named like one of the method's tables is
 * keyed by that table's columns. HasUnnamedPosition searches the result for any "#N" key.
 */
#include "feliks/named_output.h"

#include <cstring>

#include "host/variant_json.h"

namespace feliks::host {
namespace {

using framework::FieldDoc;

// Round-trips through text to get an ordered_json, with invalid UTF-8 replaced.
nlohmann::ordered_json Plain(const Variant& value) {
  return nlohmann::ordered_json::parse(
      VariantToJson(value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// The elements of a one-dimensional array by the names in `fields`.
nlohmann::ordered_json ByName(const VariantArray& array, std::span<const FieldDoc> fields,
                              const framework::MethodDoc* doc) {
  nlohmann::ordered_json named = nlohmann::ordered_json::object();
  const ArrayBound bound = array.Bound(0);
  for (std::int32_t i = 0; i < bound.count; ++i) {
    const Variant& value = array.At(bound.lower + i);
    const auto position = static_cast<std::size_t>(i);
    // N counts from 0 whatever the array's lower bound is; for example, the fourth element under a
    // three-field description becomes "#3".
    if (position >= fields.size()) {
      std::string key(1, '#');  // appended, not "#" + ...: GCC 12 warns falsely on that
      key += std::to_string(i);
      named[key] = Plain(value);
      continue;
    }
    const FieldDoc& field = fields[position];
    nlohmann::ordered_json shown = Plain(value);
    // A 1-D table the description names element by element reads by name as well.
    if (doc != nullptr && value.IsArray() && value.AsArray().Dims() == 1) {
      for (const framework::TableDoc& table : doc->tables) {
        if (std::strcmp(table.name, field.name) == 0) {
          // The recursion passes no doc, so only one level of tables gets names; if two tables
          // share the name, the later one wins.
          shown = ByName(value.AsArray(), table.columns(), nullptr);
        }
      }
    }
    named[field.name] = std::move(shown);
  }
  return named;
}

}  // namespace

nlohmann::ordered_json NamedOutData(const framework::TMethodStruct& method, const Variant& outData,
                                    bool succeeded) {
  // Anything that is not a one-dimensional array, Empty included, keeps its plain JSON form.
  if (!outData.IsArray() || outData.AsArray().Dims() != 1) return Plain(outData);
  if (!succeeded) return ByName(outData.AsArray(), framework::kErrorOutData, nullptr);
  const std::span<const FieldDoc> fields =
      method.Doc != nullptr ? method.Doc->out : std::span<const FieldDoc>();
  return ByName(outData.AsArray(), fields, method.Doc);
}

bool HasUnnamedPosition(const nlohmann::ordered_json& named) {
  if (!named.is_object()) return false;
  for (const auto& [key, value] : named.items()) {
    if (!key.empty() && key[0] == '#') return true;
    if (HasUnnamedPosition(value)) return true;
  }
  return false;
}

}  // namespace feliks::host
