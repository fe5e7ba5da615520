#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "framework/log_file.h"

namespace feliks::framework {

AppendResult AppendToLogFile(const std::string& utf8Name, std::string_view bytes) {
  // rw-r-----: the owner writes, the group reads, nobody else (the umask may take more away).
  // A symbolic link in the log's place is not followed: it could send the lines anywhere.
  const int fd =
      ::open(utf8Name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0640);
  if (fd < 0) return AppendResult::kOpenFailed;
  AppendResult result = AppendResult::kOk;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      result = AppendResult::kWriteFailed;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0 && result == AppendResult::kOk) result = AppendResult::kWriteFailed;
  return result;
}

}  // namespace feliks::framework
