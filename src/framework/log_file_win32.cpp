#include <fstream>

#include "framework/log_file.h"
#include "framework/path_util.h"

namespace feliks::framework {

// The file inherits the folder's access rules.
AppendResult AppendToLogFile(const std::string& utf8Name, std::string_view bytes) {
  std::ofstream file(PathFromUtf8(utf8Name), std::ios::binary | std::ios::app);
  if (!file) return AppendResult::kOpenFailed;
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file.close();
  return file ? AppendResult::kOk : AppendResult::kWriteFailed;
}

}  // namespace feliks::framework
