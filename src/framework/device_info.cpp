/*
 * Builds the driver's default description and renders it for the host in several forms: a
 * 15-element Variant array, a dotted version text, contact lines and a localized caption for a
 * device type name. The version numbers come from the loaded module's own version record.
 */
#include "framework/device_info.h"

#include <cstdio>
#include <utility>

#include "framework/module_info.h"

namespace feliks::framework {

TDeviceInfoStruct DefaultDeviceInfo() {
  // The module's version fills the three version fields. ProcessorType 1 and the false
  // settings-dialog flag are fixed values.
  const ModuleVersion& version = ThisModule().version;
  TDeviceInfoStruct info;
  info.TypeName = "Unknown";
  info.MajorVersion = version.major;
  info.MinorVersion = version.minor;
  info.BuildVersion = version.build;
  info.ProcessorType = 1;
  info.IsSettingsDlgExist = false;
  info.DeveloperName = "Разработчики драйвера Феликс-РМК";
  // No contacts: the project has no public address, phone or web site, and a made-up one would
  // send a technician nowhere. The settings window leaves the contact row out.
  return info;
}

Variant DeviceInfoToVariant(const TDeviceInfoStruct& info) {
  // Readers index the array by position: 0 type name, 1 model ID, 2 model name, 3 to 5 the
  // version, 6 and 7 the processor, 8 the dialog flag, 9 the description, 10 the developer, and 11
  // to 14 the contacts.
  return Variant(VariantArray::FromList({
      Variant(info.TypeName),
      Variant(info.ModelID),
      Variant(info.ModelName),
      Variant(static_cast<std::int32_t>(info.MajorVersion)),
      Variant(static_cast<std::int32_t>(info.MinorVersion)),
      Variant(static_cast<std::int32_t>(info.BuildVersion)),
      Variant(info.ProcessorName),
      Variant(static_cast<std::int32_t>(info.ProcessorType)),
      Variant(info.IsSettingsDlgExist),
      Variant(info.Description),
      Variant(info.DeveloperName),
      Variant(info.CI_email),
      Variant(info.CI_www),
      Variant(info.CI_Phones),
      Variant(info.CI_address),
  }));
}

std::string DeviceVersionText(const TDeviceInfoStruct& info) {
  char buffer[48];
  // Major, minor and build are joined by dots, so 1, 2 and 345 give "1.2.345".
  std::snprintf(buffer, sizeof buffer, "%d.%d.%d", info.MajorVersion, info.MinorVersion,
                info.BuildVersion);
  return buffer;
}

std::string DeviceContactText(const TDeviceInfoStruct& info) {
  const std::pair<const char*, const std::string*> lines[] = {
      {"E-mail", &info.CI_email},
      {"Web", &info.CI_www},
      {"Тел", &info.CI_Phones},
      {"Адрес", &info.CI_address},
  };
  std::string text;
  for (const auto& [label, value] : lines) {
    // Empty fields are left out, so the defaults give an empty text. Each field that is present
    // becomes a label, a TAB, the value and CR LF.
    if (!value->empty()) text += std::string(label) + ":\t" + *value + "\r\n";
  }
  return text;
}

std::string DeviceTypeCaption(std::string_view typeName) {
  static const std::pair<std::string_view, std::string_view> kCaptions[] = {
      {"Unknown", "Неизвестный тип"},
      {"Template", "Шаблон"},
      {"Scanner", "Сканер штрихкодов"},
      {"FiscalPrinter", "Фискальный регистратор"},
      {"AcquiringTerminal", "Эквайринг-терминал"},
      {"DataCollectionTerminal", "Терминал сбора данных"},
      {"LineDisplay", "Дисплей покупателя"},
      {"CardReader", "Считыватель карт"},
      {"Scale", "Электронные весы"},
      {"ServicePrinter", "Сервисный принтер"},
      {"AccessController", "Контроллер доступа"},
      {"LabelPrinter", "Принтер этикеток"},
      {"BiometricReader", "Биометрический считыватель"},
      {"ElectronicLocks", "Электронные замки"},
      {"SMSCommunicator", "СМС-коммуникатор"},
      {"EventLogger", "Регистратор событий"},
      {"TimePhasedServicesController", "Контроллер временных услуг"},
      {"CustomerFeedbackTerminal", "Терминал опроса клиентов"},
      {"BillValidator", "Купюроприемник"},
      {"CoffeeMachine", "Кофемашина"},
      {"ServiceTerminal", "Терминал услуг"},
  };
  // Matching is exact and case-sensitive; an unknown name comes back unchanged, so "Printer"
  // returns "Printer".
  for (const auto& [name, caption] : kCaptions) {
    if (name == typeName) return std::string(caption);
  }
  return std::string(typeName);
}

}  // namespace feliks::framework
