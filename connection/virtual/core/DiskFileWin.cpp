// Windows side of the disk seam.
#include <windows.h>

#include <cstdio>

#include "connection/virtual/core/DiskFile.h"
#include "connection/virtual/core/FileBytes.h"

namespace vc {

namespace {

// The code is that of the thread's last failed call, so no other system call may come between the
// failure and this one.
std::string Reason(const char* step) {
  char code[32];
  std::snprintf(code, sizeof code, " (error %u)", static_cast<unsigned>(GetLastError()));
  return std::string(step) + code;
}

std::filesystem::path TempName() {
  char tag[16];
  std::snprintf(tag, sizeof tag, "%08X", static_cast<unsigned>(RandomUInt32()));
  return std::string(kTempPrefix) + tag + ".tmp";
}

// Handles travel through m_handle as integers. INVALID_HANDLE_VALUE becomes -1, the value
// FolderLock and FileClaim test for when nothing is open.
HANDLE AsHandle(intptr_t value) { return reinterpret_cast<HANDLE>(value); }
intptr_t AsValue(HANDLE handle) { return reinterpret_cast<intptr_t>(handle); }

// Byte-range locks on Windows keep other handles from reading what they
// cover, so the folder lock and the claims lock one byte far past any data.
constexpr DWORD kLockOffsetHigh = 0x40000000;
constexpr DWORD kGenerationSize = 21;

// All of data to file, however many writes it takes.
bool WriteAll(HANDLE file, const char* data, size_t size, std::string* why) {
  while (size > 0) {
    const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(file, data, chunk, &written, nullptr) || written == 0) {
      *why = Reason("cannot write");
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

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

// A name opened as itself: a reparse point is opened, not followed, and a
// folder opens too, so that what was opened can be checked.
HANDLE OpenAsItself(const std::filesystem::path& path, DWORD access, DWORD share, DWORD disposition = OPEN_EXISTING,
                    DWORD flags = 0) {
  return CreateFileW(path.c_str(), access, share, nullptr, disposition,
                     FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// What a folder is held open with.
constexpr DWORD kHoldAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES;

EntryKind KindOfAttributes(DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return EntryKind::Link;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EntryKind::Folder;
  return EntryKind::File;
}

// What an open handle is: its attributes, and a disk file or not.
EntryKind KindOfHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return EntryKind::Unreadable;
  const EntryKind kind = KindOfAttributes(info.dwFileAttributes);
  if (kind == EntryKind::File && GetFileType(handle) != FILE_TYPE_DISK) return EntryKind::Other;
  return kind;
}

const char* KindReason(EntryKind kind) {
  switch (kind) {
    case EntryKind::Missing:
      return "no such file";
    case EntryKind::Link:
      return kLinkReason;
    case EntryKind::Folder:
      return "it is a folder, not a file";
    default:
      return "it is not a regular file";
  }
}

bool IsMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// Marks the open file for removal: what goes is the file that was checked.
bool RemoveThrough(HANDLE handle) {
  FILE_DISPOSITION_INFO disposition = {};
  disposition.DeleteFile = TRUE;
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

}  // namespace

// Junctions are reparse points as well, so they count as links here. A path whose attributes
// cannot be read does not.
bool IsLink(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool IsReadOnly(const Dir& dir, const std::filesystem::path& name) {
  const DWORD attributes = GetFileAttributesW((dir.Path() / name).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// A folder's read-only attribute does not keep files from being made in it
// (Windows marks customised folders so); a folder that cannot be written
// shows when its lock file cannot be made.
bool IsReadOnly(const Dir&) { return false; }

// ---------------------------------------------------------------------------
// Dir

void Dir::Close() {
  if (m_handle != -1) CloseHandle(AsHandle(m_handle));
  for (const intptr_t held : m_held) CloseHandle(AsHandle(held));
  m_held.clear();
  m_handle = -1;
}

bool Dir::Open(const std::filesystem::path& path, std::string* why) {
  Close();
  // The folder given is trusted, a link or not; it may be renamed meanwhile.
  const HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *why = IsMissing(GetLastError()) ? std::string("no folder there") : Reason("cannot open the folder");
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    CloseHandle(handle);
    *why = "no folder there";
    return false;
  }
  m_handle = AsValue(handle);
  m_path = path;
  return true;
}

EntryKind Dir::OpenBelow(const Dir& from, const std::filesystem::path& relative, bool create, std::filesystem::path* at,
                         std::string* why) {
  if (!CopyOf(from)) {
    *why = Reason("cannot open the folder");
    return EntryKind::Unreadable;
  }
  *at = std::filesystem::path();
  for (const std::filesystem::path& part : relative) {
    if (part.empty() || part == "/" || part == "\\") continue;
    *at /= part;
    const std::filesystem::path path = m_path / part;
    // Held without the right to rename or remove it shared: while it is
    // open, no one puts something else in its place. (A handle with no
    // access to the data takes no part in sharing, hence the listing right.)
    HANDLE next = OpenAsItself(path, kHoldAccess, FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (next == INVALID_HANDLE_VALUE && IsMissing(GetLastError()) && create) {
      if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        *why = Reason("cannot make the folder");
        Close();
        return EntryKind::Unreadable;
      }
      next = OpenAsItself(path, kHoldAccess, FILE_SHARE_READ | FILE_SHARE_WRITE);
    }
    if (next == INVALID_HANDLE_VALUE) {
      const bool missing = IsMissing(GetLastError());
      *why = missing ? std::string("no such folder") : Reason("cannot open the folder");
      Close();
      return missing ? EntryKind::Missing : EntryKind::Unreadable;
    }
    const EntryKind kind = KindOfHandle(next);
    if (kind != EntryKind::Folder) {
      CloseHandle(next);
      *why = kind == EntryKind::Link ? std::string(kLinkReason) : std::string("it is not a folder");
      Close();
      return kind;
    }
    m_held.push_back(m_handle);
    m_handle = AsValue(next);
    m_path = path;
  }
  return EntryKind::Folder;
}

bool Dir::CopyOf(const Dir& other) {
  Close();
  if (!other.IsOpen()) return false;
  auto copy = [](intptr_t value, intptr_t* into) {
    HANDLE duplicate = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), AsHandle(value), GetCurrentProcess(), &duplicate, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
      return false;
    }
    *into = AsValue(duplicate);
    return true;
  };
  for (const intptr_t held : other.m_held) {
    intptr_t duplicate = -1;
    if (!copy(held, &duplicate)) {
      Close();
      return false;
    }
    m_held.push_back(duplicate);
  }
  if (!copy(other.m_handle, &m_handle)) {
    m_handle = -1;
    Close();
    return false;
  }
  m_path = other.m_path;
  return true;
}

EntryKind KindOf(const Dir& dir, const std::filesystem::path& name) {
  const DWORD attributes = GetFileAttributesW((dir.Path() / name).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) return KindOfAttributes(attributes);
  return IsMissing(GetLastError()) ? EntryKind::Missing : EntryKind::Unreadable;
}

bool ListFolder(const Dir& dir, std::vector<DirEntry>* entries, std::string* why) {
  entries->clear();
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW((dir.Path() / L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return true;
    *why = Reason("cannot list the folder");
    return false;
  }
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    entries->push_back(DirEntry{name, KindOfAttributes(found.dwFileAttributes)});
  } while (FindNextFileW(search, &found));
  const DWORD error = GetLastError();
  FindClose(search);
  if (error != ERROR_NO_MORE_FILES) {
    *why = Reason("cannot list the folder");
    return false;
  }
  return true;
}

bool RemoveFileAt(const Dir& dir, const std::filesystem::path& name, std::string* why) {
  const HANDLE handle = OpenAsItself(dir.Path() / name, DELETE | FILE_READ_ATTRIBUTES, kShareAll);
  if (handle == INVALID_HANDLE_VALUE) {
    *why = IsMissing(GetLastError()) ? std::string("no such file") : Reason("cannot remove the file");
    return false;
  }
  const EntryKind kind = KindOfHandle(handle);
  const bool removed = kind == EntryKind::File && RemoveThrough(handle);
  if (!removed) *why = kind == EntryKind::File ? Reason("cannot remove the file") : KindReason(kind);
  CloseHandle(handle);
  return removed;
}

// ---------------------------------------------------------------------------
// InFile

const bool kOpenFilesCanBeReplaced = false;

InFile::~InFile() {
  if (m_handle != -1) CloseHandle(AsHandle(m_handle));
}

bool InFile::Open(const Dir& dir, const std::filesystem::path& name, std::string* why, EntryKind* kind) {
  EntryKind found = EntryKind::File;
  if (kind == nullptr) kind = &found;
  const HANDLE handle = OpenAsItself(dir.Path() / name, GENERIC_READ, kShareAll);
  if (handle == INVALID_HANDLE_VALUE) {
    const bool missing = IsMissing(GetLastError());
    *kind = missing ? EntryKind::Missing : EntryKind::Unreadable;
    *why = missing ? std::string("no such file") : Reason("cannot open the file");
    return false;
  }
  *kind = KindOfHandle(handle);
  LARGE_INTEGER size = {};
  if (*kind != EntryKind::File || !GetFileSizeEx(handle, &size)) {
    *why = *kind == EntryKind::File ? Reason("cannot read the file") : KindReason(*kind);
    CloseHandle(handle);
    return false;
  }
  m_handle = AsValue(handle);
  m_size = static_cast<uint64_t>(size.QuadPart);
  return true;
}

// Not here: the files are copied (CopyFileExW), as before.
bool InFile::LinkAs(const Dir&, const std::filesystem::path&) { return false; }
bool InFile::LinkAsLocal(const std::filesystem::path&) { return false; }

bool InFile::OpenLocal(const std::filesystem::path& path, std::string* why) {
  const HANDLE handle =
      CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *why = Reason("cannot open the file");
    return false;
  }
  LARGE_INTEGER size = {};
  if (KindOfHandle(handle) != EntryKind::File || !GetFileSizeEx(handle, &size)) {
    *why = "it is not a regular file";
    CloseHandle(handle);
    return false;
  }
  m_handle = AsValue(handle);
  m_size = static_cast<uint64_t>(size.QuadPart);
  return true;
}

bool InFile::Read(char* into, size_t size, size_t* got) {
  const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  DWORD read = 0;
  if (!ReadFile(AsHandle(m_handle), into, chunk, &read, nullptr)) return false;
  *got = read;
  return true;
}

bool InFile::ReadAt(uint64_t offset, char* into, size_t size, size_t* got) {
  size_t filled = 0;
  while (filled < size) {
    const size_t rest = size - filled;
    const DWORD chunk = rest > 0x40000000 ? 0x40000000 : static_cast<DWORD>(rest);
    const uint64_t at = offset + filled;
    OVERLAPPED where = {};
    where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD read = 0;
    if (!ReadFile(AsHandle(m_handle), into + filled, chunk, &read, &where)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return false;
    }
    if (read == 0) break;
    filled += read;
  }
  *got = filled;
  return true;
}

bool InFile::Stamp(FileStamp* stamp) const {
  BY_HANDLE_FILE_INFORMATION info = {};
  if (!GetFileInformationByHandle(AsHandle(m_handle), &info)) return false;
  stamp->size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  stamp->modified = static_cast<int64_t>((static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                         info.ftLastWriteTime.dwLowDateTime);
  stamp->identity = ((static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow) ^
                    (static_cast<uint64_t>(info.dwVolumeSerialNumber) << 32);
  return true;
}

// ---------------------------------------------------------------------------
// AtomicFileWriter

AtomicFileWriter::~AtomicFileWriter() { Discard(); }

void AtomicFileWriter::Discard() {
  if (!m_open) return;
  CloseHandle(AsHandle(m_handle));
  DeleteFileW(m_temp.c_str());  // the whole path: a destructor allocates nothing
  m_open = false;
}

bool AtomicFileWriter::Open(const Dir& dir, const std::filesystem::path& name, std::string* why) {
  Discard();
  // The folder's handles are held until the rename, so its path names it.
  if (!m_dir.CopyOf(dir)) {
    *why = Reason("cannot open the folder");
    return false;
  }
  m_target = name;
  const DWORD existing = GetFileAttributesW((m_dir.Path() / name).c_str());
  if (existing != INVALID_FILE_ATTRIBUTES && KindOfAttributes(existing) != EntryKind::File) {
    *why = KindReason(KindOfAttributes(existing));
    return false;
  }
  if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_READONLY) != 0) {
    *why = "the file is read-only";
    return false;
  }
  for (int attempt = 0; attempt < 16; ++attempt) {
    m_temp = m_dir.Path() / TempName();
    // Shared with no one: a sweep cannot open, let alone remove, it.
    const HANDLE file = OpenAsItself(m_temp, GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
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
  return WriteAll(AsHandle(m_handle), data, size, why);
}

bool AtomicFileWriter::Commit(std::string* why, bool durable) {
  if (durable && !FlushFileBuffers(AsHandle(m_handle))) {
    *why = Reason("cannot flush");
    return false;
  }
  m_open = false;
  CloseHandle(AsHandle(m_handle));
  const std::filesystem::path& temp = m_temp;
  // A rename replaces a name, a link's too, and follows nothing.
  if (!MoveFileExW(temp.c_str(), (m_dir.Path() / m_target).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    *why = Reason("cannot rename into place");
    DeleteFileW(temp.c_str());
    return false;
  }
  return true;
}

// The transfer file may still be open to a claim or a reader here, and a
// rename would carry its security over the module's: a copy is made instead.
bool MoveIntoPlace(const Dir&, const std::filesystem::path&, const Dir&, const std::filesystem::path&,
                   std::string* why) {
  *why = "not done on Windows";
  return false;
}

KernelCopy AtomicFileWriter::CopyFrom(InFile&, size_t, size_t*, std::string*) { return KernelCopy::kUnsupported; }

KernelCopy AtomicFileWriter::CopyWholeFile(const Dir& sourceDir, const std::filesystem::path& source,
                                           std::string* why) {
  if (!m_open) return KernelCopy::kUnsupported;
  const std::filesystem::path& temp = m_temp;
  // The system copies onto a name: the empty temporary file is let go for
  // the copy and taken again after it. A link in the source's place is
  // copied as a link, which is then refused.
  CloseHandle(AsHandle(m_handle));
  m_open = false;
  bool copied = CopyFileExW((sourceDir.Path() / source).c_str(), temp.c_str(), nullptr, nullptr, nullptr,
                            COPY_FILE_COPY_SYMLINK) != FALSE;
  // The copy carries the source's attributes (read-only among them): a
  // module's file is a plain one.
  if (copied) copied = SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_NORMAL) != FALSE;
  if (copied) {
    const HANDLE file = OpenAsItself(temp, GENERIC_WRITE, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    if (file != INVALID_HANDLE_VALUE && KindOfHandle(file) == EntryKind::File) {
      m_handle = AsValue(file);
      m_open = true;
      return KernelCopy::kDone;
    }
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }
  DeleteFileW(temp.c_str());
  // Again from an empty temporary file, for the copy in pieces.
  Dir folder;
  if (!folder.CopyOf(m_dir)) {
    *why = Reason("cannot open the folder");
    return KernelCopy::kWriteFailed;
  }
  return Open(folder, m_target, why) ? KernelCopy::kUnsupported : KernelCopy::kWriteFailed;
}

// ---------------------------------------------------------------------------
// LocalFileWriter

LocalFileWriter::~LocalFileWriter() {
  if (m_handle != -1) CloseHandle(AsHandle(m_handle));
}

bool LocalFileWriter::Open(const std::filesystem::path& path, std::string* why) {
  const HANDLE handle =
      CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *why = Reason("cannot open the file");
    return false;
  }
  m_handle = AsValue(handle);
  return true;
}

bool LocalFileWriter::Write(const char* data, size_t size, std::string* why) {
  return WriteAll(AsHandle(m_handle), data, size, why);
}

KernelCopy LocalFileWriter::CopyFrom(InFile&, size_t, size_t*, std::string*) { return KernelCopy::kUnsupported; }

bool LocalFileWriter::Close(std::string* why) {
  const HANDLE handle = AsHandle(m_handle);
  m_handle = -1;
  if (!CloseHandle(handle)) {
    *why = Reason("cannot close");
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// FolderLock

FolderLock::~FolderLock() {
  Release();
  if (m_handle != -1) CloseHandle(AsHandle(m_handle));
}

bool FolderLock::Open(const Dir& dir, const std::filesystem::path& name, bool writable, bool* missing,
                      std::string* why) {
  *missing = false;
  m_writable = writable;
  const HANDLE handle =
      OpenAsItself(dir.Path() / name, writable ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
                   FILE_SHARE_READ | FILE_SHARE_WRITE, writable ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  if (handle == INVALID_HANDLE_VALUE) {
    *missing = IsMissing(GetLastError());
    *why = Reason("cannot open");
    return false;
  }
  const EntryKind kind = KindOfHandle(handle);
  if (kind != EntryKind::File) {
    CloseHandle(handle);
    *why = KindReason(kind);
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
  uint64_t value = 0;
  Peek(&value);
  return value;
}

bool FolderLock::Peek(uint64_t* generation) {
  char text[kGenerationSize + 1] = {};
  OVERLAPPED at = {};
  DWORD got = 0;
  // A lock file no writer has raised yet is empty: a read at its end fails
  // with ERROR_HANDLE_EOF, and reads generation 0.
  const bool read =
      ReadFile(AsHandle(m_handle), text, kGenerationSize, &got, &at) != FALSE || GetLastError() == ERROR_HANDLE_EOF;
  if (!read) got = 0;
  uint64_t value = 0;
  for (DWORD i = 0; i < got && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + uint64_t(text[i] - '0');
  *generation = value;
  return read && (got == 0 || got == kGenerationSize);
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

bool FileClaim::Take(const Dir& dir, const std::filesystem::path& name) {
  Drop();
  // Others may still read and remove the file; the lock only marks it as ours.
  const HANDLE handle = OpenAsItself(dir.Path() / name, GENERIC_READ, kShareAll);
  if (handle == INVALID_HANDLE_VALUE) return false;
  if (KindOfHandle(handle) != EntryKind::File || !LockFar(handle, LOCKFILE_FAIL_IMMEDIATELY)) {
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

bool RemoveIfUnclaimed(const Dir& dir, const std::filesystem::path& name) {
  // A writer shares its file with no one, so opening it fails.
  const HANDLE handle = OpenAsItself(dir.Path() / name, GENERIC_READ | DELETE, kShareAll);
  if (handle == INVALID_HANDLE_VALUE) return false;
  bool removed = false;
  if (KindOfHandle(handle) == EntryKind::File && LockFar(handle, LOCKFILE_FAIL_IMMEDIATELY | LOCKFILE_EXCLUSIVE_LOCK)) {
    UnlockFar(handle);
    removed = RemoveThrough(handle);
  }
  CloseHandle(handle);
  return removed;
}

// ---------------------------------------------------------------------------
// FolderHold: a handle on the folder that shares no right to remove it.

bool FolderHold::Make(const Dir& parent, const std::filesystem::path& name) {
  Drop();
  const std::filesystem::path path = parent.Path() / name;
  if (!CreateDirectoryW(path.c_str(), nullptr)) return false;
  // A sweep that opened it first is removing it.
  const HANDLE handle = OpenAsItself(path, kHoldAccess, FILE_SHARE_READ | FILE_SHARE_WRITE);
  if (handle == INVALID_HANDLE_VALUE) return false;
  m_handle = AsValue(handle);
  return true;
}

bool FolderHold::MoveTo(const Dir& parent, const std::filesystem::path& from, const std::filesystem::path& to,
                        std::string* why) {
  // The hold keeps the folder from being renamed, this process's rename too.
  Drop();
  if (!MoveFileExW((parent.Path() / from).c_str(), (parent.Path() / to).c_str(), 0)) {
    *why = Reason("cannot rename");
    return false;
  }
  return true;
}

void FolderHold::Drop() {
  if (m_handle == -1) return;
  CloseHandle(AsHandle(m_handle));
  m_handle = -1;
}

namespace {

// Everything in the folder at path: a link (a reparse point) is removed
// itself, never followed.
void EmptyFolder(const std::filesystem::path& path) {
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW((path / L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  std::vector<std::pair<std::wstring, DWORD>> names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.emplace_back(name, found.dwFileAttributes);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  for (const auto& [name, attributes] : names) {
    const std::filesystem::path inner = path / name;
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
      SetFileAttributesW(inner.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
    }
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (folder && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) EmptyFolder(inner);
    if (folder) {
      RemoveDirectoryW(inner.c_str());
    } else {
      DeleteFileW(inner.c_str());
    }
  }
}

bool RemoveTreeOf(const Dir& parent, const std::filesystem::path& name, bool unlessHeld) {
  const std::filesystem::path path = parent.Path() / name;
  // The right to remove it, which a holder shares with no one. Given back
  // before the folder is listed: a listing shares no such right either.
  const HANDLE handle = OpenAsItself(path, DELETE | FILE_READ_ATTRIBUTES, kShareAll);
  if (handle == INVALID_HANDLE_VALUE) {
    if (unlessHeld) return false;
  } else {
    const EntryKind kind = KindOfHandle(handle);
    CloseHandle(handle);
    if (kind != EntryKind::Folder) return false;
  }
  EmptyFolder(path);
  return RemoveDirectoryW(path.c_str()) != 0;
}

}  // namespace

bool RemoveTreeIfUnheld(const Dir& parent, const std::filesystem::path& name) {
  return RemoveTreeOf(parent, name, true);
}

bool RemoveTree(const Dir& parent, const std::filesystem::path& name) { return RemoveTreeOf(parent, name, false); }

// ---------------------------------------------------------------------------
// FileBytes

void FileBytesRelease::operator()(char* bytes) const { delete[] bytes; }

FileBytes AllocateFileBytes(size_t size) {
  return FileBytes(new char[size == 0 ? 1 : size], FileBytesRelease{size, false});
}

}  // namespace vc
