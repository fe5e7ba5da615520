/*
 * Expands the row list once into a constant table and answers text lookups from it by a linear
 * scan. GetResultCodeDescription puts caller and default texts around that lookup.
 */
#include "core/result_codes.h"

#include <array>

namespace feliks {
namespace {

// Named rows keep the constant's name as text via #name, and unnamed rows leave it empty.
#define FELIKS_RC_NAMED_ROW(name, code, text) ResultCodeEntry{code, text, #name},
#define FELIKS_RC_ROW(code, text) ResultCodeEntry{code, text},
constexpr std::array kTable =
    std::to_array<ResultCodeEntry>({FELIKS_RESULT_CODES(FELIKS_RC_NAMED_ROW, FELIKS_RC_ROW)});
#undef FELIKS_RC_NAMED_ROW
#undef FELIKS_RC_ROW

constexpr std::string_view kUnknownErrorText = "Неизвестная ошибка";

}  // namespace

std::optional<std::string_view> FrameworkResultText(int code) {
  for (const auto& entry : kTable) {
    if (entry.code == code) return entry.text;
  }
  return std::nullopt;
}

std::string GetResultCodeDescription(int code, std::string_view description,
                                     std::string_view defaultDescription) {
  if (!description.empty()) return std::string(description);
  if (auto text = FrameworkResultText(code)) return std::string(*text);
  // An empty default counts as none, so the fixed unknown-error text is the last resort.
  if (!defaultDescription.empty()) return std::string(defaultDescription);
  return std::string(kUnknownErrorText);
}

std::span<const ResultCodeEntry> FrameworkResultTable() {
  return kTable;
}

}  // namespace feliks
