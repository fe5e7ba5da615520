// What a device driver tells about itself ("GetDeviceInfo") and the texts the settings windows
// show from it.
#pragma once

#include <string>
#include <string_view>

#include "core/variant.h"

namespace feliks::framework {

enum TDeviceState { dsCreated, dsInited, dsEnabled, dsUnknown };

struct TDeviceInfoStruct {
  std::string TypeName;
  std::string ModelID;
  std::string ModelName;
  int MajorVersion = 0;
  int MinorVersion = 0;
  int BuildVersion = 0;
  std::string ProcessorName;
  int ProcessorType = 1;
  bool IsSettingsDlgExist = false;
  std::string Description;
  std::string DeveloperName;
  std::string CI_email;
  std::string CI_www;
  std::string CI_Phones;
  std::string CI_address;
};

// An extra command offered in the settings window's menu.
struct TAdditionalAction {
  std::string ID;
  std::string Caption;
};

// The defaults every device starts from: type "Unknown", the library's version, processor type
// 1, no settings window, the developer's name; no contacts (all four empty).
TDeviceInfoStruct DefaultDeviceInfo();
// "GetDeviceInfo" OutData: a 1-D array (lower bound 0) of the 15 fields in declaration order.
Variant DeviceInfoToVariant(const TDeviceInfoStruct& info);
// "Major.Minor.Build".
std::string DeviceVersionText(const TDeviceInfoStruct& info);
// "E-mail:\t...\r\nWeb:\t...\r\nТел:\t...\r\nАдрес:\t...\r\n"; a contact that is empty has no line
// (no contacts: an empty text).
std::string DeviceContactText(const TDeviceInfoStruct& info);
// The Russian caption of a device type name ("FiscalPrinter" -> "Фискальный регистратор");
// names are compared exactly and an unknown name is returned as it is.
std::string DeviceTypeCaption(std::string_view typeName);

}  // namespace feliks::framework
