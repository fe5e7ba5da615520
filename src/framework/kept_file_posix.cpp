#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "framework/kept_file.h"

namespace feliks::framework {
namespace {

// rw-r-----, as the debug log.
constexpr mode_t kFileMode = 0640;

bool WriteAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The folder part of a path ("." when there is none).
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and tells whether the close reported a write error.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

}  // namespace

ReadFileResult ReadWholeFile(const std::string& utf8Name, std::size_t maxBytes,
                             std::string& bytes) {
  bytes.clear();
  Fd fd(::open(utf8Name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return errno == ENOENT ? ReadFileResult::kMissing : ReadFileResult::kFailed;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return ReadFileResult::kFailed;
  if (S_ISREG(st.st_mode) && static_cast<std::uintmax_t>(st.st_size) > maxBytes)
    return ReadFileResult::kTooLarge;
  if (!S_ISREG(st.st_mode)) {
    // Opened without waiting (a FIFO would block in open); a pipe or device is then read the
    // ordinary way, as the user asked for it.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
      return ReadFileResult::kFailed;
  }
  // Devices and pipes have no size to trust: read up to the limit and no further.
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ReadFileResult::kFailed;
    if (n == 0) break;
    if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) {
      bytes.clear();
      return ReadFileResult::kTooLarge;
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return ReadFileResult::kOk;
}

bool ReplaceFileDurably(const std::string& utf8Name, std::string_view bytes) {
  const std::string temporary = utf8Name + ".tmp";
  ::unlink(temporary.c_str());  // a leftover of a crash; never followed if it is a link
  {
    Fd fd(
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode));
    if (fd.get() < 0) return false;
    const bool written = WriteAll(fd.get(), bytes) && ::fsync(fd.get()) == 0;
    if (!fd.Close() || !written) {
      ::unlink(temporary.c_str());
      return false;
    }
  }
  if (::rename(temporary.c_str(), utf8Name.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  // The rename itself reaches the disk with the folder's entry.
  Fd folder(::open(FolderOf(utf8Name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() >= 0) ::fsync(folder.get());
  return true;
}

bool RemoveKeptFile(const std::string& utf8Name) {
  if (::unlink(utf8Name.c_str()) != 0) return errno == ENOENT;
  // The removal reaches the disk with the folder's entry, as a replacement does.
  Fd folder(::open(FolderOf(utf8Name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() >= 0) ::fsync(folder.get());
  return true;
}

bool AppendLocked(const std::string& utf8Name, std::string_view header, std::string_view bytes) {
  Fd fd(
      ::open(utf8Name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kFileMode));
  if (fd.get() < 0) return false;
  int locked = -1;
  do {
    locked = ::flock(fd.get(), LOCK_EX);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) return false;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  bool ok = true;
  if (st.st_size == 0 && !header.empty()) ok = WriteAll(fd.get(), header);
  ok = ok && WriteAll(fd.get(), bytes);
  return fd.Close() && ok;  // closing releases the lock
}

}  // namespace feliks::framework
