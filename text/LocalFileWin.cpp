// The Windows side of the module text files.
#include "text/LocalFile.h"

namespace local_file {

namespace {

constexpr DWORD kChunk = DWORD(1) << 30;

HANDLE AsHandle(Handle handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

// TEMP as the process sees it now (a change made with SetEnvironmentVariable
// included), so the wide form: an 8-bit copy could not name every folder.
bool TempDirectory(Path* dir) {
  const DWORD needed = GetEnvironmentVariableW(L"TEMP", nullptr, 0);
  if (needed <= 1) return false;
  dir->assign(needed, L'\0');
  const DWORD got = GetEnvironmentVariableW(L"TEMP", &(*dir)[0], needed);
  if (got == 0 || got >= needed) return false;
  dir->resize(got);
  if (dir->back() != L'\\') dir->push_back(L'\\');
  return true;
}

Created CreateExclusive(const Path& path, Handle* handle) noexcept {
  *handle = kNoHandle;
  if (path.empty()) return Created::Failed;
  const HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? Created::NameTaken : Created::Failed;
  }
  *handle = reinterpret_cast<Handle>(h);
  return Created::Ok;
}

bool OpenForReading(const Path& path, Handle* handle) noexcept {
  *handle = kNoHandle;
  if (path.empty()) return false;
  const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  *handle = reinterpret_cast<Handle>(h);
  return true;
}

void StartWriteback(Handle) noexcept {}

bool Write(Handle handle, const BYTE* data, ULONG size, ULONG* done) noexcept {
  *done = 0;
  while (*done < size) {
    const DWORD piece = size - *done < kChunk ? size - *done : kChunk;
    DWORD n = 0;
    const BOOL ok = WriteFile(AsHandle(handle), data + *done, piece, &n, nullptr);
    *done += n;
    if (!ok || n == 0) return false;
  }
  return true;
}

bool Read(Handle handle, BYTE* data, ULONG size, ULONG* done) noexcept {
  *done = 0;
  while (*done < size) {
    const DWORD piece = size - *done < kChunk ? size - *done : kChunk;
    DWORD n = 0;
    const BOOL ok = ReadFile(AsHandle(handle), data + *done, piece, &n, nullptr);
    *done += n;
    if (!ok) return false;
    if (n == 0) break;  // the end came early; the caller sees the count
  }
  return true;
}

bool Size(Handle handle, ULONGLONG* size) noexcept {
  LARGE_INTEGER value;
  if (!GetFileSizeEx(AsHandle(handle), &value) || value.QuadPart < 0) return false;
  *size = static_cast<ULONGLONG>(value.QuadPart);
  return true;
}

void Close(Handle handle) noexcept {
  if (handle != kNoHandle) CloseHandle(AsHandle(handle));
}

bool Remove(const Path& path) noexcept { return !path.empty() && DeleteFileW(path.c_str()) != FALSE; }

// The temporary folder is the user's own, so a new folder in it inherits an
// owner-only access list.
Created CreatePrivateFolder(const Path& path) noexcept {
  if (path.empty()) return Created::Failed;
  if (::CreateDirectoryW(path.c_str(), nullptr) != FALSE) return Created::Ok;
  return GetLastError() == ERROR_ALREADY_EXISTS ? Created::NameTaken : Created::Failed;
}

bool RemoveFolder(const Path& path) noexcept { return !path.empty() && ::RemoveDirectoryW(path.c_str()) != FALSE; }

}  // namespace local_file
