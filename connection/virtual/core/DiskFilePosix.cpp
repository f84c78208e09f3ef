// POSIX side of the disk seam.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

#include "connection/virtual/core/DiskFile.h"

namespace vc {

namespace {

// Reads errno at the moment of the call, so it has to run before any cleanup that could overwrite
// errno. The failure paths here build the message first and close or unlink afterwards.
std::string Reason(const char* step) { return std::string(step) + ": " + strerror(errno); }

// The temporary file sits in the target's own folder because rename works only within one file
// system. A random value of 0x1A2B gives the tag 00001A2B.
std::filesystem::path TempBeside(const std::filesystem::path& target) {
  char tag[16];
  std::snprintf(tag, sizeof tag, "%08X", static_cast<unsigned>(RandomUInt32()));
  return target.parent_path() / (std::string(kTempPrefix) + tag + ".tmp");
}

void Pause() {
  const timespec step{0, 5 * 1000 * 1000};
  nanosleep(&step, nullptr);
}

// The generation lives in the first bytes of the lock file, as decimal text.
constexpr size_t kGenerationSize = 21;

}  // namespace

bool IsLink(const std::filesystem::path& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool IsReadOnly(const std::filesystem::path& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// ---------------------------------------------------------------------------
// AtomicFileWriter

AtomicFileWriter::~AtomicFileWriter() { Discard(); }

// m_open marks that a descriptor and a temporary file are still owned. Commit clears it, so the
// destructor leaves a committed file alone.
void AtomicFileWriter::Discard() {
  if (!m_open) return;
  ::close(static_cast<int>(m_handle));
  ::unlink(m_temp.c_str());
  m_open = false;
}

bool AtomicFileWriter::Open(const std::filesystem::path& target, std::string* why) {
  Discard();
  m_target = target;
  struct stat existing;
  const bool replaces = ::lstat(target.c_str(), &existing) == 0;
  if (replaces && S_ISLNK(existing.st_mode)) {
    *why = "it is a link, and the controller follows no links";
    return false;
  }
  // rename asks for write permission on the folder, not on the file it replaces, so without this
  // test a read-only file would be replaced silently.
  if (replaces && (existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    *why = "the file is read-only";
    return false;
  }
  // O_EXCL makes open fail when the name is taken, so an existing file is not truncated. That case
  // alone tries another random name, at most 16 in all; other errors end the loop at once.
  for (int attempt = 0; attempt < 16; ++attempt) {
    m_temp = TempBeside(target);
    const int fd = ::open(m_temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd >= 0) {
      m_handle = fd;
      m_open = true;
      // A sweep in another process leaves a locked temporary file alone.
      ::flock(fd, LOCK_EX | LOCK_NB);
      // The replacement keeps the mode of what it replaces: a private file stays private.
      if (replaces && ::fchmod(fd, existing.st_mode & 07777) != 0) {
        *why = Reason("cannot keep the file's mode");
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

// write may take fewer bytes than asked: with 10 bytes and 4 accepted, the next round starts 4
// further on with 6 left.
bool AtomicFileWriter::Write(const char* data, size_t size, std::string* why) {
  while (size > 0) {
    const ssize_t written = ::write(static_cast<int>(m_handle), data, size);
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

bool AtomicFileWriter::Commit(std::string* why) {
  const int fd = static_cast<int>(m_handle);
  // The bytes are flushed before the rename, or a crash could leave the target's name on
  // incomplete contents. A failure here leaves m_open set, and Discard cleans up later.
  if (::fsync(fd) != 0) {
    *why = Reason("cannot flush");
    return false;
  }
  // Cleared before close because the descriptor must not be closed a second time, even when close
  // reports an error. From here on the failing paths unlink the temporary file themselves.
  m_open = false;
  if (::close(fd) != 0) {
    *why = Reason("cannot close");
    ::unlink(m_temp.c_str());
    return false;
  }
  if (::rename(m_temp.c_str(), m_target.c_str()) != 0) {
    *why = Reason("cannot rename into place");
    ::unlink(m_temp.c_str());
    return false;
  }
  // The rename itself reaches the disk with the folder's entry.
  const std::filesystem::path folder = m_target.has_parent_path() ? m_target.parent_path() : ".";
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

bool MoveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& target, std::string* why) {
  struct stat existing;
  if (::lstat(target.c_str(), &existing) == 0) {
    if (S_ISLNK(existing.st_mode)) {
      *why = "it is a link, and the controller follows no links";
      return false;
    }
    // The replacement keeps the mode of what it replaces.
    if (::chmod(from.c_str(), existing.st_mode & 07777) != 0) {
      *why = Reason("cannot keep the file's mode");
      return false;
    }
  }
  if (::rename(from.c_str(), target.c_str()) != 0) {
    *why = Reason("cannot rename into place");
    return false;
  }
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

// ---------------------------------------------------------------------------
// FolderLock

FolderLock::~FolderLock() {
  Release();
  if (m_handle != -1) ::close(static_cast<int>(m_handle));
}

bool FolderLock::Open(const std::filesystem::path& file, bool writable, bool* missing, std::string* why) {
  *missing = false;
  m_writable = writable;
  // A writable open creates the lock file; a read-only one reports it missing through ENOENT.
  // O_NOFOLLOW turns a link in the last place into ELOOP.
  const int fd = writable ? ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644)
                          : ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    *missing = errno == ENOENT;
    *why = errno == ELOOP ? std::string("it is a link, and the controller follows no links") : Reason("cannot open");
    return false;
  }
  m_handle = fd;
  return true;
}

bool FolderLock::Acquire(unsigned waitMs, std::string* why) {
  // Without an open lock file this succeeds and locks nothing. Holding does not nest: after two
  // calls one Release gives the lock back.
  if (m_handle == -1 || m_held) return true;
  const int fd = static_cast<int>(m_handle);
  // flock, not fcntl: its lock belongs to the open file, so two controllers
  // on one folder in one process exclude each other as two processes do.
  const int kind = m_writable ? LOCK_EX : LOCK_SH;
  // The lock is tried before the time is checked, so waitMs 0 still gets one try. With 12 the
  // tries come at 0, 5, 10 and 15, and the last one gives up.
  for (unsigned waited = 0;; waited += 5) {
    if (::flock(fd, kind | LOCK_NB) == 0) break;
    if (errno != EWOULDBLOCK && errno != EINTR) {
      *why = Reason("cannot lock the controller folder");
      return false;
    }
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
  char text[kGenerationSize + 1] = {};
  // An empty file or a failed read gives no digits and so generation 0; otherwise parsing stops at
  // the newline.
  const ssize_t got = ::pread(static_cast<int>(m_handle), text, kGenerationSize, 0);
  uint64_t value = 0;
  for (ssize_t i = 0; i < got && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + uint64_t(text[i] - '0');
  return value;
}

bool FolderLock::Raise(uint64_t* generation, std::string* why) {
  const uint64_t next = Generation() + 1;
  char text[kGenerationSize + 1];
  // Twenty digits hold the largest 64-bit value, so a write covers the former text completely: 42
  // becomes eighteen zeros, 42 and a newline, 21 bytes in all.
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

bool FileClaim::Take(const std::filesystem::path& file) {
  Drop();
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  // Shared, so several claims on one file can stand together, while the exclusive lock
  // RemoveIfUnclaimed asks for is refused.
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

bool RemoveIfUnclaimed(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  bool removed = false;
  // The file is unlinked while the exclusive lock is still held, so a claim tried in between is
  // refused.
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) removed = ::unlink(file.c_str()) == 0;
  ::close(fd);
  return removed;
}

}  // namespace vc
