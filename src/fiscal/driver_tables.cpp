// The register's programmable tables as the settings windows and the service commands see them:
// header and footer lines, operators and passwords, departments with tax rates, main options.
// The command object does the packing; these add nothing but the names the windows use.
#include "fiscal/driver.h"

namespace feliks::fiscal {

int TDriver::GetHeaderFooter(std::uint8_t num, std::string& text) {
  return FDevice->GetHeaderFooter(num, text);
}

int TDriver::SetHeaderFooter(std::uint8_t num, std::string_view text) {
  return FDevice->SetHeaderFooter(num, text);
}

int TDriver::GetOperator(std::uint8_t num, std::string& name, std::string& password) {
  return FDevice->GetOperator(num, name, password);
}

int TDriver::SetOperator(std::uint8_t num, std::string_view name, std::string_view password) {
  return FDevice->SetOperator(num, name, password);
}

int TDriver::GetSection(std::uint8_t num, std::string& name, std::string& tax) {
  return FDevice->GetSection(num, name, tax);
}

int TDriver::SetSection(std::uint8_t num, std::string_view name, std::string_view tax) {
  return FDevice->SetSection(num, name, tax);
}

int TDriver::GetCommonValueBool(std::uint8_t num, bool& value) {
  return FDevice->GetCommonValueBool(num, value);
}

int TDriver::SetCommonValueBool(std::uint8_t num, bool value) {
  return FDevice->SetCommonValueBool(num, value);
}

int TDriver::GetCommonValueByte(std::uint8_t num, std::uint8_t& value) {
  return FDevice->GetCommonValueByte(num, value);
}

int TDriver::SetCommonValueByte(std::uint8_t num, std::uint8_t value) {
  return FDevice->SetCommonValueByte(num, value);
}

}  // namespace feliks::fiscal
