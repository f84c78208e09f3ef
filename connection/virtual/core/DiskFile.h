#pragma once
// The controller's own files on disk: reading them, and replacing them so that
// a crash leaves either the old or the new file, never a torn one. The writer
// fills a temporary file beside its target, flushes it to the disk and
// renames it over the target; the rename is atomic on both systems. One small
// seam with a POSIX and a Windows side.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace vc {

// A path in a message (UTF-8), whatever characters it holds.
std::string PathForMessage(const std::filesystem::path& path);

// A fresh random value for temporary names; thread-safe.
uint32_t RandomUInt32();

// The whole file; false with a reason when it cannot be read.
bool ReadFileBytes(const std::filesystem::path& path, std::string* bytes, std::string* why);
// The whole file, handed to take in pieces of at most pieceSize bytes, so
// that a large file is looked at without being held.
bool ReadFileInPieces(const std::filesystem::path& path, const std::function<void(const char*, size_t)>& take,
                      std::string* why, size_t pieceSize = 64 * 1024);

// The same, stopping early when take returns false.
bool ReadFileInPiecesWhile(const std::filesystem::path& path, const std::function<bool(const char*, size_t)>& take,
                           std::string* why, size_t pieceSize = 64 * 1024);

class AtomicFileWriter {
 public:
  AtomicFileWriter() = default;
  ~AtomicFileWriter();  // an uncommitted temporary file is removed
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // Refuses a target that is a link or read-only; a replaced file keeps its
  // mode. The temporary file is locked while it is written, so a sweep never
  // takes it for a leftover.
  bool Open(const std::filesystem::path& target, std::string* why);
  bool Write(const char* data, size_t size, std::string* why);
  // Flushes, closes and renames over the target.
  bool Commit(std::string* why);

 private:
  void Discard();

  std::filesystem::path m_target;
  std::filesystem::path m_temp;
  intptr_t m_handle = -1;
  bool m_open = false;
};

// Open, Write, Commit in one.
bool ReplaceFileAtomically(const std::filesystem::path& target, std::string_view bytes, std::string* why);

// The file source copied over target as ReplaceFileAtomically writes it, in
// pieces, so that no copy of it is held; *sourceFailed tells a source that
// could not be read from a target that could not be written.
bool CopyFileAtomically(const std::filesystem::path& source, const std::filesystem::path& target, bool* sourceFailed,
                        std::string* why);

// Puts the file from in target's place by renaming it (atomic, as the
// writer's last step), with the mode of the file it replaces, and flushes the
// folder's entry. False, with from left as it was, when that cannot be done
// (a target that is a link, another file system; on Windows always: a copy
// is made there instead).
bool MoveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& target, std::string* why);

// The temporary files AtomicFileWriter makes begin with this, so that a
// folder listing can pass over one left by a crash.
constexpr const char* kTempPrefix = ".vc-";

// True when path itself is a symbolic link or another reparse point (a
// junction); the controller follows none, so nothing leads out of its folder.
bool IsLink(const std::filesystem::path& path);
// The first link among root/first, root/first/second, ... up to root/relative
// (root itself is not looked at); empty when there is none. Missing parts end
// the walk: what does not exist is no link.
std::filesystem::path FirstLinkBelow(const std::filesystem::path& root, const std::filesystem::path& relative);
// A file or folder whose mode grants no write (Windows: the read-only
// attribute). The controller writes no such thing, whoever runs it.
bool IsReadOnly(const std::filesystem::path& path);

// The controller folder's lock: an OS lock on a file that every process
// serving the folder takes around each request. The file also holds a
// generation number, raised by every process that writes the folder, so a
// process sees when another changed it and reads the folder again.
class FolderLock {
 public:
  FolderLock() = default;
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // writable: created when missing and locked exclusively; else opened for
  // reading if it exists (false with *missing set when it does not) and
  // locked shared.
  bool Open(const std::filesystem::path& file, bool writable, bool* missing, std::string* why);
  bool IsOpen() const { return m_handle != -1; }
  // Waits up to waitMs for the lock; false with why when another process
  // holds it longer.
  bool Acquire(unsigned waitMs, std::string* why);
  void Release();
  // Under the lock: the generation, and raising it.
  uint64_t Generation();
  bool Raise(uint64_t* generation, std::string* why);

 private:
  intptr_t m_handle = -1;
  bool m_writable = false;
  bool m_held = false;
};

// A claim on a file: while a process holds one, a sweep of another process
// leaves the file alone. The controller claims the transfer files it makes
// or receives until they are removed or it ends; a killed process's claims
// go with it.
class FileClaim {
 public:
  FileClaim() = default;
  ~FileClaim();
  FileClaim(const FileClaim&) = delete;
  FileClaim& operator=(const FileClaim&) = delete;
  bool Take(const std::filesystem::path& file);
  void Drop();

 private:
  intptr_t m_handle = -1;
};

// Removes file when no process claims it and no writer has it open; true
// when it was removed.
bool RemoveIfUnclaimed(const std::filesystem::path& file);

}  // namespace vc
