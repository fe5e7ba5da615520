// The equipment manager the `feliks` host hands to the driver with "Init".
//
// A driver calls back into its host by name: "GetAppProperty", "DataEvent", "ErrorEvent",
// "TaskState", "WriteLog", "MessageDlg", "InputDataDlg"; the first argument is always the device
// identifier. This manager answers application properties from the host's options, prints events
// and log records to a stream (stderr in the program) and answers dialogs without asking anyone:
// the host runs unattended.
#pragma once

#include <map>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "core/late_bound.h"

namespace feliks::host {

struct ManagerOptions {
  std::map<std::string, std::string> appProperties;  // "GetAppProperty" answers
  int messageDlgAnswer = 1;                          // "MessageDlg": the button pressed (1 = OK)
  // "InputDataDlg": the text entered; without one the dialog's default data is taken.
  std::optional<std::string> inputDataAnswer;
};

class HostEquipmentManager : public LateBoundObject {
 public:
  HostEquipmentManager(ManagerOptions options, std::ostream& events)
      : options_(std::move(options)), events_(events) {}

  Variant CallMethod(std::string_view name, std::span<Variant> args,
                     std::span<const bool> byRef = {}) override;

 private:
  Variant GetAppProperty(std::span<Variant> args);
  Variant PrintEvent(std::string_view name, std::span<Variant> args);
  Variant MessageDlg(std::span<Variant> args);
  Variant InputDataDlg(std::span<Variant> args);

  ManagerOptions options_;
  std::ostream& events_;
};

}  // namespace feliks::host
