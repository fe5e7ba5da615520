#include "framework/kept_file.h"
#include "framework/log_file.h"

namespace feliks::framework {

// The file inherits the folder's access rules; a reparse point in its place is refused.
AppendResult AppendToLogFile(const std::string& utf8Name, std::string_view bytes) {
  return AppendLocked(utf8Name, {}, bytes) ? AppendResult::kOk : AppendResult::kOpenFailed;
}

}  // namespace feliks::framework
