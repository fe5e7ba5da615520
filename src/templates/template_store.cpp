#include "templates/template_store.h"

#include <mutex>

#include "core/result_codes.h"

namespace feliks::templates {

namespace {

// The store is shared by every driver object in the process. Driver objects live on their
// own threads (apartment model), so the lock keeps two of them from tearing the list.
struct TTemplateList {
  std::mutex lock;
  std::vector<TTemplateItem> items;
};

TTemplateList& Store() {
  static TTemplateList list;
  return list;
}

int NotFound(Variant& sections, std::string& description) {
  sections = Variant();
  description.clear();
  return rc::kTemplateNotFound;
}

}  // namespace

int StoreTemplate(std::int32_t number, const std::string& description, const Variant& sections) {
  TTemplateList& store = Store();
  std::lock_guard guard(store.lock);
  for (auto& item : store.items) {
    if (item.TemplateNumber == number) {
      item.TemplateDescription = description;
      item.Sections = sections;
      return rc::kOk;
    }
  }
  store.items.push_back(TTemplateItem{number, description, sections});
  return rc::kOk;
}

int FindTemplate(std::int32_t number, Variant& sections, std::string& description) {
  sections = Variant();
  description.clear();
  if (number == 0) return LoadBuiltInTemplate(sections, description);
  {
    TTemplateList& store = Store();
    std::lock_guard guard(store.lock);
    for (const auto& item : store.items) {
      if (item.TemplateNumber == number) {
        sections = item.Sections;
        description = item.TemplateDescription;
        break;
      }
    }
  }
  if (!sections.IsArray()) return NotFound(sections, description);
  return rc::kOk;
}

int LoadBuiltInTemplate(Variant& sections, std::string& description) {
  // No "ZeroTemplate" is embedded in this driver, so number 0 is never found.
  return NotFound(sections, description);
}

std::vector<std::int32_t> StoredTemplateNumbers() {
  TTemplateList& store = Store();
  std::lock_guard guard(store.lock);
  std::vector<std::int32_t> numbers;
  for (const auto& item : store.items) numbers.push_back(item.TemplateNumber);
  return numbers;
}

void ClearTemplates() {
  TTemplateList& store = Store();
  std::lock_guard guard(store.lock);
  store.items.clear();
}

}  // namespace feliks::templates
