#include "tools/client/LocalFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char kRunPrefix[] = "robkorvo-";
const char kLockName[] = "lock";
// A folder without its lock yet is being made, or was left by a run killed
// while making it: the latter only once it is this old.
constexpr auto kUnlockedAge = std::chrono::minutes(1);

constexpr size_t kWritebackBytes = 4 << 20;

std::string Errno() { return std::strerror(errno); }

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

fs::path TempRoot() {
  for (const char* name : {"TEMP", "TMPDIR"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != 0) return fs::path(value);
  }
  return fs::path("/tmp");
}

// Removes name in the folder dir and, when it is a folder, what it holds,
// without following a link. std::filesystem is not used: its forms that
// take an error code end the program when memory runs out.
void RemoveTree(int dir, const char* name) noexcept {
  if (unlinkat(dir, name, 0) == 0 || (errno != EISDIR && errno != EPERM)) return;
  const int fd = openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  DIR* entries = fdopendir(fd);
  if (entries == nullptr) {
    close(fd);
    return;
  }
  while (const dirent* entry = readdir(entries)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) RemoveTree(fd, entry->d_name);
  }
  closedir(entries);
  unlinkat(dir, name, AT_REMOVEDIR);
}

void RemoveTree(const char* path) noexcept { RemoveTree(AT_FDCWD, path); }

// A run's folder whose run is gone: its lock can be taken, or it never got
// one and is old.
bool LeftByDeadRun(const fs::path& folder) {
  struct stat info;
  if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid()) return false;
  const int fd = open((folder / kLockName).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const auto age = std::chrono::system_clock::now() - std::chrono::system_clock::from_time_t(info.st_mtime);
    return errno == ENOENT && age > kUnlockedAge;
  }
  const bool dead = flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);  // the lock goes with it; removing the folder needs none
  return dead;
}

}  // namespace

CReplacingFile::~CReplacingFile() { Discard(); }

void CReplacingFile::Discard() {
  if (m_handle >= 0) close(static_cast<int>(m_handle));
  m_handle = -1;
  if (!m_temp.empty()) unlink(m_temp.c_str());
  m_temp.clear();
}

bool CReplacingFile::Open(const fs::path& target, std::string& why) {
  m_target = target;
  struct stat old;
  const bool exists = stat(target.c_str(), &old) == 0;
  m_replaces = exists;
  if (exists && !S_ISREG(old.st_mode)) {
    why = target.string() + " is not a regular file";
    return false;
  }
  fs::path folder = target.parent_path();
  std::string pattern = (folder / ("." + target.filename().string() + ".robkorvo-XXXXXX")).string();
  const int fd = mkstemp(pattern.data());
  if (fd < 0) {
    why = "cannot write beside " + target.string() + ": " + Errno();
    return false;
  }
  m_handle = fd;
  m_temp = pattern;
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  // The new file takes the old one's permissions, else the usual ones.
  mode_t mode = 0666;
  if (exists) {
    mode = old.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode &= ~mask;
  }
  fchmod(fd, mode);
  return true;
}

bool CReplacingFile::Write(const char* data, size_t size) {
  if (m_handle < 0 || !WriteAll(static_cast<int>(m_handle), data, size)) return false;
#ifdef __linux__
  // The disk is asked to start on what is written every few megabytes, so
  // that the flush before the rename finds most of a large file written.
  m_sinceWriteback += size;
  if (m_sinceWriteback >= kWritebackBytes) {
    sync_file_range(static_cast<int>(m_handle), 0, 0, SYNC_FILE_RANGE_WRITE);
    m_sinceWriteback = 0;
  }
#endif
  return true;
}

bool CReplacingFile::Commit(std::string& why, Flush flush) {
  const int fd = static_cast<int>(m_handle);
  m_handle = -1;
  const bool written = (flush == Flush::WhenReplacing && !m_replaces) || fsync(fd) == 0;
  const bool closed = close(fd) == 0;
  if (!written || !closed || rename(m_temp.c_str(), m_target.c_str()) != 0) {
    why = "cannot write " + m_target.string() + ": " + Errno();
    Discard();
    return false;
  }
  m_temp.clear();
  return true;
}

CRunFolder::~CRunFolder() {
  if (m_folder.empty()) return;
  RemoveTree(m_folder.c_str());
  if (m_lock >= 0) close(static_cast<int>(m_lock));
}

bool CRunFolder::Start(std::string& why) {
  const fs::path root = TempRoot();
  if (DIR* entries = opendir(root.c_str())) {
    std::vector<fs::path> dead;
    while (const dirent* entry = readdir(entries)) {
      if (std::strncmp(entry->d_name, kRunPrefix, sizeof kRunPrefix - 1) != 0) continue;
      try {
        fs::path folder = root / entry->d_name;
        if (LeftByDeadRun(folder)) dead.push_back(std::move(folder));
      } catch (...) {
        closedir(entries);
        throw;
      }
    }
    closedir(entries);
    for (const fs::path& folder : dead) RemoveTree(folder.c_str());
  }
  std::string pattern = (root / (std::string(kRunPrefix) + "XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) {
    why = "cannot make a temporary folder in " + root.string() + ": " + Errno();
    return false;
  }
  m_folder = pattern;
  const int fd = open((m_folder / kLockName).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0 || flock(fd, LOCK_EX) != 0) {
    why = "cannot lock the temporary folder " + m_folder.string() + ": " + Errno();
    if (fd >= 0) close(fd);
    return false;
  }
  m_lock = fd;
  setenv("TEMP", m_folder.c_str(), 1);
  return true;
}

void BinaryStandardStreams() {}

void WritesFailInsteadOfSignals() { signal(SIGXFSZ, SIG_IGN); }
