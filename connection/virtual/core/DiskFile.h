#pragma once
// The controller's own files on disk: reading them, and replacing them so that
// a crash leaves either the old or the new file, never a torn one. The writer
// fills a temporary file beside its target, flushes it to the disk and
// renames it over the target; the rename is atomic on both systems. Every
// file is named by an open folder (Dir) and a name in it, never by a path, so
// nothing a local writer does to the folder meanwhile leads outside it. One
// small seam with a POSIX and a Windows side.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "connection/virtual/core/FileBytes.h"

namespace vc {

// A path in a message (UTF-8), whatever characters it holds.
std::string PathForMessage(const std::filesystem::path& path);

// A fresh random value for temporary names; thread-safe.
uint32_t RandomUInt32();

// What a name in a folder is, looked at without following it.
enum class EntryKind { Missing, File, Folder, Link, Other, Unreadable };

// The reason given for a name that is a link.
constexpr const char* kLinkReason = "it is a link, and the controller follows no links";

// An open folder. Every file the controller touches is reached from the
// controller folder's own handle, one name at a time, and no name that is a
// link is followed: a link swapped in while a request runs leads nowhere.
// POSIX: a directory descriptor and the *at calls. Windows: the folder's
// path with every folder on the way held open, none of them sharing the
// right to rename or remove it, and each name opened as itself (a reparse
// point is opened, never followed) and checked.
class Dir {
 public:
  Dir() = default;
  ~Dir() { Close(); }
  Dir(Dir&& other) noexcept { *this = std::move(other); }
  Dir& operator=(Dir&& other) noexcept;
  Dir(const Dir&) = delete;
  Dir& operator=(const Dir&) = delete;

  // The folder at path; path itself may be a link (the folder given is trusted).
  bool Open(const std::filesystem::path& path, std::string* why);
  // The folder relative names below from: each part a folder and no link,
  // each opened through the one before it; create makes the missing parts.
  // EntryKind::Folder when it is open; otherwise what the part *at was.
  EntryKind OpenBelow(const Dir& from, const std::filesystem::path& relative, bool create, std::filesystem::path* at,
                      std::string* why);
  // Another handle on the same folder.
  bool CopyOf(const Dir& other);
  bool IsOpen() const { return m_handle != -1; }
  void Close();
  // Where the folder was when it was opened, for messages.
  const std::filesystem::path& Path() const { return m_path; }
  intptr_t Handle() const { return m_handle; }

 private:
  intptr_t m_handle = -1;
  std::filesystem::path m_path;
  std::vector<intptr_t> m_held;  // Windows: the folders on the way, held
};

// What name is in dir.
EntryKind KindOf(const Dir& dir, const std::filesystem::path& name);

struct DirEntry {
  std::filesystem::path name;
  EntryKind kind;
};
// The names in dir (without "." and ".."), each with what it is.
bool ListFolder(const Dir& dir, std::vector<DirEntry>* entries, std::string* why);

// How a copy in the kernel ended: kUnsupported, with nothing copied, where
// the system cannot (Windows, some file systems, two file systems), and the
// caller copies through memory.
enum class KernelCopy { kDone, kUnsupported, kReadFailed, kWriteFailed };

// What says a file was written or replaced: its size, its modification time
// (in the system's own units) and which file it is.
struct FileStamp {
  uint64_t size = 0;
  int64_t modified = 0;
  uint64_t identity = 0;
  bool operator==(const FileStamp& other) const {
    return size == other.size && modified == other.modified && identity == other.identity;
  }
  bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

// Whether a file held open for reading can still be replaced by a rename:
// POSIX yes; Windows no, so no file is held open there between requests.
extern const bool kOpenFilesCanBeReplaced;

// A regular file opened for reading through its folder.
class InFile {
 public:
  InFile() = default;
  ~InFile();
  InFile(const InFile&) = delete;
  InFile& operator=(const InFile&) = delete;
  // False with why ("no such file", kLinkReason, "it is a folder, not a
  // file", "it is not a regular file" or the system's reason); *kind says
  // what name was.
  bool Open(const Dir& dir, const std::filesystem::path& name, std::string* why, EntryKind* kind = nullptr);
  // A client's own file, by its path (outside the controller folder, so a
  // link in it is followed as the client's tools would); a regular file only.
  bool OpenLocal(const std::filesystem::path& path, std::string* why);
  // *got 0 at the end; false when reading failed.
  bool Read(char* into, size_t size, size_t* got);
  // The open file given a second name, name in dir or the client's own
  // path, so that its bytes are not copied: only for a file that neither
  // name is written through again (a transfer file, and a local file its
  // owner only reads or removes). False with nothing made where the system
  // cannot (another file system, a name that exists, a file that has another
  // name already, no links here, Windows): the caller copies.
  bool LinkAs(const Dir& dir, const std::filesystem::path& name);
  bool LinkAsLocal(const std::filesystem::path& path);
  // Up to size bytes from offset on, where the file is now, without moving
  // through it: *got is below size only at the file's end. False when
  // reading failed.
  bool ReadAt(uint64_t offset, char* into, size_t size, size_t* got);
  // The file's size, modification time and identity as the system has them now.
  bool Stamp(FileStamp* stamp) const;
  uint64_t Size() const { return m_size; }

 private:
  friend class AtomicFileWriter;
  friend class LocalFileWriter;
  // POSIX: takes fd when it is a regular file, else closes it and says what it is.
  EntryKind Adopt(int fd, std::string* why);
  intptr_t m_handle = -1;
  uint64_t m_size = 0;
};

// The whole file; false with a reason when it cannot be read.
bool ReadFileBytes(const Dir& dir, const std::filesystem::path& name, std::string* bytes, std::string* why);
// The same into memory that is not cleared first (a module's text, read whole: FileBytes.h).
bool ReadFileUncleared(const Dir& dir, const std::filesystem::path& name, FileBytes* bytes, size_t* size,
                       std::string* why);
// The whole file, handed to take in pieces of at most pieceSize bytes, so
// that a large file is looked at without being held.
bool ReadFileInPieces(const Dir& dir, const std::filesystem::path& name,
                      const std::function<void(const char*, size_t)>& take, std::string* why,
                      size_t pieceSize = 64 * 1024);
// The same, stopping early when take returns false.
bool ReadFileInPiecesWhile(const Dir& dir, const std::filesystem::path& name,
                           const std::function<bool(const char*, size_t)>& take, std::string* why,
                           size_t pieceSize = 64 * 1024);

class AtomicFileWriter {
 public:
  AtomicFileWriter() = default;
  ~AtomicFileWriter();  // an uncommitted temporary file is removed
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // Refuses a target that is a link, a folder or read-only; a replaced file
  // keeps its mode, and its owner and group where the system lets it. The
  // temporary file is locked while it is written, so a sweep never takes it
  // for a leftover.
  bool Open(const Dir& dir, const std::filesystem::path& name, std::string* why);
  bool Write(const char* data, size_t size, std::string* why);
  // Up to most bytes of in appended in the kernel (copy_file_range), without
  // a pass through memory; *got 0 at the end of in.
  KernelCopy CopyFrom(InFile& in, size_t most, size_t* got, std::string* why);
  // The whole file source copied by the system in one call, where it has one
  // that takes names (Windows: CopyFileExW), into the temporary file just
  // opened; kUnsupported where there is none or it did not copy a plain file
  // (the writer is then open and empty again, for a copy in pieces).
  KernelCopy CopyWholeFile(const Dir& sourceDir, const std::filesystem::path& source, std::string* why);
  // Flushes (unless durable is false: a file no acknowledged change lives
  // in, such as a transfer file, which a crash's sweep removes anyway),
  // closes and renames over the target, within the folder.
  bool Commit(std::string* why, bool durable = true);

 private:
  void Discard();

  Dir m_dir;
  std::filesystem::path m_target;
  std::filesystem::path m_temp;  // its name; on Windows its whole path
  intptr_t m_handle = -1;
  bool m_open = false;
};

// A client's own file, by its path (outside the controller folder): created,
// or emptied when it exists, and written in place.
class LocalFileWriter {
 public:
  LocalFileWriter() = default;
  ~LocalFileWriter();
  LocalFileWriter(const LocalFileWriter&) = delete;
  LocalFileWriter& operator=(const LocalFileWriter&) = delete;
  bool Open(const std::filesystem::path& path, std::string* why);
  bool Write(const char* data, size_t size, std::string* why);
  // As AtomicFileWriter's.
  KernelCopy CopyFrom(InFile& in, size_t most, size_t* got, std::string* why);
  bool Close(std::string* why);

 private:
  intptr_t m_handle = -1;
};

// Open, Write, Commit in one.
bool ReplaceFileAtomically(const Dir& dir, const std::filesystem::path& name, std::string_view bytes, std::string* why,
                           bool durable = true);

// The file source copied over target as ReplaceFileAtomically writes it, in
// pieces, so that no copy of it is held; *sourceFailed tells a source that
// could not be read from a target that could not be written.
bool CopyFileAtomically(const Dir& sourceDir, const std::filesystem::path& source, const Dir& targetDir,
                        const std::filesystem::path& target, bool* sourceFailed, std::string* why, bool durable = true);

// Puts the file from in target's place by renaming it (atomic, as the
// writer's last step), with the mode, owner and group of the file it
// replaces, and flushes the folder's entry. False, with from left as it was,
// when that cannot be done (a target that is a link, another file system; on
// Windows always: a copy is made there instead).
bool MoveIntoPlace(const Dir& fromDir, const std::filesystem::path& from, const Dir& toDir,
                   const std::filesystem::path& target, std::string* why);

// The temporary files AtomicFileWriter makes begin with this, so that a
// folder listing can pass over one left by a crash.
constexpr const char* kTempPrefix = ".vc-";

// True when path itself is a symbolic link or another reparse point (a
// junction); the controller follows none, so nothing leads out of its folder.
bool IsLink(const std::filesystem::path& path);
// A file whose mode grants no write (Windows: the read-only attribute). The
// controller writes no such thing, whoever runs it.
bool IsReadOnly(const Dir& dir, const std::filesystem::path& name);
// The same of the folder itself (POSIX; a Windows folder's attribute means
// nothing of the kind).
bool IsReadOnly(const Dir& dir);

// Removes the regular file name from dir, never a link's target.
bool RemoveFileAt(const Dir& dir, const std::filesystem::path& name, std::string* why);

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
  bool Open(const Dir& dir, const std::filesystem::path& name, bool writable, bool* missing, std::string* why);
  bool IsOpen() const { return m_handle != -1; }
  // Waits up to waitMs for the lock; false with why when another process
  // holds it longer.
  bool Acquire(unsigned waitMs, std::string* why);
  void Release();
  // Under the lock: the generation, and raising it.
  uint64_t Generation();
  // The generation as it is now, without the lock; false when it could not
  // be read whole. A writer raises it before it changes anything, so one
  // that equals the last seen says nothing has changed since.
  bool Peek(uint64_t* generation);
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
  bool Take(const Dir& dir, const std::filesystem::path& name);
  void Drop();

 private:
  intptr_t m_handle = -1;
};

// Removes name from dir when no process claims it and no writer has it
// open; true when it was removed.
bool RemoveIfUnclaimed(const Dir& dir, const std::filesystem::path& name);

// A folder being made beside others of its kind (a working copy of a seed):
// held while its maker lives, so that a sweep of what dead makers left
// passes it by.
class FolderHold {
 public:
  FolderHold() = default;
  ~FolderHold() { Drop(); }
  FolderHold(const FolderHold&) = delete;
  FolderHold& operator=(const FolderHold&) = delete;
  // Makes name in parent and holds it; false when it exists or cannot be held.
  bool Make(const Dir& parent, const std::filesystem::path& name);
  // Renames the held folder from to to in parent (its place for good), the
  // hold given up.
  bool MoveTo(const Dir& parent, const std::filesystem::path& from, const std::filesystem::path& to, std::string* why);
  void Drop();

 private:
  intptr_t m_handle = -1;
};

// Removes the folder name in parent with all it holds, when no one holds it;
// links in it are removed, never followed.
bool RemoveTreeIfUnheld(const Dir& parent, const std::filesystem::path& name);
// The same whatever holds it (a folder this process made and gives up).
bool RemoveTree(const Dir& parent, const std::filesystem::path& name);

}  // namespace vc
