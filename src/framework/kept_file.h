// Small files the driver keeps beside its debug log (records that must outlive the process) and
// the files the hosts read on a user's behalf. None of these follows a symbolic link: a link
// planted where the driver writes must not redirect its writes elsewhere (OS code:
// kept_file_posix.cpp / kept_file_win32.cpp; on Windows a reparse point is refused).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace feliks::framework {

enum class ReadFileResult { kOk, kMissing, kTooLarge, kFailed };

// Reads the whole file `utf8Name` into `bytes` when it holds at most `maxBytes`.
ReadFileResult ReadWholeFile(const std::string& utf8Name, std::size_t maxBytes, std::string& bytes);

// Replaces the file `utf8Name` by `bytes` so that a crash or a power loss leaves either the old
// file or the whole new one: written to a temporary file beside it, flushed to the disk, then
// renamed over it. The file is readable by its owner and group only (POSIX). False when any
// step failed; the old file is then left as it was.
bool ReplaceFileDurably(const std::string& utf8Name, std::string_view bytes);

// Removes the file, the removal written through to the disk where the OS allows it; true when
// it is gone (also when it was never there).
bool RemoveKeptFile(const std::string& utf8Name);

// Appends `bytes` to `utf8Name` in one piece while holding an exclusive lock on the file, so
// that several processes appending to one file never mix their pieces. A file it creates starts
// with `header` (written under the same lock). False when the file cannot be opened, locked or
// written.
bool AppendLocked(const std::string& utf8Name, std::string_view header, std::string_view bytes);

}  // namespace feliks::framework
