// Templates from an untrusted source and data from the host: the XML loader, the exchange form,
// the store and the renderer. Any input must load or be refused, and render or throw one of the
// template layer's own errors; anything else (a crash, a sanitizer report, another exception)
// is a fault.
//
// Input (the last bytes are read first): mode, regional format, row length, then the template
// (XML text after its 16-bit length, or an exchange form decoded like a host value), then the
// document data.
#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_input.h"
#include "templates/layout.h"
#include "templates/template_obj.h"
#include "templates/template_store.h"
#include "templates/template_xml.h"
#include "xml/xml_reader.h"

namespace {

using namespace feliks;

std::string ConsumeName(FuzzedDataProvider& in) {
  static const char* const kNames[] = {"S", "A", "B", "Шапка", "Товар", "Price", ""};
  if (in.ConsumeIntegralInRange<int>(0, 3) == 0) return in.ConsumeRandomLengthString(16);
  return kNames[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kNames) - 1)];
}

// Document data as the host builds it: [0..1, entries] of section name and section data, the
// section data [0..1, parameters] of parameter name and value; now and then any value at all.
Variant ConsumeData(FuzzedDataProvider& in) {
  if (in.ConsumeIntegralInRange<int>(0, 7) == 0) return fuzzing::ConsumeVariant(in);
  const auto entries = in.ConsumeIntegralInRange<std::int32_t>(0, 4);
  VariantArray data({ArrayBound{0, 2}, ArrayBound{0, entries}});
  for (std::int32_t e = 0; e < entries; ++e) {
    data.At(0, e) = Variant(ConsumeName(in));
    const auto params = in.ConsumeIntegralInRange<std::int32_t>(0, 4);
    VariantArray section({ArrayBound{0, 2}, ArrayBound{0, params}});
    for (std::int32_t p = 0; p < params; ++p) {
      section.At(0, p) = Variant(ConsumeName(in));
      section.At(1, p) = fuzzing::ConsumeVariant(in, 2);
    }
    data.At(1, e) = Variant(std::move(section));
  }
  return Variant(std::move(data));
}

void Render(const Variant& sections, const Variant& data, int rowLength, const Locale& locale) {
  try {
    (void)templates::RenderTemplate(sections, data, rowLength, {}, locale);
  } catch (const VariantError&) {
  } catch (const templates::TemplateError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const int mode = in.ConsumeIntegralInRange<int>(0, 2);
  const Locale locale = in.ConsumeBool() ? Locale::Russian() : Locale::English();
  const int rowLength = in.ConsumeIntegralInRange<int>(-1, 200);
  Variant sections;
  if (mode == 0) {
    // The loader takes a file name too; only XML text is fuzzed here (it starts with "<").
    const std::string xml = in.ConsumeBytesAsString(in.ConsumeIntegral<std::uint16_t>());
    std::int32_t number = -1;
    std::string description;
    Variant loaded;
    try {
      loaded = templates::LoadTemplateXml("<" + xml, number, description);
    } catch (const xml::XmlError&) {
      return 0;
    }
    if (loaded.IsEmpty()) return 0;
    sections = loaded.AsArray().At(2);
  } else {
    sections = fuzzing::ConsumeVariant(in);
  }
  const Variant document = ConsumeData(in);
  Render(sections, document, rowLength, locale);

  if (mode == 2) {
    // Through the store, as "UploadTemplate" and "PrintTemplateDocument" do.
    templates::ClearTemplates();
    const std::int32_t number = in.ConsumeIntegral<std::int32_t>();
    if (templates::StoreTemplate(number, "fuzz", sections) == 0) {
      Variant found;
      std::string description;
      if (templates::FindTemplate(number, found, description) == 0)
        Render(found, document, rowLength, locale);
    }
    templates::ClearTemplates();
  }
  return 0;
}
