// The process-wide template store: what "UploadTemplate" puts in, and "DownloadTemplate" and
// "PrintTemplateDocument" look up. It is the one piece of mutable state the product shares
// between driver objects; it lives in memory for the life of the library and is never written
// to disk. Templates are kept as uploaded (the sections array of template_obj.h), by number, in
// upload order, each number at most once. Number 0 names the built-in template.
//
// Host method mapping:
//   UploadTemplate(number, description, sections)  -> StoreTemplate, always 0
//   DownloadTemplate(number)                       -> FindTemplate; 0, or 3007 "Шаблон не найден"
//   PrintTemplateDocument(data, number, ...)       -> FindTemplate, then RenderTemplate
//                                                     (template_obj.h) at "MaxReceiptRowLength"
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/variant.h"

namespace feliks::templates {

struct TTemplateItem {
  std::int32_t TemplateNumber = 0;
  std::string TemplateDescription;
  Variant Sections;
};

// Replaces the description and template of the entry with this number, or appends a new
// entry. The template is not checked here (a wrong one is refused by FindTemplate).
// Returns 0.
int StoreTemplate(std::int32_t number, const std::string& description, const Variant& sections);

// Copies out the template stored under `number` (0: the built-in template). Returns 0, or
// rc::kTemplateNotFound (3007) when there is none or what is stored is not an array; the
// outputs are empty then.
int FindTemplate(std::int32_t number, Variant& sections, std::string& description);

// The built-in template (number 0). This driver carries none: always 3007, outputs empty.
int LoadBuiltInTemplate(Variant& sections, std::string& description);

// The numbers stored, in store order.
std::vector<std::int32_t> StoredTemplateNumbers();
// Empties the store (what unloading the library does; tests use it too).
void ClearTemplates();

}  // namespace feliks::templates
