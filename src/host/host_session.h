// One driver object driven by the `feliks` host: attach it to the host's equipment manager
// ("Init", "Open"), apply settings ("GetSettings" + "SetSettings") and call its methods by name.
// Every call goes through the dispatch entry point (GetIDsOfNames + Invoke), the path the
// automation binding takes, so what works here works for the host platform.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/late_bound.h"
#include "framework/base_object.h"
#include "framework/object_factory.h"

namespace feliks::host {

// A mistake of the host's user (unknown setting, value that does not convert, ...).
class HostError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What one call gave back: the status, the call's value and every argument after the call.
struct CallRecord {
  std::string name;
  bool isPublic = false;
  std::int32_t status = 0;
  Variant value;
  std::vector<Variant> args;
  std::optional<framework::ExceptionInfo> exception;
  // Where and what of a failure, for the person at the command line (the object's detail of the
  // call: the debug log's closing line carries the same); empty when there is none.
  std::string detail;

  // The call ran and answered true (a public method) or anything but false (a private one).
  bool Succeeded() const;
};

// A setting given on the command line as text, or as a value from a JSON settings object.
struct SettingAssignment {
  std::string id;
  std::optional<Variant> value;  // used as it is
  std::string text;              // converted by the setting's declared type when no value
};

class HostSession {
 public:
  HostSession(framework::ObjectPtr<framework::TBaseObject> object,
              std::shared_ptr<LateBoundObject> manager);

  // "Init" with the equipment manager, then "Open" with the device identifier.
  std::vector<CallRecord> Attach(const std::string& deviceId);

  // Calls `name` with `args`. A public method given at most one argument gets the host's full
  // shape: InData (Empty when absent), OutData Empty, TimeOut 0. A name the object does not
  // know answers E_NOTIMPL, as for the automation host, with the closest names in the detail.
  CallRecord Call(std::string_view name, std::vector<Variant> args);

  // Reads the settings table, checks every ID, converts text values by the declared type and
  // writes the values back with "SetSettings". Throws HostError before anything is written.
  CallRecord ApplySettings(const std::vector<SettingAssignment>& settings);

  // The current value of a setting as "GetSettings" reports it; nothing for an unknown ID.
  std::optional<Variant> SettingValue(std::string_view id);

  bool IsPublicMethod(std::string_view name) const;
  framework::TBaseObject& Object() { return *object_; }

 private:
  framework::ObjectPtr<framework::TBaseObject> object_;
  std::shared_ptr<LateBoundObject> manager_;
};

// Up to `count` names of `methods` close to `name` (letter case ignored): within a few edits
// (edit distance) or holding `name`, nearest first, ties in table order; when none is close,
// the nearest one. What an unknown method name was probably meant to be.
std::vector<std::string> ClosestMethodNames(const framework::TMethodArray& methods,
                                            std::string_view name, std::size_t count = 3);

// Status name as the automation platform spells it ("S_OK", "E_INVALIDARG", ...).
std::string StatusName(std::int32_t status);

// A setting value typed on the command line, read by the setting's declared type ("Number",
// "String", "Boolean", "Date"); throws HostError when it does not read.
Variant SettingValueFromText(std::string_view type, std::string_view text);

}  // namespace feliks::host
