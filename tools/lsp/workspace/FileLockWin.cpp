/*
 * Takes an exclusive lock on one byte of a file with LockFileEx, retrying every 10 ms until a
 * deadline. The open handle is what holds the lock, so the destructor gives it up by closing the
 * handle.
 */
#include <windows.h>

#include <chrono>
#include <thread>

#include "tools/lsp/workspace/FileLock.h"

namespace lsp {

namespace {
constexpr auto kRetry = std::chrono::milliseconds(10);
}

CFileLock::~CFileLock() {
  if (m_handle != -1) CloseHandle(reinterpret_cast<HANDLE>(m_handle));
}

bool CFileLock::Lock(const std::filesystem::path& file, int waitMs, std::string& why) {
  const HANDLE h =
      CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    why = "cannot open " + file.u8string() + ": error " + std::to_string(GetLastError());
    return false;
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    OVERLAPPED at = {};
    // The byte at offset 0 may be locked even when the file was just made and is empty.
    if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) break;
    // Read at once, before another call can replace it; errors other than a held lock end the wait
    // early.
    const DWORD error = GetLastError();
    if (error != ERROR_LOCK_VIOLATION || std::chrono::steady_clock::now() >= until) {
      why = error == ERROR_LOCK_VIOLATION ? file.u8string() + " is held by another process"
                                          : "cannot lock " + file.u8string() + ": error " + std::to_string(error);
      CloseHandle(h);
      return false;
    }
    std::this_thread::sleep_for(kRetry);
  }
  m_handle = reinterpret_cast<intptr_t>(h);
  return true;
}

}  // namespace lsp
