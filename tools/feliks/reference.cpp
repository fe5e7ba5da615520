#include "feliks/reference.h"

#include <sstream>

#include "core/result_codes.h"
#include "device/register_errors.h"
#include "framework/settings.h"
#include "host/variant_json.h"

namespace feliks::host {
namespace {

using framework::FieldDoc;
using framework::MethodDoc;

// A text made safe for one cell of a Markdown table.
std::string Cell(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') continue;
    if (c == '\n') {
      out += "<br>";
    } else if (c == '|') {
      out += "\\|";
    } else {
      out += c;
    }
  }
  return out;
}

std::string CodeText(int code) {
  if (code == rc::kRegisterErrorBase) {
    return "register errors: 3501 + the register's error byte (see [Register errors]"
           "(#register-errors))";
  }
  return std::to_string(code) + " " + device::GetDeviceErrorDescription(code);
}

void InputTable(std::ostream& out, std::span<const FieldDoc> fields, const char* first) {
  out << "| " << first << " | Name | Kind | Required | Default | Meaning |\n";
  out << "|---|---|---|---|---|---|\n";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const FieldDoc& f = fields[i];
    out << "| " << i << " | `" << f.name << "` | " << f.kind << " | "
        << (f.required ? "required" : "optional") << " | "
        << (f.required ? "" : Cell(f.defaultValue)) << " | " << Cell(f.meaning) << " |\n";
  }
}

void OutputTable(std::ostream& out, std::span<const FieldDoc> fields) {
  out << "| # | Name | Kind | Meaning |\n|---|---|---|---|\n";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const FieldDoc& f = fields[i];
    out << "| " << i << " | `" << f.name << "` | " << f.kind << " | " << Cell(f.meaning) << " |\n";
  }
}

void Method(std::ostream& out, const framework::TMethodStruct& method, int number) {
  out << "### " << number << ". \"" << method.Name << "\"\n\n";
  const MethodDoc* doc = method.Doc;
  if (doc == nullptr) {
    out << "Not described.\n\n";
    return;
  }
  out << doc->summary << "\n\n";
  if (doc->in.empty()) {
    out << "**InData**: not read (pass Empty).\n\n";
  } else {
    out << "**InData**: a one-dimensional array:\n\n";
    InputTable(out, doc->in, "#");
    out << "\n";
  }
  if (doc->out.empty()) {
    out << "**OutData** on success: Empty.\n\n";
  } else {
    out << "**OutData** on success: a one-dimensional array:\n\n";
    OutputTable(out, doc->out);
    out << "\n";
  }
  for (const framework::TableDoc& table : doc->tables) {
    out << "**" << table.name << "**: " << table.shape << ".\n\n";
    InputTable(out, table.columns(), "Column");
    out << "\n";
  }
  out << "**Result codes** besides 0:";
  if (doc->codes.empty()) out << " none.";
  out << "\n\n";
  for (int code : doc->codes) out << "- " << Cell(CodeText(code)) << "\n";
  if (!doc->codes.empty()) out << "\n";
  if (*doc->example != '\0') {
    out << "Try it: `feliks --emulator --enable call " << method.Name << " '" << doc->example
        << "'`\n\n";
  }
}

std::string DefaultText(const framework::TSettingStruct& setting) {
  if (framework::IsSecretSetting(setting.ID)) return "(secret)";
  std::string text = "`";
  text += Cell(VariantToJsonText(setting.Default));
  text += '`';
  return text;
}

}  // namespace

std::string ReferenceMarkdown(const framework::TBaseObject& object) {
  std::ostringstream out;
  out << "# Reference: methods, settings and result codes\n\n"
         "<!-- Written by `feliks reference` from the driver's own tables; do not edit by hand.\n"
         "     Regenerate: cmake --build --preset linux --target reference -->\n\n"
         "Every public method has the same shape: `Method(InData, OutData, TimeOut)` answers a "
         "Boolean. `InData` is a one-dimensional array (or Empty), `OutData` is passed by "
         "reference and receives the output, `TimeOut` is an integer (0: the setting "
         "\"DefaultTimeOut\"). Two-dimensional tables are indexed **[column, row]**. When a call "
         "answers False, `OutData` is an array of two elements:\n\n";
  OutputTable(out, framework::kErrorOutData);
  out << "\nWhat exactly failed (which element or row, which port, which file) is not in "
         "`OutData`: the debug log, `feliks` and the service's `detail` say it.\n"
         "\nEvery method that talks to the register needs \"Enable\" first in the same object "
         "(70 otherwise). A required element or cell must be there and convert (1004 "
         "otherwise); an optional one that is missing, Empty or Null (in the host tables also "
         "one of another kind) takes its default. `feliks --print=named` shows OutData with the "
         "names below.\n\n"
         "## Methods\n\n";
  int number = 0;
  std::ostringstream privates;
  for (const framework::TMethodStruct& method : object.Methods()) {
    if (method.IsPublic) {
      Method(out, method, ++number);
    } else {
      privates << (privates.tellp() > 0 ? ", " : "") << "\"" << method.Name << "\"";
    }
  }
  out << "The host platform's own calls (not for integrators): " << privates.str() << ".\n\n";

  out << "## Settings\n\n"
         "Read them with \"GetSettings\", change the Value column and give the table back with "
         "\"SetSettings\"; they take effect at the next \"Enable\".\n\n"
         "| ID | Name | Type | Default | Hint |\n|---|---|---|---|---|\n";
  for (const framework::TSettingStruct& s : object.Settings().Records()) {
    out << "| `" << s.ID << "` | " << Cell(s.Name) << " | " << framework::DataTypeName(s.ValueType)
        << " | " << DefaultText(s) << " | " << Cell(s.Description) << " |\n";
  }

  out << "\n## Result codes\n\n| Code | Text |\n|---|---|\n";
  for (const ResultCodeEntry& e : FrameworkResultTable()) {
    out << "| " << e.code << " | " << Cell(e.text) << " |\n";
  }
  out << "\n## Register errors\n\n"
         "The register's own error byte N is answered as the result code 3501 + N.\n\n"
         "| Code | Byte | Text |\n|---|---|---|\n";
  for (const ResultCodeEntry& e : device::RegisterErrorTable()) {
    out << "| " << e.code << " | " << e.code - rc::kRegisterErrorBase << " | " << Cell(e.text)
        << " |\n";
  }
  return out.str();
}

}  // namespace feliks::host
