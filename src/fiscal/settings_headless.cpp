#include "fiscal/settings_headless.h"

namespace feliks::fiscal::settings {
namespace {

bool InRange(int number, std::size_t count) {
  return number >= 1 && static_cast<std::size_t>(number) <= count;
}

bool Lookup(const std::map<int, bool>& values, int field, bool fallback) {
  const auto it = values.find(field);
  return it == values.end() ? fallback : it->second;
}

}  // namespace

bool HeadlessCommonParams::OptionEnabled(int field) const {
  return Lookup(FEnabled, field, true);
}

bool HeadlessCommonParams::Option(int field) const {
  return Lookup(FChecked, field, false);
}

void HeadlessHeaderFooter::SetLine(ReceiptPart part, int line, std::string_view text) {
  if (InRange(line, kHeaderFooterLines))
    FLines[part == ReceiptPart::kFooter][static_cast<std::size_t>(line - 1)] = text;
}

std::string HeadlessHeaderFooter::Line(ReceiptPart part, int line) const {
  if (!InRange(line, kHeaderFooterLines)) return {};
  return FLines[part == ReceiptPart::kFooter][static_cast<std::size_t>(line - 1)];
}

bool HeadlessHeaderFooter::Option(int field) const {
  return Lookup(FChecked, field, false);
}

void HeadlessOperators::SetOperator(int number, std::string_view name, std::string_view password) {
  if (InRange(number, kOperatorCount))
    FCells[static_cast<std::size_t>(number - 1)] = {std::string(name), std::string(password)};
}

std::string HeadlessOperators::OperatorName(int number) const {
  return InRange(number, kOperatorCount) ? FCells[static_cast<std::size_t>(number - 1)][0] : "";
}

std::string HeadlessOperators::OperatorPassword(int number) const {
  return InRange(number, kOperatorCount) ? FCells[static_cast<std::size_t>(number - 1)][1] : "";
}

void HeadlessTaxes::SetSection(int number, std::string_view name, std::string_view rate) {
  if (InRange(number, kSectionCount))
    FCells[static_cast<std::size_t>(number - 1)] = {std::string(name), std::string(rate)};
}

std::string HeadlessTaxes::SectionName(int number) const {
  return InRange(number, kSectionCount) ? FCells[static_cast<std::size_t>(number - 1)][0] : "";
}

std::string HeadlessTaxes::SectionRate(int number) const {
  return InRange(number, kSectionCount) ? FCells[static_cast<std::size_t>(number - 1)][1] : "";
}

void HeadlessSettingsPage::ShowWindow(SettingsWindow window) {
  Events().Add("window " + std::to_string(static_cast<int>(window)));
  if (FShowWindow) FShowWindow(window);
}

bool RunTableWindow(TableWindowPresenter& presenter, HeadlessEvents& events,
                    const std::function<void()>& edit, bool save) {
  presenter.Shown();
  if (events.timerMs > 0) presenter.TimerTick();
  if (!presenter.ReadComplete()) return !presenter.CloseQuery(false);
  if (edit) edit();
  return presenter.CloseQuery(save);
}

}  // namespace feliks::fiscal::settings
