/*
 * Takes an exclusive flock on a file by trying without blocking every 10 ms until a deadline. The
 * descriptor stays open in the object, and closing it in the destructor gives the lock up.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "tools/lsp/workspace/FileLock.h"

namespace lsp {

namespace {
constexpr auto kRetry = std::chrono::milliseconds(10);
}

CFileLock::~CFileLock() {
  if (m_handle >= 0) close(static_cast<int>(m_handle));
}

bool CFileLock::Lock(const std::filesystem::path& file, int waitMs, std::string& why) {
  const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    why = "cannot open " + file.string() + ": " + std::strerror(errno);
    return false;
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // EINTR counts as one more failed try. The deadline is looked at after a try, so waitMs 0
    // still tries once.
    if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= until) {
      why = errno == EWOULDBLOCK ? file.string() + " is held by another process"
                                 : "cannot lock " + file.string() + ": " + std::strerror(errno);
      close(fd);
      return false;
    }
    std::this_thread::sleep_for(kRetry);
  }
  m_handle = fd;
  return true;
}

}  // namespace lsp
