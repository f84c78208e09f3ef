#pragma once
// An OS lock on a file (flock on POSIX, LockFileEx on Windows), held while
// the owner lives: the server processes of one root take turns on its
// sidecar so.
#include <cstdint>
#include <filesystem>
#include <string>

namespace lsp {

class CFileLock {
 public:
  CFileLock() = default;
  ~CFileLock();
  CFileLock(const CFileLock&) = delete;
  CFileLock& operator=(const CFileLock&) = delete;

  // Makes the file if missing (never through a link) and waits up to
  // waitMs for the lock; false with why.
  bool Lock(const std::filesystem::path& file, int waitMs, std::string& why);

 private:
  intptr_t m_handle = -1;
};

}  // namespace lsp
