// The template operations of the fiscal layer: the process-wide store and the renderer, with
// the rendered text printed through the driver's own text printing.
#include "core/result_codes.h"
#include "fiscal/base_fr.h"
#include "templates/template_obj.h"
#include "templates/template_store.h"

namespace feliks::fiscal {

int TBaseFR::UploadTemplate(std::int32_t templateNumber, const std::string& description,
                            std::string& resultDescription, const Variant& sections) {
  resultDescription.clear();
  // The store's code is returned as is. The description stays empty here whatever the store
  // answers.
  return templates::StoreTemplate(templateNumber, description, sections);
}

int TBaseFR::DownloadTemplate(std::int32_t templateNumber, std::string& description,
                              std::string& resultDescription, Variant& sections) {
  resultDescription.clear();
  description.clear();
  // All three outputs are reset before the lookup, so the store fills them from scratch.
  sections = Variant();
  return templates::FindTemplate(templateNumber, sections, description);
}

int TBaseFR::PrintTemplateDocument(const Variant& data, std::int32_t templateNumber,
                                   std::int32_t /*unused*/, bool noCut,
                                   std::string& resultDescription) {
  resultDescription.clear();
  Variant sections;
  std::string templateDescription;
  // A failed lookup returns its code before anything is rendered or printed.
  if (int code = templates::FindTemplate(templateNumber, sections, templateDescription);
      code != rc::kOk) {
    return code;
  }
  // Rows are rendered no wider than the setting MaxReceiptRowLength. The text is then printed as
  // one PrintText call with the caller's NoCut.
  const std::string document = templates::RenderTemplate(
      sections, data, GetSettingValueInt("MaxReceiptRowLength"), {}, GetLocale());
  return PrintText(document, noCut, resultDescription);
}

}  // namespace feliks::fiscal
