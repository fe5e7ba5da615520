#include "host/equipment_manager.h"

#include "core/text.h"
#include "host/variant_json.h"

namespace feliks::host {
namespace {

std::string Arg(std::span<Variant> args, std::size_t i) {
  if (i >= args.size() || args[i].IsEmptyOrNull() || args[i].IsArray()) return {};
  try {
    return args[i].ToString();
  } catch (const VariantError&) {
    return VariantToJsonText(args[i]);
  }
}

}  // namespace

Variant HostEquipmentManager::CallMethod(std::string_view name, std::span<Variant> args,
                                         std::span<const bool> /*byRef*/) {
  using text::EqualsNoCase;
  if (EqualsNoCase(name, "GetAppProperty")) return GetAppProperty(args);
  if (EqualsNoCase(name, "DataEvent") || EqualsNoCase(name, "ErrorEvent") ||
      EqualsNoCase(name, "TaskState") || EqualsNoCase(name, "WriteLog")) {
    return PrintEvent(name, args);
  }
  if (EqualsNoCase(name, "MessageDlg")) return MessageDlg(args);
  if (EqualsNoCase(name, "InputDataDlg")) return InputDataDlg(args);
  throw LateBoundError("The equipment manager of feliks has no method \"" + std::string(name) +
                       "\"");
}

// (device, name, value by reference): true and the value when the property is known.
Variant HostEquipmentManager::GetAppProperty(std::span<Variant> args) {
  if (args.size() < 3) throw LateBoundError("GetAppProperty: three arguments expected");
  const std::string property = Arg(args, 1);
  for (const auto& [name, value] : options_.appProperties) {
    if (text::EqualsNoCase(name, property)) {
      args[2] = Variant(value);
      return Variant(true);
    }
  }
  args[2] = Variant(std::string());
  return Variant(false);
}

// DataEvent (device, event, data, extData), ErrorEvent (device, name, description, extData),
// TaskState (device, percent, description), WriteLog (device, name, text, eventType).
Variant HostEquipmentManager::PrintEvent(std::string_view name, std::span<Variant> args) {
  events_ << "[" << name << "]";
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i].IsEmpty() && i == 3) continue;  // no extended data
    events_ << (i == 1 ? " " : " | ") << Arg(args, i);
    if (args[i].IsArray()) events_ << VariantToJsonText(args[i]);
  }
  events_ << "\n";
  events_.flush();
  return Variant(true);
}

// (device, text, type, buttons, timeout): the configured button.
Variant HostEquipmentManager::MessageDlg(std::span<Variant> args) {
  events_ << "[MessageDlg] " << Arg(args, 1) << " -> " << options_.messageDlgAnswer << "\n";
  events_.flush();
  return Variant(options_.messageDlgAnswer);
}

// (device, caption, default, description, mask, password, timeout): the configured text or the
// default. An answer to a password prompt is never printed.
Variant HostEquipmentManager::InputDataDlg(std::span<Variant> args) {
  const std::string answer = options_.inputDataAnswer.value_or(Arg(args, 2));
  bool password = false;
  if (args.size() > 5 && !args[5].IsEmptyOrNull()) {
    try {
      password = args[5].ToBool();
    } catch (const VariantError&) {
      password = true;  // unknown: treat the answer as a secret
    }
  }
  events_ << "[InputDataDlg] " << Arg(args, 1) << " -> " << (password ? "********" : answer)
          << "\n";
  events_.flush();
  return Variant(answer);
}

}  // namespace feliks::host
