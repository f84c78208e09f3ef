// Windows side of the disk seam.
#include <windows.h>

#include <cstdio>

#include "connection/virtual/core/DiskFile.h"

namespace vc {

namespace {

// The code is that of the thread's last failed call, so no other system call may come between the
// failure and this one.
std::string Reason(const char* step) {
  char code[32];
  std::snprintf(code, sizeof code, " (error %u)", static_cast<unsigned>(GetLastError()));
  return std::string(step) + code;
}

std::filesystem::path TempBeside(const std::filesystem::path& target) {
  char tag[16];
  std::snprintf(tag, sizeof tag, "%08X", static_cast<unsigned>(RandomUInt32()));
  return target.parent_path() / (std::string(kTempPrefix) + tag + ".tmp");
}

// Handles travel through m_handle as integers. INVALID_HANDLE_VALUE becomes -1, the value
// FolderLock and FileClaim test for when nothing is open.
HANDLE AsHandle(intptr_t value) { return reinterpret_cast<HANDLE>(value); }
intptr_t AsValue(HANDLE handle) { return reinterpret_cast<intptr_t>(handle); }

// Byte-range locks on Windows keep other handles from reading what they
// cover, so the folder lock and the claims lock one byte far past any data.
constexpr DWORD kLockOffsetHigh = 0x40000000;
constexpr DWORD kGenerationSize = 21;

// The offset is 0x40000000 times 2^32, or 2^62, and Windows allows locking past a file's end.
// Without LOCKFILE_EXCLUSIVE_LOCK in flags the lock is shared. UnlockFar has to name the same
// offset and length, since Windows unlocks only a range that matches exactly.
bool LockFar(HANDLE file, DWORD flags) {
  OVERLAPPED at = {};
  at.OffsetHigh = kLockOffsetHigh;
  return LockFileEx(file, flags, 0, 1, 0, &at) != 0;
}

void UnlockFar(HANDLE file) {
  OVERLAPPED at = {};
  at.OffsetHigh = kLockOffsetHigh;
  UnlockFileEx(file, 0, 1, 0, &at);
}

}  // namespace

// Junctions are reparse points as well, so they count as links here. A path whose attributes
// cannot be read does not.
bool IsLink(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool IsReadOnly(const std::filesystem::path& path) {
  // A folder's read-only attribute does not keep files from being made in it
  // (Windows marks customised folders so); a folder that cannot be written
  // shows when its lock file cannot be made.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// ---------------------------------------------------------------------------
// AtomicFileWriter

AtomicFileWriter::~AtomicFileWriter() { Discard(); }

void AtomicFileWriter::Discard() {
  if (!m_open) return;
  // The file is shared with no one, so the handle has to be closed before the delete can work.
  CloseHandle(AsHandle(m_handle));
  DeleteFileW(m_temp.c_str());
  m_open = false;
}

bool AtomicFileWriter::Open(const std::filesystem::path& target, std::string* why) {
  Discard();
  m_target = target;
  const DWORD existing = GetFileAttributesW(target.c_str());
  if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    *why = "it is a link, and the controller follows no links";
    return false;
  }
  // Replacing a read-only file would fail in Commit anyway; testing here refuses before any bytes
  // are written.
  if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_READONLY) != 0) {
    *why = "the file is read-only";
    return false;
  }
  for (int attempt = 0; attempt < 16; ++attempt) {
    m_temp = TempBeside(target);
    // Shared with no one: a sweep cannot open, let alone remove, it.
    const HANDLE file =
        CreateFileW(m_temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      m_handle = AsValue(file);
      m_open = true;
      return true;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) break;
  }
  *why = Reason("cannot create a temporary file");
  return false;
}

bool AtomicFileWriter::Write(const char* data, size_t size, std::string* why) {
  while (size > 0) {
    // WriteFile counts in 32 bits, so one call gets at most 1 GiB; 2.5 GiB needs at least three
    // rounds.
    const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD written = 0;
    // A write that reports success but no progress counts as a failure, or the loop would never
    // end.
    if (!WriteFile(AsHandle(m_handle), data, chunk, &written, nullptr) || written == 0) {
      *why = Reason("cannot write");
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

bool AtomicFileWriter::Commit(std::string* why) {
  if (!FlushFileBuffers(AsHandle(m_handle))) {
    *why = Reason("cannot flush");
    return false;
  }
  // The open handle shares nothing and would block the rename, so it is closed first. With m_open
  // cleared, Discard no longer removes the temporary file, which is why a failed rename deletes it
  // here.
  m_open = false;
  CloseHandle(AsHandle(m_handle));
  // MOVEFILE_WRITE_THROUGH returns only once the move is on disk, the part that flushing the
  // folder plays on POSIX.
  if (!MoveFileExW(m_temp.c_str(), m_target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    *why = Reason("cannot rename into place");
    DeleteFileW(m_temp.c_str());
    return false;
  }
  return true;
}

// The transfer file may still be open to a claim or a reader here, and a
// rename would carry its security over the module's: a copy is made instead.
bool MoveIntoPlace(const std::filesystem::path&, const std::filesystem::path&, std::string* why) {
  *why = "not done on Windows";
  return false;
}

// ---------------------------------------------------------------------------
// FolderLock

FolderLock::~FolderLock() {
  Release();
  if (m_handle != -1) CloseHandle(AsHandle(m_handle));
}

bool FolderLock::Open(const std::filesystem::path& file, bool writable, bool* missing, std::string* why) {
  *missing = false;
  m_writable = writable;
  // CreateFileW would follow the link and open what it points to, so the test comes first.
  if (IsLink(file)) {
    *why = "it is a link, and the controller follows no links";
    return false;
  }
  // Reading and writing are shared so that other processes can open the lock file and compete for
  // the lock; deleting is not, so the file stays while a handle is open. OPEN_ALWAYS creates it,
  // OPEN_EXISTING does not.
  const HANDLE handle = CreateFileW(file.c_str(), writable ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, writable ? OPEN_ALWAYS : OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    *missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    *why = Reason("cannot open");
    return false;
  }
  m_handle = AsValue(handle);
  return true;
}

bool FolderLock::Acquire(unsigned waitMs, std::string* why) {
  if (m_handle == -1 || m_held) return true;
  const DWORD kind = LOCKFILE_FAIL_IMMEDIATELY | (m_writable ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  // A waitMs of 0 gets one try and 5 gets two. Sleep may run longer than asked, so waited counts
  // steps and the true wait can exceed waitMs.
  for (unsigned waited = 0;; waited += 5) {
    if (LockFar(AsHandle(m_handle), kind)) break;
    if (GetLastError() != ERROR_LOCK_VIOLATION && GetLastError() != ERROR_IO_PENDING) {
      *why = Reason("cannot lock the controller folder");
      return false;
    }
    if (waited >= waitMs) {
      *why = "another process has held the controller folder for " + std::to_string(waitMs / 1000.0).substr(0, 4) +
             " s; try again when it is done";
      return false;
    }
    Sleep(5);
  }
  m_held = true;
  return true;
}

void FolderLock::Release() {
  if (!m_held) return;
  UnlockFar(AsHandle(m_handle));
  m_held = false;
}

uint64_t FolderLock::Generation() {
  char text[kGenerationSize + 1] = {};
  OVERLAPPED at = {};
  DWORD got = 0;
  // The zeroed OVERLAPPED makes the read start at offset 0 wherever the handle stands. Reading an
  // empty file this way fails with an end-of-file error, so a new lock file has generation 0 and
  // its first Raise writes 1.
  if (!ReadFile(AsHandle(m_handle), text, kGenerationSize, &got, &at)) got = 0;
  uint64_t value = 0;
  for (DWORD i = 0; i < got && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + uint64_t(text[i] - '0');
  return value;
}

bool FolderLock::Raise(uint64_t* generation, std::string* why) {
  // Generation and the write are separate steps, so the exclusive lock has to be held across both,
  // or two processes could store the same number.
  const uint64_t next = Generation() + 1;
  char text[kGenerationSize + 1];
  std::snprintf(text, sizeof text, "%020llu\n", static_cast<unsigned long long>(next));
  OVERLAPPED at = {};
  DWORD written = 0;
  if (!WriteFile(AsHandle(m_handle), text, kGenerationSize, &written, &at) || written != kGenerationSize) {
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
  if (IsLink(file)) return false;
  // Others may still read and remove the file; the lock only marks it as ours.
  const HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  if (!LockFar(handle, LOCKFILE_FAIL_IMMEDIATELY)) {
    CloseHandle(handle);
    return false;
  }
  m_handle = AsValue(handle);
  return true;
}

void FileClaim::Drop() {
  if (m_handle == -1) return;
  // Closing frees the lock too, but Windows does not promise how soon; unlocking first makes it
  // free at once.
  UnlockFar(AsHandle(m_handle));
  CloseHandle(AsHandle(m_handle));
  m_handle = -1;
}

bool RemoveIfUnclaimed(const std::filesystem::path& file) {
  if (IsLink(file)) return false;
  // A writer shares its file with no one, so opening it fails.
  const HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  // The exclusive lock is only a test, refused while a claim holds its shared one. The delete goes
  // by name after the handle is closed.
  const bool unclaimed = LockFar(handle, LOCKFILE_FAIL_IMMEDIATELY | LOCKFILE_EXCLUSIVE_LOCK);
  if (unclaimed) UnlockFar(handle);
  CloseHandle(handle);
  return unclaimed && DeleteFileW(file.c_str()) != 0;
}

}  // namespace vc
