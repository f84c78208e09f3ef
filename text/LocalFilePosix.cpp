// The POSIX side of the module text files. File names are UTF-8 on disk.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "text/LocalFile.h"

namespace local_file {

namespace {

// Reads and writes go in pieces that any system accepts in one call.
constexpr size_t kChunk = size_t(1) << 30;

// A file name as the system takes it. Fixed storage, so that the calls that
// clean up (Remove above all) allocate nothing and cannot fail for want of
// memory: a name longer than PATH_MAX would be refused by the system anyway.
struct NativeName {
  char text[PATH_MAX];
};

bool Narrow(const Path& path, NativeName* out) noexcept {
  if (path.empty() || path.size() >= sizeof out->text) return false;
  const int length = static_cast<int>(path.size());
  const int size = static_cast<int>(sizeof out->text) - 1;
  const int written = WideCharToMultiByte(CP_UTF8, 0, path.data(), length, out->text, size, nullptr, nullptr);
  if (written <= 0) return false;
  out->text[written] = 0;
  // A NUL inside the name would cut it short for the system.
  return std::strlen(out->text) == static_cast<size_t>(written);
}

// A set variable with a value, else false.
bool Variable(const OLECHAR* name, Path* value) {
  const DWORD needed = GetEnvironmentVariableW(name, nullptr, 0);
  if (needed <= 1) return false;
  value->assign(needed, OLECHAR(0));
  const DWORD got = GetEnvironmentVariableW(name, &(*value)[0], needed);
  if (got == 0 || got >= needed) return false;
  value->resize(got);
  return true;
}

}  // namespace

// TEMP is rarely set on these systems, so TMPDIR and /tmp follow it.
bool TempDirectory(Path* dir) {
  if (!Variable(OLESTR("TEMP"), dir) && !Variable(OLESTR("TMPDIR"), dir)) *dir = OLESTR("/tmp");
  if (dir->back() != OLECHAR('/')) dir->push_back(OLECHAR('/'));
  return true;
}

Created CreateExclusive(const Path& path, Handle* handle) noexcept {
  *handle = kNoHandle;
  NativeName name;
  if (!Narrow(path, &name)) return Created::Failed;
  int fd;
  do {
    fd = open(name.text, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno == EEXIST ? Created::NameTaken : Created::Failed;
  *handle = fd;
  return Created::Ok;
}

bool OpenForReading(const Path& path, Handle* handle) noexcept {
  *handle = kNoHandle;
  NativeName name;
  if (!Narrow(path, &name)) return false;
  int fd;
  do {
    fd = open(name.text, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return false;
  }
  *handle = fd;
  return true;
}

bool Write(Handle handle, const BYTE* data, ULONG size, ULONG* done) noexcept {
  *done = 0;
  while (*done < size) {
    const size_t piece = size - *done < kChunk ? size - *done : kChunk;
    const ssize_t n = write(static_cast<int>(handle), data + *done, piece);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    *done += static_cast<ULONG>(n);
  }
  return true;
}

bool Read(Handle handle, BYTE* data, ULONG size, ULONG* done) noexcept {
  *done = 0;
  while (*done < size) {
    const size_t piece = size - *done < kChunk ? size - *done : kChunk;
    const ssize_t n = read(static_cast<int>(handle), data + *done, piece);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;  // the end came early; the caller sees the count
    *done += static_cast<ULONG>(n);
  }
  return true;
}

void StartWriteback(Handle handle) noexcept {
#ifdef __linux__
  sync_file_range(static_cast<int>(handle), 0, 0, SYNC_FILE_RANGE_WRITE);
#else
  (void)handle;
#endif
}

bool Size(Handle handle, ULONGLONG* size) noexcept {
  struct stat info;
  if (fstat(static_cast<int>(handle), &info) != 0 || info.st_size < 0) return false;
  *size = static_cast<ULONGLONG>(info.st_size);
  return true;
}

void Close(Handle handle) noexcept {
  if (handle != kNoHandle) close(static_cast<int>(handle));
}

bool Remove(const Path& path) noexcept {
  NativeName name;
  return Narrow(path, &name) && unlink(name.text) == 0;
}

Created CreatePrivateFolder(const Path& path) noexcept {
  NativeName name;
  if (!Narrow(path, &name)) return Created::Failed;
  if (mkdir(name.text, S_IRWXU) == 0) return Created::Ok;
  return errno == EEXIST ? Created::NameTaken : Created::Failed;
}

bool RemoveFolder(const Path& path) noexcept {
  NativeName name;
  return Narrow(path, &name) && rmdir(name.text) == 0;
}

}  // namespace local_file
