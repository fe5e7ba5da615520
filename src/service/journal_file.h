// The journal's file as the service holds it: exclusively (one service per journal), created
// only when asked, and checked before each document to be still the file at its path. A journal
// deleted, emptied or replaced under a running service would make it forget every key: the
// next start would print them all again.
#pragma once

#include <cstdint>
#include <string>

namespace feliks::service {

class JournalFile {
 public:
  JournalFile() = default;
  ~JournalFile();
  JournalFile(const JournalFile&) = delete;
  JournalFile& operator=(const JournalFile&) = delete;

  // Takes the file at `path`. Without `create` a missing or empty file is refused; with it the
  // file is made (owner-only) when missing, and a journal that already holds entries is refused
  // so that the switch cannot stay on by mistake. A file another process holds is refused.
  // False with a reason.
  bool Open(const std::string& path, bool create, std::string& error);
  // Called once the database is set up: remembers the write-ahead log beside the file.
  void RememberLog();
  // Whether the file (and its write-ahead log) at the path is still the one held; false with
  // what happened.
  bool StillInPlace(std::string& error) const;
  // Closes the file, giving up the hold. Only after the database is closed: closing any
  // descriptor of the file drops the database's own locks on it.
  void Close();

 private:
  struct Identity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool known = false;
  };
  int fd_ = -1;
  std::string path_;
  Identity file_;
  Identity log_;
};

}  // namespace feliks::service
