/*
 * Windows versions of the kept-file functions. Every open goes through OpenNoFollow, which refuses
 * a reparse point before and after opening. A replacement writes and flushes a ".tmp" file, then
 * moves it over the target with write-through. An append holds an exclusive lock on the whole
 * range while it checks the size for the header and writes.
 */
#include <windows.h>

#include <algorithm>

#include "framework/kept_file.h"
#include "framework/path_util.h"

namespace feliks::framework {
namespace {

// Owns one handle and closes it on scope exit; both INVALID_HANDLE_VALUE and null count as no
// handle.
class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (valid()) ::CloseHandle(h_);
  }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

std::wstring Wide(const std::string& utf8) {
  return PathFromUtf8(utf8).wstring();
}

// A reparse point (a symbolic link or a junction) is never opened through.
bool IsReparsePoint(const std::wstring& name) {
  const DWORD attributes = ::GetFileAttributesW(name.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Opens without following a reparse point: the handle is checked after opening too, so a link
// swapped in between is caught.
HANDLE OpenNoFollow(const std::wstring& name, DWORD access, DWORD share, DWORD disposition) {
  // The attribute check catches an existing link. FILE_FLAG_OPEN_REPARSE_POINT opens a link itself
  // rather than its target, so the handle check below can refuse it.
  if (IsReparsePoint(name)) return INVALID_HANDLE_VALUE;
  HANDLE h = ::CreateFileW(name.c_str(), access, share, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return h;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    ::CloseHandle(h);
    return INVALID_HANDLE_VALUE;
  }
  return h;
}

bool WriteAll(HANDLE h, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // WriteFile takes a DWORD length, so each call writes at most 1 << 20 bytes. A call that
    // writes nothing ends the loop as a failure instead of spinning.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
    DWORD written = 0;
    if (!::WriteFile(h, bytes.data() + done, chunk, &written, nullptr) || written == 0)
      return false;
    done += written;
  }
  return true;
}

}  // namespace

ReadFileResult ReadWholeFile(const std::string& utf8Name, std::size_t maxBytes,
                             std::string& bytes) {
  bytes.clear();
  const std::wstring name = Wide(utf8Name);
  // Others may keep reading and writing the file meanwhile; a missing file and a missing folder
  // both map to kMissing.
  Handle h(OpenNoFollow(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));
  if (!h.valid()) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ReadFileResult::kMissing
                                                                          : ReadFileResult::kFailed;
  }
  char buffer[65536];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(h.get(), buffer, sizeof buffer, &n, nullptr)) {
      // A pipe whose writer has closed reports ERROR_BROKEN_PIPE, which is taken as the end of the
      // data.
      if (::GetLastError() == ERROR_BROKEN_PIPE) break;
      return ReadFileResult::kFailed;
    }
    if (n == 0) break;
    // The limit is checked before appending: with maxBytes 100000, the second full read reaches
    // 131072 and fails, and no partial bytes are returned.
    if (bytes.size() + n > maxBytes) {
      bytes.clear();
      return ReadFileResult::kTooLarge;
    }
    bytes.append(buffer, n);
  }
  return ReadFileResult::kOk;
}

bool ReplaceFileDurably(const std::string& utf8Name, std::string_view bytes) {
  const std::wstring name = Wide(utf8Name);
  const std::wstring temporary = name + L".tmp";
  if (IsReparsePoint(name) || IsReparsePoint(temporary)) return false;
  {
    // The temporary file is created or truncated with no sharing, so nothing else opens it while
    // it is written.
    Handle h(OpenNoFollow(temporary, GENERIC_WRITE, 0, CREATE_ALWAYS));
    if (!h.valid()) return false;
    if (!WriteAll(h.get(), bytes) || !::FlushFileBuffers(h.get())) {
      ::DeleteFileW(temporary.c_str());
      return false;
    }
  }
  if (!::MoveFileExW(temporary.c_str(), name.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ::DeleteFileW(temporary.c_str());
    return false;
  }
  return true;
}

bool RemoveKeptFile(const std::string& utf8Name) {
  const std::wstring name = Wide(utf8Name);
  if (::DeleteFileW(name.c_str())) return true;
  const DWORD error = ::GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool AppendLocked(const std::string& utf8Name, std::string_view header, std::string_view bytes) {
  Handle h(OpenNoFollow(Wide(utf8Name), FILE_APPEND_DATA | GENERIC_READ,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS));
  if (!h.valid()) return false;
  OVERLAPPED whole{};
  // The lock spans the largest range the offsets allow and is held across the size check, so two
  // processes cannot both see an empty file and each write the header.
  if (!::LockFileEx(h.get(), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) return false;
  LARGE_INTEGER size{};
  bool ok = ::GetFileSizeEx(h.get(), &size) != 0;
  if (ok && size.QuadPart == 0 && !header.empty()) ok = WriteAll(h.get(), header);
  ok = ok && WriteAll(h.get(), bytes);
  ::UnlockFileEx(h.get(), 0, MAXDWORD, MAXDWORD, &whole);
  return ok;
}

}  // namespace feliks::framework
