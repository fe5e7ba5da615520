/*
 * Holds the journal's file on POSIX. Open opens the file, or makes it when asked, and takes an
 * exclusive non-blocking flock so that a second process on the same journal is refused. It also
 * records the file's device and inode. RememberLog records the identity of the "-wal" file once
 * the database has made it. StillInPlace compares the link count, the size and both identities
 * with what is at the path now. Close gives up the descriptor and, with it, the flock.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "service/journal_file.h"

namespace feliks::service {
namespace {

constexpr const char* kInitHint = "start the service once with --init-journal to create a new one";

std::string Reason(int error) {
  return std::strerror(error);
}

}  // namespace

JournalFile::~JournalFile() {
  Close();
}

void JournalFile::Close() {
  // Resetting fd_ makes a second Close, such as the destructor's, do nothing.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool JournalFile::Open(const std::string& path, bool create, std::string& error) {
  // Reopening first drops any earlier hold.
  Close();
  path_ = path;
  const std::string where = "journal " + path + ": ";
  bool made = false;
  fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
  // Only a missing file can lead to creating one; any other failure of open falls through to the
  // generic reason below.
  if (fd_ < 0 && errno == ENOENT) {
    if (!create) {
      error = where +
              "no such file. A journal is never made anew on its own: a lost journal would let "
              "every key print again. If this is a new till, " +
              kInitHint;
      return false;
    }
    // Owner-only: the journal holds every document's content.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    made = fd_ >= 0;
  }
  if (fd_ < 0) {
    error = where + Reason(errno);
    return false;
  }
  // With LOCK_NB a lock held elsewhere fails at once with EWOULDBLOCK instead of waiting.
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    error = where + (errno == EWOULDBLOCK
                         ? std::string("in use by another service (one service per journal)")
                         : Reason(errno));
    Close();
    return false;
  }
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    error = where + Reason(errno);
    Close();
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = where + "not a regular file";
    Close();
    return false;
  }
  // The size rules apply only to a file that already existed. An empty one is refused without
  // create; a non-empty one is refused with create. An empty one taken with create is narrowed to
  // owner-only, like a new file.
  if (!made) {
    if (st.st_size == 0 && !create) {
      error = where +
              "the file is empty: the journal was emptied or never set up, and the keys it held "
              "are lost. Check the paper of the registers against the requests repeated; to start "
              "a new journal, " +
              kInitHint;
      Close();
      return false;
    }
    if (st.st_size > 0 && create) {
      error = where +
              "holds a journal already; --init-journal only creates a new one: start without it";
      Close();
      return false;
    }
    if (st.st_size == 0 && ::fchmod(fd_, 0600) != 0) {
      error = where + Reason(errno);
      Close();
      return false;
    }
  }
  file_ = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), true};
  // Until RememberLog runs, StillInPlace checks the main file alone.
  log_ = {};
  return true;
}

void JournalFile::RememberLog() {
  struct stat st {};
  // When no "-wal" exists, log_ stays unknown and its checks are skipped.
  if (::stat((path_ + "-wal").c_str(), &st) == 0) {
    log_ = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), true};
  }
}

bool JournalFile::StillInPlace(std::string& error) const {
  const std::string where = "journal " + path_ + ": ";
  if (fd_ < 0) {
    error = where + "not open";
    return false;
  }
  struct stat held {};
  // A link count of 0 means the held inode has no name left, though the descriptor still reads it.
  if (::fstat(fd_, &held) != 0 || held.st_nlink == 0) {
    error = where + "the file was deleted while the service ran";
    return false;
  }
  if (held.st_size == 0) {
    error = where + "the file was emptied while the service ran";
    return false;
  }
  struct stat now {};
  // The path is looked up anew, so a file renamed into place shows a different device or inode
  // than the one held.
  if (::stat(path_.c_str(), &now) != 0) {
    error = where + "the file is gone from its path (" + Reason(errno) + ")";
    return false;
  }
  if (static_cast<std::uint64_t>(now.st_dev) != file_.device ||
      static_cast<std::uint64_t>(now.st_ino) != file_.inode) {
    error = where + "another file took its place while the service ran";
    return false;
  }
  if (log_.known) {
    if (::stat((path_ + "-wal").c_str(), &now) != 0) {
      error = where + "its write-ahead log (-wal) was deleted while the service ran";
      return false;
    }
    if (static_cast<std::uint64_t>(now.st_dev) != log_.device ||
        static_cast<std::uint64_t>(now.st_ino) != log_.inode) {
      error = where + "another file took the place of its write-ahead log (-wal)";
      return false;
    }
  }
  return true;
}

}  // namespace feliks::service
