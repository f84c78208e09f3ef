// POSIX side of the disk seam.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <new>

#include "connection/virtual/core/DiskFile.h"
#include "connection/virtual/core/FileBytes.h"

namespace vc {

namespace {

// Reads errno, so it must run before any other call that could change it.
std::string Reason(const char* step) { return std::string(step) + ": " + strerror(errno); }

// Gives names such as ".vc-0000BEEF.tmp". A name may already be taken; AtomicFileWriter::Open then
// draws another.
std::filesystem::path TempName() {
  char tag[16];
  std::snprintf(tag, sizeof tag, "%08X", static_cast<unsigned>(RandomUInt32()));
  return std::string(kTempPrefix) + tag + ".tmp";
}

// Five milliseconds, the same step by which FolderLock::Acquire counts its waiting; change both
// together.
void Pause() {
  const timespec step{0, 5 * 1000 * 1000};
  nanosleep(&step, nullptr);
}

// The generation lives in the first bytes of the lock file, as decimal text.
constexpr size_t kGenerationSize = 21;

// A Dir that is not open gives -1, which the *at calls refuse for a relative name.
int Fd(const Dir& dir) { return static_cast<int>(dir.Handle()); }

// The mode must come from a lookup that does not follow links, or Link is never the answer.
EntryKind KindOfMode(mode_t mode) {
  if (S_ISLNK(mode)) return EntryKind::Link;
  if (S_ISDIR(mode)) return EntryKind::Folder;
  if (S_ISREG(mode)) return EntryKind::File;
  return EntryKind::Other;
}

// The mode AtomicFileWriter's files get: 0644 less the process's umask,
// read where the system shows it without changing it.
mode_t NewFileMode() {
  // Worked out once, on first use, so a later change of the umask is not seen. The umask() call
  // can only tell the mask by setting it, which would disturb files other threads create at that
  // moment. A mask of 027 gives 0644 & ~027 = 0640; without a readable status the mask is taken as
  // 022.
  static const mode_t mode = [] {
    mode_t mask = 022;
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
      char line[128];
      unsigned value = 0;
      while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::sscanf(line, "Umask: %o", &value) == 1) mask = static_cast<mode_t>(value);
      }
      std::fclose(status);
    }
    return static_cast<mode_t>(0644 & ~mask);
  }();
  return mode;
}

// The flush that makes a rename reach the disk with the folder's entry.
void FlushFolder(int dir) { ::fsync(dir); }

// Up to most bytes from one file to the other in the kernel.
KernelCopy CopyRange(int from, int to, size_t most, size_t* got, std::string* why) {
  for (;;) {
    // With null offsets both files' own positions move on, so a later call, or a plain read and
    // write, continues where this one stopped. It may move fewer bytes than asked for, and 0 at
    // the end of the source.
    const ssize_t moved = ::copy_file_range(from, nullptr, to, nullptr, most, 0);
    if (moved >= 0) {
      *got = static_cast<size_t>(moved);
      return KernelCopy::kDone;
    }
    if (errno == EINTR) continue;
    // This call moved nothing, but bytes from earlier calls stay in the target, so the caller must
    // carry on rather than start over.
    if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) return KernelCopy::kUnsupported;
    // The split matters to CopyFileAtomically, which sets *sourceFailed only for a failed read.
    if (errno == EIO) {
      *why = "cannot read the file";
      return KernelCopy::kReadFailed;
    }
    *why = Reason("cannot write");
    return KernelCopy::kWriteFailed;
  }
}

// All of data to fd, however many writes it takes.
bool WriteAll(int fd, const char* data, size_t size, std::string* why) {
  // A write may take only part: of 100 bytes it may accept 60, and the next round offers the
  // remaining 40. A size of 0 succeeds without a call.
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      *why = Reason("cannot write");
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// The replacement gets the owner, group and mode of what it replaces. Only
// the system's administrator may give a file away, so another owner stays
// where the system refuses it; the group is kept where the writer is in it.
// The mode last: a change of owner clears its set-id bits.
bool KeepOwnerAndMode(int fd, const struct stat& existing, std::string* why) {
  // An owner of -1 means "leave unchanged", so the second try changes the group alone. Its failure
  // is accepted, while a mode that cannot be set is an error.
  if (::fchown(fd, existing.st_uid, existing.st_gid) != 0) (void)::fchown(fd, static_cast<uid_t>(-1), existing.st_gid);
  // The mask keeps the permission, set-id and sticky bits and drops the file type that st_mode
  // also carries.
  if (::fchmod(fd, existing.st_mode & 07777) != 0) {
    *why = Reason("cannot keep the file's mode");
    return false;
  }
  return true;
}

}  // namespace

bool IsLink(const std::filesystem::path& path) {
  struct stat info;
  // A path that cannot be looked up, such as a missing one, is no link.
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool IsReadOnly(const Dir& dir, const std::filesystem::path& name) {
  struct stat info;
  // Goes by the mode bits and not by what this process may do, so the answer is the same for the
  // administrator. 0444 is read-only, 0464 is not, and a missing name gives false.
  return ::fstatat(Fd(dir), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
         (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool IsReadOnly(const Dir& dir) {
  struct stat info;
  return ::fstat(Fd(dir), &info) == 0 && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// ---------------------------------------------------------------------------
// Dir

void Dir::Close() {
  if (m_handle != -1) ::close(static_cast<int>(m_handle));
  m_handle = -1;
}

bool Dir::Open(const std::filesystem::path& path, std::string* why) {
  Close();
  // No O_NOFOLLOW here, as the given folder may itself be a link. O_DIRECTORY makes a plain file
  // fail with ENOTDIR, reported below like a missing folder.
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    *why = errno == ENOENT || errno == ENOTDIR ? std::string("no folder there") : Reason("cannot open the folder");
    return false;
  }
  m_handle = fd;
  m_path = path;
  return true;
}

EntryKind Dir::OpenBelow(const Dir& from, const std::filesystem::path& relative, bool create, std::filesystem::path* at,
                         std::string* why) {
  // Closed first, so from must be another Dir than this one; after a failure this Dir stays
  // closed.
  Close();
  // The walk starts on a duplicate, because each step closes the descriptor it came from and from
  // must stay open. An empty relative path ends up with just this duplicate.
  int fd = ::fcntl(Fd(from), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    *why = Reason("cannot open the folder");
    return EntryKind::Unreadable;
  }
  std::filesystem::path path = from.Path();
  *at = std::filesystem::path();
  for (const std::filesystem::path& part : relative) {
    // "/a/b/" comes apart as "/", "a", "b" and an empty part. Passing over the root keeps openat
    // from leaving the folder for the system's root.
    if (part.empty() || part == "/") continue;
    *at /= part;
    path /= part;
    int next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT && create) {
      // EEXIST is no failure: another process may have made the folder since the first try. The
      // second open refuses links just as the first did.
      if (::mkdirat(fd, part.c_str(), 0777) != 0 && errno != EEXIST) {
        *why = Reason("cannot make the folder");
        ::close(fd);
        return EntryKind::Unreadable;
      }
      next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (next < 0) {
      const int error = errno;
      struct stat info;
      // The open's error code alone does not reliably tell a link from a plain file, so the name
      // is looked up. That lookup can overwrite errno, which is put back for Reason.
      const EntryKind kind = ::fstatat(fd, part.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 ? KindOfMode(info.st_mode)
                             : errno == ENOENT                                            ? EntryKind::Missing
                                                                                          : EntryKind::Unreadable;
      errno = error;
      *why = kind == EntryKind::Link                                      ? std::string(kLinkReason)
             : kind == EntryKind::Missing                                 ? std::string("no such folder")
             : kind == EntryKind::Folder || kind == EntryKind::Unreadable ? Reason("cannot open the folder")
                                                                          : std::string("it is not a folder");
      ::close(fd);
      // Folder would tell the caller that the Dir is open, so a folder that exists but cannot be
      // opened is returned as Unreadable.
      return kind == EntryKind::Folder ? EntryKind::Unreadable : kind;
    }
    ::close(fd);
    fd = next;
  }
  m_handle = fd;
  m_path = std::move(path);
  return EntryKind::Folder;
}

bool Dir::CopyOf(const Dir& other) {
  Close();
  if (!other.IsOpen()) return false;
  // The duplicate shares its reading position with the original, which is why ListFolder opens a
  // descriptor of its own.
  const int fd = ::fcntl(Fd(other), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return false;
  m_handle = fd;
  m_path = other.m_path;
  return true;
}

EntryKind KindOf(const Dir& dir, const std::filesystem::path& name) {
  struct stat info;
  if (::fstatat(Fd(dir), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) return KindOfMode(info.st_mode);
  // Only ENOENT means missing. Other failures, such as a lack of permission, must not pass for a
  // free name.
  return errno == ENOENT ? EntryKind::Missing : EntryKind::Unreadable;
}

bool ListFolder(const Dir& dir, std::vector<DirEntry>* entries, std::string* why) {
  entries->clear();
  // A descriptor of its own: reading a folder moves the descriptor's place.
  const int fd = ::openat(Fd(dir), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* listing = fd < 0 ? nullptr : ::fdopendir(fd);
  if (listing == nullptr) {
    *why = Reason("cannot list the folder");
    // A successful fdopendir takes the descriptor over and closedir closes it; after a failed one
    // it is still ours to close.
    if (fd >= 0) ::close(fd);
    return false;
  }
  struct Closer {
    DIR* listing;
    ~Closer() { ::closedir(listing); }
  } closer{listing};
  for (;;) {
    // readdir returns null both at the end and on an error, and only errno tells them apart. It is
    // cleared on each round because KindOf may have set it.
    errno = 0;
    const dirent* entry = ::readdir(listing);
    if (entry == nullptr) break;
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    // An entry removed since readdir returned it is listed as Missing, so callers must look at the
    // kind.
    entries->push_back(DirEntry{name, KindOf(dir, name)});
  }
  if (errno != 0) {
    *why = Reason("cannot list the folder");
    return false;
  }
  return true;
}

bool RemoveFileAt(const Dir& dir, const std::filesystem::path& name, std::string* why) {
  if (KindOf(dir, name) != EntryKind::File) {
    *why = "no such file";
    return false;
  }
  // If the name was swapped after the check, unlinkat without flags removes at most the link
  // itself and refuses a folder.
  if (::unlinkat(Fd(dir), name.c_str(), 0) != 0) {
    *why = Reason("cannot remove the file");
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// InFile

const bool kOpenFilesCanBeReplaced = true;

InFile::~InFile() {
  if (m_handle != -1) ::close(static_cast<int>(m_handle));
}

bool InFile::Open(const Dir& dir, const std::filesystem::path& name, std::string* why, EntryKind* kind) {
  EntryKind found = EntryKind::File;
  // Lets the code below use *kind whether or not the caller asked for it.
  if (kind == nullptr) kind = &found;
  // Not blocking: a FIFO in a file's place is refused, not waited on.
  const int fd = ::openat(Fd(dir), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    *kind = KindOf(dir, name);
    // KindOf made a system call of its own, so the open's error is restored for the message. *kind
    // can be File even here, for a file that may not be read; only the return value says that it
    // is open.
    errno = error;
    *why = *kind == EntryKind::Missing ? std::string("no such file")
           : *kind == EntryKind::Link  ? std::string(kLinkReason)
                                       : Reason("cannot open the file");
    return false;
  }
  *kind = Adopt(fd, why);
  return *kind == EntryKind::File;
}

bool InFile::OpenLocal(const std::filesystem::path& path, std::string* why) {
  // Not blocking: a FIFO is refused, not waited on.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *why = Reason("cannot open the file");
    return false;
  }
  return Adopt(fd, why) == EntryKind::File;
}

EntryKind InFile::Adopt(int fd, std::string* why) {
  // Opened without blocking so that a FIFO is refused; reads may block again.
  struct stat info;
  // The check is made on the descriptor and not the name, so the file checked is the file read.
  // Adopt owns fd from here on: it is either kept in m_handle or closed.
  const bool stated = ::fstat(fd, &info) == 0;
  if (!stated || !S_ISREG(info.st_mode)) {
    const EntryKind kind = stated ? KindOfMode(info.st_mode) : EntryKind::Unreadable;
    *why = kind == EntryKind::Folder ? "it is a folder, not a file" : "it is not a regular file";
    ::close(fd);
    return kind;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  m_handle = fd;
  // The size at opening; Read can go past it when the file grows, as ReadFileUncleared allows for.
  m_size = static_cast<uint64_t>(info.st_size);
  return EntryKind::File;
}

bool InFile::Read(char* into, size_t size, size_t* got) {
  for (;;) {
    // One read only, which may return less than size before the end; callers loop until *got is 0.
    // ReadAt is the one that fills its buffer.
    const ssize_t read = ::read(static_cast<int>(m_handle), into, size);
    if (read >= 0) {
      *got = static_cast<size_t>(read);
      return true;
    }
    if (errno != EINTR) return false;
  }
}

namespace {

// The file behind fd linked as name in dir (AT_FDCWD: a path), through its
// descriptor's name in /proc, so that what is linked is the file opened and
// never a link put in its place; checked to be that file. Only a file of one
// name gets a second: two transfer files never share one file, so the claim
// on one never keeps a sweep from the other.
bool LinkDescriptor(int fd, int dir, const char* name) {
  struct stat opened;
  // This refuses a file with several names and also one already deleted, whose count is 0.
  if (::fstat(fd, &opened) != 0 || opened.st_nlink != 1) return false;
  char self[48];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  // The /proc entry is itself a symbolic link, so AT_SYMLINK_FOLLOW is needed to reach the file.
  // An existing name makes linkat fail, so nothing is overwritten.
  if (::linkat(AT_FDCWD, self, dir, name, AT_SYMLINK_FOLLOW) != 0) return false;
  struct stat linked;
  // The link count is read again after linking, and device and inode together show whether name
  // still leads to the opened file.
  if (::fstat(fd, &opened) != 0 || ::fstatat(dir, name, &linked, AT_SYMLINK_NOFOLLOW) != 0 ||
      opened.st_dev != linked.st_dev || opened.st_ino != linked.st_ino) {
    return false;  // the name is no longer the one made here: not removed
  }
  // Two names are the original and the one just made; 3 would mean that someone else linked the
  // file in between.
  if (opened.st_nlink == 2) return true;
  ::unlinkat(dir, name, 0);  // another name came meanwhile: copied instead
  return false;
}

}  // namespace

bool InFile::LinkAs(const Dir& dir, const std::filesystem::path& name) {
  return LinkDescriptor(static_cast<int>(m_handle), Fd(dir), name.c_str());
}

bool InFile::LinkAsLocal(const std::filesystem::path& path) {
  // AT_FDCWD resolves a relative path against the process's current folder, as the client's other
  // paths are.
  return LinkDescriptor(static_cast<int>(m_handle), AT_FDCWD, path.c_str());
}

bool InFile::ReadAt(uint64_t offset, char* into, size_t size, size_t* got) {
  size_t filled = 0;
  // Goes on after short reads, so that less than size means the end: 100 bytes asked for at offset
  // 950 of a 1000-byte file give 50. pread does not move the position that Read uses.
  while (filled < size) {
    const ssize_t read =
        ::pread(static_cast<int>(m_handle), into + filled, size - filled, static_cast<off_t>(offset + filled));
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) return false;
    if (read == 0) break;
    filled += static_cast<size_t>(read);
  }
  *got = filled;
  return true;
}

bool InFile::Stamp(FileStamp* stamp) const {
  struct stat info;
  if (::fstat(static_cast<int>(m_handle), &info) != 0) return false;
  stamp->size = static_cast<uint64_t>(info.st_size);
  // Nanoseconds since the epoch: 2 s and 5 ns become 2000000005.
  stamp->modified = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  // The device is mixed in because inode numbers repeat across file systems: inode 7 on device 1
  // gives 7 ^ 2^40 = 1099511627783. The value is good for comparing, not for finding the file
  // again.
  stamp->identity = static_cast<uint64_t>(info.st_ino) ^ (static_cast<uint64_t>(info.st_dev) << 40);
  return true;
}

// ---------------------------------------------------------------------------
// AtomicFileWriter

AtomicFileWriter::~AtomicFileWriter() { Discard(); }

void AtomicFileWriter::Discard() {
  // m_open, not m_handle, says whether a temporary file is pending; the handle keeps its old
  // number after a commit and must not be closed again.
  if (!m_open) return;
  ::close(static_cast<int>(m_handle));
  ::unlinkat(Fd(m_dir), m_temp.c_str(), 0);
  m_open = false;
}

bool AtomicFileWriter::Open(const Dir& dir, const std::filesystem::path& name, std::string* why) {
  // Reusing the writer drops an earlier file that was never committed.
  Discard();
  // The writer holds the folder by its own handle, so the caller's Dir may be closed before Commit
  // renames in it.
  if (!m_dir.CopyOf(dir)) {
    *why = Reason("cannot open the folder");
    return false;
  }
  m_target = name;
  struct stat existing;
  const bool replaces = ::fstatat(Fd(m_dir), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
  if (replaces && S_ISLNK(existing.st_mode)) {
    *why = kLinkReason;
    return false;
  }
  if (replaces && !S_ISREG(existing.st_mode)) {
    *why = S_ISDIR(existing.st_mode) ? "it is a folder, not a file" : "it is not a regular file";
    return false;
  }
  // A rename needs write permission on the folder only, so without this check a read-only file
  // would be replaced all the same.
  if (replaces && (existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    *why = "the file is read-only";
    return false;
  }
  for (int attempt = 0; attempt < 16; ++attempt) {
    m_temp = TempName();
    // O_EXCL guarantees a new file of this writer's own, never one already there. Only a taken
    // name is worth another try; other errors end the loop with errno intact for the message.
    const int fd = ::openat(Fd(m_dir), m_temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd >= 0) {
      m_handle = fd;
      m_open = true;
      // A sweep in another process leaves a locked temporary file alone.
      ::flock(fd, LOCK_EX | LOCK_NB);
      // A private file stays private, and keeps whose it is.
      if (replaces && !KeepOwnerAndMode(fd, existing, why)) {
        // *why is already set; this closes and removes the new file, so a failed Open leaves
        // nothing behind.
        Discard();
        return false;
      }
      return true;
    }
    if (errno != EEXIST) break;
  }
  *why = Reason("cannot create a temporary file");
  return false;
}

bool AtomicFileWriter::Write(const char* data, size_t size, std::string* why) {
  return WriteAll(static_cast<int>(m_handle), data, size, why);
}

// copy_file_range takes descriptors: CopyFrom does it in pieces.
KernelCopy AtomicFileWriter::CopyWholeFile(const Dir&, const std::filesystem::path&, std::string*) {
  return KernelCopy::kUnsupported;
}

KernelCopy AtomicFileWriter::CopyFrom(InFile& in, size_t most, size_t* got, std::string* why) {
  // Appends at the writer's current position and advances in, so it can be mixed with Write and
  // InFile::Read, as CopyFileAtomically does.
  return CopyRange(static_cast<int>(in.m_handle), static_cast<int>(m_handle), most, got, why);
}

bool AtomicFileWriter::Commit(std::string* why, bool durable) {
  const int fd = static_cast<int>(m_handle);
  // The contents are flushed before the rename; otherwise a crash could leave the new name on a
  // file whose bytes never reached the disk. On failure m_open stays true, so the destructor
  // removes the temporary file.
  if (durable && ::fsync(fd) != 0) {
    *why = Reason("cannot flush");
    return false;
  }
  // Cleared before closing, because the descriptor must not be closed a second time by Discard.
  // From here on each failure has to remove the temporary file itself.
  m_open = false;
  if (::close(fd) != 0) {
    *why = Reason("cannot close");
    ::unlinkat(Fd(m_dir), m_temp.c_str(), 0);
    return false;
  }
  // Both names are in one folder and so on one file system, which the atomic replacement relies
  // on.
  if (::renameat(Fd(m_dir), m_temp.c_str(), Fd(m_dir), m_target.c_str()) != 0) {
    *why = Reason("cannot rename into place");
    ::unlinkat(Fd(m_dir), m_temp.c_str(), 0);
    return false;
  }
  if (durable) FlushFolder(Fd(m_dir));
  return true;
}

// ---------------------------------------------------------------------------
// LocalFileWriter

LocalFileWriter::~LocalFileWriter() {
  if (m_handle != -1) ::close(static_cast<int>(m_handle));
}

bool LocalFileWriter::Open(const std::filesystem::path& path, std::string* why) {
  // The file is emptied as soon as it is opened, and there is no temporary file: a write that
  // fails later leaves a partial file.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    *why = Reason("cannot open the file");
    return false;
  }
  m_handle = fd;
  return true;
}

bool LocalFileWriter::Write(const char* data, size_t size, std::string* why) {
  return WriteAll(static_cast<int>(m_handle), data, size, why);
}

KernelCopy LocalFileWriter::CopyFrom(InFile& in, size_t most, size_t* got, std::string* why) {
  return CopyRange(static_cast<int>(in.m_handle), static_cast<int>(m_handle), most, got, why);
}

bool LocalFileWriter::Close(std::string* why) {
  const int fd = static_cast<int>(m_handle);
  // Forgotten before the close, so that the destructor does not close a number the system may have
  // handed out again.
  m_handle = -1;
  if (::close(fd) != 0) {
    *why = Reason("cannot close");
    return false;
  }
  return true;
}

bool MoveIntoPlace(const Dir& fromDir, const std::filesystem::path& from, const Dir& toDir,
                   const std::filesystem::path& target, std::string* why) {
  // A descriptor opened for reading is enough for fchown, fchmod and fsync, so the file need not
  // be writable.
  const int fd = ::openat(Fd(fromDir), from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *why = Reason("cannot open the file to move");
    return false;
  }
  struct stat moved;
  struct stat existing;
  const bool replaces = ::fstatat(Fd(toDir), target.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
  bool ready = true;
  // The first step that fails ends the chain. The link check has to precede KeepOwnerAndMode,
  // since existing would otherwise describe the link, and the flush comes last so that it covers
  // the new owner and mode too.
  if (::fstat(fd, &moved) != 0 || !S_ISREG(moved.st_mode) || moved.st_nlink != 1) {
    // A file with another name (a hard link made by hand) is copied: giving
    // it the target's mode would change the other name's file too.
    *why = "the file has other names";
    ready = false;
  } else if (replaces && S_ISLNK(existing.st_mode)) {
    *why = kLinkReason;
    ready = false;
  } else if (replaces && !KeepOwnerAndMode(fd, existing, why)) {
    ready = false;
  } else if (!replaces && ::fchmod(fd, NewFileMode()) != 0) {
    // A new module is as readable as a written one, whatever mode its
    // transfer file had (a linked client's file is private).
    *why = Reason("cannot set the mode");
    ready = false;
  } else if (::fsync(fd) != 0) {
    // Transfer files are stored unflushed: the text reaches the disk before
    // it takes the module's name.
    *why = Reason("cannot flush");
    ready = false;
  }
  ::close(fd);
  if (!ready) return false;
  // Across two file systems this fails with the file still under its old name, and the caller can
  // copy instead.
  if (::renameat(Fd(fromDir), from.c_str(), Fd(toDir), target.c_str()) != 0) {
    *why = Reason("cannot rename into place");
    return false;
  }
  FlushFolder(Fd(toDir));
  return true;
}

// ---------------------------------------------------------------------------
// FolderLock

FolderLock::~FolderLock() {
  Release();
  if (m_handle != -1) ::close(static_cast<int>(m_handle));
}

bool FolderLock::Open(const Dir& dir, const std::filesystem::path& name, bool writable, bool* missing,
                      std::string* why) {
  *missing = false;
  m_writable = writable;
  // There is no O_EXCL, because processes share this one file and whichever comes first makes it.
  // O_NONBLOCK keeps a FIFO of that name from stalling the open until fstat refuses it.
  const int fd = writable
                     ? ::openat(Fd(dir), name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644)
                     : ::openat(Fd(dir), name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    *missing = errno == ENOENT;
    *why = errno == ELOOP ? std::string(kLinkReason) : Reason("cannot open");
    return false;
  }
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    *why = "it is not a regular file";
    ::close(fd);
    return false;
  }
  m_handle = fd;
  return true;
}

bool FolderLock::Acquire(unsigned waitMs, std::string* why) {
  // Without a lock file there is nothing to wait for. Acquire does not nest: after two calls a
  // single Release gives the lock up.
  if (m_handle == -1 || m_held) return true;
  const int fd = static_cast<int>(m_handle);
  // flock, not fcntl: its lock belongs to the open file, so two controllers
  // on one folder in one process exclude each other as two processes do.
  const int kind = m_writable ? LOCK_EX : LOCK_SH;
  for (unsigned waited = 0;; waited += 5) {
    if (::flock(fd, kind | LOCK_NB) == 0) break;
    // A signal counts as a busy lock: the loop pauses and tries again.
    if (errno != EWOULDBLOCK && errno != EINTR) {
      *why = Reason("cannot lock the controller folder");
      return false;
    }
    // Checked after a try, so a waitMs of 0 still makes one. With 12 there are four tries, at 0,
    // 5, 10 and 15, before giving up. The message keeps four characters of the seconds: 2500 ms
    // reads "2.50".
    if (waited >= waitMs) {
      *why = "another process has held the controller folder for " + std::to_string(waitMs / 1000.0).substr(0, 4) +
             " s; try again when it is done";
      return false;
    }
    Pause();
  }
  m_held = true;
  return true;
}

void FolderLock::Release() {
  if (!m_held) return;
  ::flock(static_cast<int>(m_handle), LOCK_UN);
  m_held = false;
}

uint64_t FolderLock::Generation() {
  uint64_t value = 0;
  // A failed or partial read is not reported here; callers that must know use Peek.
  Peek(&value);
  return value;
}

bool FolderLock::Peek(uint64_t* generation) {
  char text[kGenerationSize + 1] = {};
  // pread leaves the descriptor's position alone, so no seek is needed before it or before Raise.
  const ssize_t got = ::pread(static_cast<int>(m_handle), text, kGenerationSize, 0);
  uint64_t value = 0;
  // "00000000000000000042" and a newline give 42: leading zeros add nothing, and the newline ends
  // the loop.
  for (ssize_t i = 0; i < got && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + uint64_t(text[i] - '0');
  *generation = value;
  // An empty file is a new one at generation 0. Any other length below 21 bytes, or a read error,
  // makes the value unusable although *generation has been set.
  return got == 0 || got == static_cast<ssize_t>(kGenerationSize);
}

bool FolderLock::Raise(uint64_t* generation, std::string* why) {
  // Reading and writing back are two steps, so the exclusive lock must be held, or two processes
  // could write the same number.
  const uint64_t next = Generation() + 1;
  char text[kGenerationSize + 1];
  // Twenty digits hold any 64-bit value, and the fixed width makes each write cover the whole of
  // the last one. The buffer's extra byte is for the terminator, which is not written.
  std::snprintf(text, sizeof text, "%020llu\n", static_cast<unsigned long long>(next));
  if (::pwrite(static_cast<int>(m_handle), text, kGenerationSize, 0) != static_cast<ssize_t>(kGenerationSize)) {
    *why = Reason("cannot write the controller folder's lock file");
    return false;
  }
  *generation = next;
  return true;
}

// ---------------------------------------------------------------------------
// FileClaim

FileClaim::~FileClaim() { Drop(); }

bool FileClaim::Take(const Dir& dir, const std::filesystem::path& name) {
  Drop();
  const int fd = ::openat(Fd(dir), name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  // Shared, so several claims on one file can stand together, while each keeps out the exclusive
  // lock of RemoveIfUnclaimed. It fails while a writer has the file locked.
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  m_handle = fd;
  return true;
}

void FileClaim::Drop() {
  if (m_handle == -1) return;
  ::close(static_cast<int>(m_handle));
  m_handle = -1;
}

bool RemoveIfUnclaimed(const Dir& dir, const std::filesystem::path& name) {
  const int fd = ::openat(Fd(dir), name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  bool removed = false;
  struct stat info;
  // The exclusive lock is granted only when no claim or writer holds the file, in this process as
  // well, since flock goes by open file. It is kept until after the unlink.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    removed = ::unlinkat(Fd(dir), name.c_str(), 0) == 0;
  }
  ::close(fd);
  return removed;
}

// ---------------------------------------------------------------------------
// FolderHold: a lock on the folder's own descriptor.

bool FolderHold::Make(const Dir& parent, const std::filesystem::path& name) {
  Drop();
  // mkdirat fails on an existing name, so of two makers only one gets past this line.
  if (::mkdirat(Fd(parent), name.c_str(), 0777) != 0) return false;
  const int fd = ::openat(Fd(parent), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  // A sweep that locked it first is removing it, or has removed it since it
  // was opened: what is held must be what the name still names.
  struct stat held;
  struct stat named;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &held) != 0 ||
      ::fstatat(Fd(parent), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || held.st_dev != named.st_dev ||
      held.st_ino != named.st_ino) {
    ::close(fd);
    return false;
  }
  m_handle = fd;
  return true;
}

bool FolderHold::MoveTo(const Dir& parent, const std::filesystem::path& from, const std::filesystem::path& to,
                        std::string* why) {
  // The lock belongs to the folder and not its name, so it lasts through the rename. It is given
  // up even when the rename fails, which leaves the folder for a sweep.
  const bool moved = ::renameat(Fd(parent), from.c_str(), Fd(parent), to.c_str()) == 0;
  if (!moved) *why = Reason("cannot rename");
  Drop();
  return moved;
}

void FolderHold::Drop() {
  if (m_handle == -1) return;
  ::close(static_cast<int>(m_handle));
  m_handle = -1;
}

namespace {

// Everything in the open folder fd, never following a link.
void EmptyFolder(int fd) {
  const int listed = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* listing = listed < 0 ? nullptr : ::fdopendir(listed);
  if (listing == nullptr) {
    if (listed >= 0) ::close(listed);
    return;
  }
  // All names are gathered before anything is removed, because removing entries during a listing
  // can make readdir miss some.
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(listing);
  for (const std::string& name : names) {
    struct stat info;
    if (::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      // O_NOFOLLOW covers a folder swapped for a link since the lookup: the open fails and the
      // entry is passed over.
      const int inner = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (inner < 0) continue;
      // Each level of nesting keeps one descriptor open. Failures inside are not returned; what
      // remains makes the removal of the outer folder fail, and RemoveTreeLocked reports that.
      EmptyFolder(inner);
      ::close(inner);
      ::unlinkat(fd, name.c_str(), AT_REMOVEDIR);
    } else {
      ::unlinkat(fd, name.c_str(), 0);
    }
  }
}

bool RemoveTreeLocked(const Dir& parent, const std::filesystem::path& name, bool unlessHeld) {
  const int fd = ::openat(Fd(parent), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  // The lock stays until fd is closed after the removal, so a FolderHold::Make that opens this
  // folder meanwhile either fails to lock it or finds that the name no longer leads to it.
  if (unlessHeld && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  EmptyFolder(fd);
  const bool removed = ::unlinkat(Fd(parent), name.c_str(), AT_REMOVEDIR) == 0;
  ::close(fd);
  return removed;
}

}  // namespace

bool RemoveTreeIfUnheld(const Dir& parent, const std::filesystem::path& name) {
  return RemoveTreeLocked(parent, name, true);
}

bool RemoveTree(const Dir& parent, const std::filesystem::path& name) { return RemoveTreeLocked(parent, name, false); }

// ---------------------------------------------------------------------------
// FileBytes

namespace {

// Below this the C library's heap serves as well.
constexpr size_t kMappedBytes = size_t(1) << 20;

}  // namespace

void FileBytesRelease::operator()(char* bytes) const {
  // munmap needs the length of the mapping, so the deleter carries both the size and the way the
  // memory was obtained.
  if (mapped) {
    ::munmap(bytes, size);
  } else {
    delete[] bytes;
  }
}

FileBytes AllocateFileBytes(size_t size) {
  if (size == 0) size = 1;
  // new char[size] leaves the bytes unset, which spares clearing memory that a read is about to
  // fill. Exactly 1048576 bytes are already mapped, and ReadFileUncleared reaches that with a file
  // of 1048575 because it asks for one byte more.
  if (size < kMappedBytes) return FileBytes(new char[size], FileBytesRelease{size, false});
  // MAP_POPULATE brings the pages in with this one call instead of by a fault at each first touch.
  // A failure throws as new does, so callers handle a single kind of error.
  void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  return FileBytes(static_cast<char*>(mapped), FileBytesRelease{size, true});
}

}  // namespace vc
