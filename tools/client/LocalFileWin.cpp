/*
 * Replaces files whole and gives a run its own locked temporary folder, on the Win32 API. New
 * content goes to a temporary file in the target's folder, is closed and then moved over the
 * target; a file that never gets that far is deleted. A run's folder counts as live while its lock
 * file is held open without sharing, and Start sweeps the dead ones before it makes its own.
 * Handles are stored as intptr_t, where -1 equals INVALID_HANDLE_VALUE and means that none is
 * open.
 */
#include "tools/client/LocalFile.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <new>
#include <system_error>

namespace fs = std::filesystem;

namespace {

const wchar_t kRunPrefix[] = L"robkorvo-";
const wchar_t kLockName[] = L"lock";
constexpr ULONGLONG kUnlockedAgeMs = 60 * 1000;

std::string LastError() { return "error " + std::to_string(GetLastError()); }

// A name no other run takes: the process and a counter of its own.
std::wstring UniqueSuffix() {
  // Keeps two names apart when this process makes them within the same tick.
  static LONG counter = 0;
  return std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount64()) + L"-" +
         std::to_wstring(InterlockedIncrement(&counter));
}

// Where the component puts its temporary files: TEMP.
fs::path TempRoot() {
  wchar_t variable[MAX_PATH + 1];
  const DWORD got = GetEnvironmentVariableW(L"TEMP", variable, MAX_PATH + 1);
  // An unset or empty variable gives 0, and one too long for the buffer gives the size it needs,
  // which is above MAX_PATH; both fall through to GetTempPathW.
  if (got > 0 && got <= MAX_PATH) return fs::path(std::wstring(variable, got));
  wchar_t buffer[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
  return n == 0 || n > MAX_PATH ? fs::path(L".") : fs::path(std::wstring(buffer, n));
}

ULONGLONG AgeMs(const fs::path& folder) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  // Age 0 reads as too young, so a folder whose times cannot be read is left alone.
  if (!GetFileAttributesExW(folder.c_str(), GetFileExInfoStandard, &data)) return 0;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const ULONGLONG made = (ULONGLONG(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
  const ULONGLONG current = (ULONGLONG(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  // FILETIME counts in units of 100 ns, so 10000 of them make a millisecond: a difference of
  // 600,000,000 is 60,000 ms. A write time ahead of the clock gives 0, where the unsigned
  // subtraction would wrap to a huge age.
  return current > made ? (current - made) / 10000 : 0;
}

// Removes path and, when it is a folder, what it holds, each entry tried
// once and no link followed. std::filesystem is not used: its removal can
// go round forever on an entry that is listed but no longer there (a file
// whose deletion is still pending), and ends the program when memory runs
// out.
void RemoveTree(const std::wstring& path) noexcept {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      RemoveDirectoryW(path.c_str());  // a link to a folder: the link alone
    } else {
      DeleteFileW(path.c_str());
    }
    return;
  }
  WIN32_FIND_DATAW found;
  HANDLE entries = INVALID_HANDLE_VALUE;
  try {
    // Building the path strings can throw, and an exception that left this noexcept function would
    // end the program.
    entries = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (entries != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") RemoveTree(path + L"\\" + name);
      } while (FindNextFileW(entries, &found));
    }
  } catch (const std::bad_alloc&) {
    // Out of memory: what is left stays for the next run's sweep.
  }
  // The search handle is closed first, as an open one can keep the folder from going away.
  // RemoveDirectoryW takes only an empty folder, so one with an entry left in it stays.
  if (entries != INVALID_HANDLE_VALUE) FindClose(entries);
  RemoveDirectoryW(path.c_str());
}

// A live run holds its lock file open without sharing it, so only a dead
// run's lock can be deleted.
bool LeftByDeadRun(const fs::path& folder) {
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return false;
  }
  const fs::path lock = folder / kLockName;
  // A run makes its folder before its lock, so a folder without one may belong to a run that is
  // just starting; it counts as dead only after a minute.
  if (GetFileAttributesW(lock.c_str()) == INVALID_FILE_ATTRIBUTES) return AgeMs(folder) > kUnlockedAgeMs;
  // The test itself deletes the lock, so the caller should go on to remove the folder when this
  // returns true.
  return DeleteFileW(lock.c_str()) != FALSE;
}

}  // namespace

CReplacingFile::~CReplacingFile() { Discard(); }

void CReplacingFile::Discard() {
  // The file was opened without sharing, so it cannot be deleted until this handle is closed.
  if (m_handle != -1) CloseHandle(reinterpret_cast<HANDLE>(m_handle));
  m_handle = -1;
  if (!m_temp.empty()) DeleteFileW(m_temp.c_str());
  m_temp.clear();
}

bool CReplacingFile::Open(const fs::path& target, std::string& why) {
  m_target = target;
  const DWORD attributes = GetFileAttributesW(target.c_str());
  m_replaces = attributes != INVALID_FILE_ATTRIBUTES;
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    why = target.u8string() + " is not a regular file";
    return false;
  }
  const fs::path temp = target.parent_path() / (L"." + target.filename().wstring() + L".robkorvo-" + UniqueSuffix());
  // CREATE_NEW fails on a name that is already taken instead of overwriting that file.
  const HANDLE h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    why = "cannot write beside " + target.u8string() + ": " + LastError();
    return false;
  }
  m_handle = reinterpret_cast<intptr_t>(h);
  m_temp = temp;
  return true;
}

bool CReplacingFile::Write(const char* data, size_t size) {
  if (m_handle == -1) return false;
  while (size > 0) {
    // WriteFile takes a 32-bit count, so large data goes out in pieces of at most 1 GiB: 2.5 GiB
    // takes pieces of 1, 1 and 0.5.
    const DWORD piece = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(reinterpret_cast<HANDLE>(m_handle), data, piece, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

bool CReplacingFile::Commit(std::string& why, Flush flush) {
  const HANDLE h = reinterpret_cast<HANDLE>(m_handle);
  // Given up before the close below, so that Discard does not close the same handle again on
  // failure.
  m_handle = -1;
  const bool flushed = (flush == Flush::WhenReplacing && !m_replaces) || FlushFileBuffers(h) != FALSE;
  const bool closed = CloseHandle(h) != FALSE;
  if (!flushed || !closed ||
      !MoveFileExW(m_temp.c_str(), m_target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    why = "cannot write " + m_target.u8string() + ": " + LastError();
    Discard();
    return false;
  }
  // The temporary name is gone after the move; clearing it leaves Discard nothing to delete.
  m_temp.clear();
  return true;
}

CRunFolder::~CRunFolder() {
  if (m_folder.empty()) return;
  // The lock file lies inside the folder and is not shared, so the tree can be removed only after
  // this close.
  if (m_lock != -1) CloseHandle(reinterpret_cast<HANDLE>(m_lock));
  RemoveTree(m_folder.native());
}

bool CRunFolder::Start(std::string& why) {
  const fs::path root = TempRoot();
  std::error_code error;
  // With the error_code forms, a folder that cannot be listed ends the sweep quietly and the run
  // still makes its own.
  for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    if (it->path().filename().wstring().rfind(kRunPrefix, 0) != 0 || !LeftByDeadRun(it->path())) continue;
    RemoveTree(it->path().native());
  }
  const fs::path folder = root / (kRunPrefix + UniqueSuffix());
  if (!CreateDirectoryW(folder.c_str(), nullptr)) {
    why = "cannot make a temporary folder in " + root.u8string() + ": " + LastError();
    return false;
  }
  // Set before the lock is made, so that the destructor removes the folder even when locking
  // fails.
  m_folder = folder;
  const HANDLE lock =
      CreateFileW((folder / kLockName).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (lock == INVALID_HANDLE_VALUE) {
    why = "cannot lock the temporary folder " + folder.u8string() + ": " + LastError();
    return false;
  }
  m_lock = reinterpret_cast<intptr_t>(lock);
  // Done last, so TEMP changes only once the folder exists and is locked.
  SetEnvironmentVariableW(L"TEMP", folder.c_str());
  return true;
}

void BinaryStandardStreams() {
  // Text mode would also take a Ctrl-Z byte in the input for its end.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stdin), _O_BINARY);
}

void WritesFailInsteadOfSignals() {}
