/*
 * Implements Windows process, module, environment and last-error calls on Linux, over the dynamic
 * loader, /proc and the C library. Environment reads go through Variable and then CopyOutUtf8,
 * which writes straight into the caller's buffer, while module paths and SetEnvironmentVariableW
 * go through strings and turn std::bad_alloc into a last error. That error is kept per thread and
 * is to be read right after a failing call; GetModuleFileNameW also resets it on success.
 */
#include <robcom/hresult.h>
#include <robcom/system.h>

#include <dlfcn.h>
#include <limits.h>
#include <sys/auxv.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "utf.h"

namespace {

thread_local DWORD t_lastError = ERROR_SUCCESS;

std::string ExecutablePath() {
  std::string path(PATH_MAX, '\0');
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", &path[0], path.size());
    if (n < 0) return std::string();
    // readlink adds no terminator and cuts a long target without an error, so a result that fills
    // the buffer may be incomplete. Only a shorter one is taken; otherwise the buffer doubles and
    // the link is read again.
    if (static_cast<std::size_t>(n) < path.size()) {
      path.resize(static_cast<std::size_t>(n));
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// Whether a module base is the program's own: the loader names the program
// as it was started (perhaps relatively), so its path comes from /proc.
bool IsProgram(const void* base) {
  Dl_info program;
  // AT_PHDR gives the address of the program's own headers in memory, so dladdr on it finds the
  // executable's base without relying on a name.
  const void* header = reinterpret_cast<const void*>(getauxval(AT_PHDR));
  return header != nullptr && dladdr(header, &program) != 0 && program.dli_fbase == base;
}

// The value of a variable as the C library keeps it (UTF-8), or null when it
// is not set. Names of ordinary length need no allocation; *outOfMemory
// tells when a longer one could not be converted.
const char* Variable(LPCWSTR name, bool* outOfMemory) {
  *outOfMemory = false;
  if (name == nullptr) return nullptr;
  const std::size_t length = robcom::TerminatedLength(name);
  std::size_t needed = 0;
  robcom::EncodeUtf8(name, length, [&needed](char) { ++needed; });
  char small[256];
  // Strictly less, to leave room for the terminator: a name of 255 bytes stays on the stack, one
  // of 256 goes through a string.
  if (needed < sizeof small) {
    std::size_t at = 0;
    robcom::EncodeUtf8(name, length, [&](char c) { small[at++] = c; });
    small[at] = 0;
    return std::getenv(small);
  }
  try {
    return std::getenv(robcom::Utf16ToUtf8(name, length).c_str());
  } catch (const std::bad_alloc&) {
    *outOfMemory = true;
    return nullptr;
  }
}

// Copies UTF-8 text (and a '/' after it when asked and missing) into a
// caller's buffer with the size rules of GetEnvironmentVariableW, converting
// in place.
DWORD CopyOutUtf8(const char* text, bool endWithSlash, LPWSTR buffer, DWORD size) {
  const std::size_t bytes = std::strlen(text);
  const bool addSlash = endWithSlash && (bytes == 0 || text[bytes - 1] != '/');
  std::size_t needed = addSlash ? 1 : 0;
  robcom::DecodeUtf8(text, bytes, [&needed](char16_t) { ++needed; });
  // Nothing is written when the text does not fit. For "/var/tmp" with a slash to add, needed is
  // 9: size 10 stores it and returns 9, size 9 returns 10.
  if (buffer == nullptr || size < needed + 1) return static_cast<DWORD>(needed + 1);
  std::size_t at = 0;
  robcom::DecodeUtf8(text, bytes, [&](char16_t c) { buffer[at++] = c; });
  if (addSlash) buffer[at++] = u'/';
  buffer[at] = 0;
  return static_cast<DWORD>(at);
}

DWORD OutOfMemory() {
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return 0;
}

}  // namespace

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD dwErrCode) { t_lastError = dwErrCode; }

BOOL GetModuleHandleExW(DWORD dwFlags, LPCWSTR lpModuleName, HMODULE* phModule) {
  if (phModule == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *phModule = nullptr;
  if ((dwFlags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) == 0) {
    // By name: only the executable itself (a null name) is known.
    if (lpModuleName != nullptr) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return FALSE;
    }
    // The handle stays null, which GetModuleFileNameW takes to mean the executable.
    return TRUE;
  }
  Dl_info info;
  // With the flag set, lpModuleName is an address inside a module, not text. The module's load
  // base becomes its handle, which GetModuleFileNameW can hand back to dladdr.
  if (dladdr(reinterpret_cast<const void*>(lpModuleName), &info) == 0 || info.dli_fbase == nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  *phModule = static_cast<HMODULE>(info.dli_fbase);
  return TRUE;
}

DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) try {
  std::string path;
  if (hModule == nullptr) {
    path = ExecutablePath();
  } else {
    Dl_info info;
    if (dladdr(hModule, &info) == 0 || info.dli_fname == nullptr) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return 0;
    }
    path = info.dli_fname[0] == '\0' || IsProgram(info.dli_fbase) ? ExecutablePath() : std::string(info.dli_fname);
  }
  if (path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  const std::u16string wide = robcom::Utf8ToUtf16(path);
  if (lpFilename == nullptr || nSize == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // The terminator needs a place too. An 8-unit path with nSize 5 falls through: 4 units and a
  // terminator are stored and 5 is returned.
  if (wide.size() < nSize) {
    wide.copy(lpFilename, wide.size());
    lpFilename[wide.size()] = 0;
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(wide.size());
  }
  wide.copy(lpFilename, nSize - 1);
  lpFilename[nSize - 1] = 0;
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return nSize;
} catch (const std::bad_alloc&) {
  return OutOfMemory();
}

BOOL DisableThreadLibraryCalls(HMODULE) { return TRUE; }

DWORD GetCurrentThreadId() { return static_cast<DWORD>(syscall(SYS_gettid)); }
DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

void Sleep(DWORD dwMilliseconds) {
  timespec left{static_cast<time_t>(dwMilliseconds / 1000), static_cast<long>(dwMilliseconds % 1000) * 1000000L};
  // When a signal interrupts it, nanosleep stores the unslept time in left, so the loop goes on
  // with the rest instead of starting over.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

DWORD GetEnvironmentVariableW(LPCWSTR lpName, LPWSTR lpBuffer, DWORD nSize) {
  bool outOfMemory = false;
  const char* value = Variable(lpName, &outOfMemory);
  if (outOfMemory) return OutOfMemory();
  if (value == nullptr) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  return CopyOutUtf8(value, false, lpBuffer, nSize);
}

BOOL SetEnvironmentVariableW(LPCWSTR lpName, LPCWSTR lpValue) try {
  if (lpName == nullptr || lpName[0] == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string name = robcom::Utf16ToUtf8(lpName);
  // A null value removes the variable; an empty one keeps it set, with no text.
  const int rc =
      lpValue == nullptr ? unsetenv(name.c_str()) : setenv(name.c_str(), robcom::Utf16ToUtf8(lpValue).c_str(), 1);
  if (rc != 0) {
    SetLastError(errno == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
} catch (const std::bad_alloc&) {
  OutOfMemory();
  return FALSE;
}

DWORD GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer) {
  // The first variable that is set and not empty wins. outOfMemory can be ignored: these names fit
  // Variable's stack buffer, so no allocation happens.
  for (const char16_t* name : {u"TMP", u"TEMP", u"TMPDIR"}) {
    bool outOfMemory = false;
    const char* value = Variable(name, &outOfMemory);
    if (value != nullptr && value[0] != 0) return CopyOutUtf8(value, true, lpBuffer, nBufferLength);
  }
  return CopyOutUtf8("/tmp/", false, lpBuffer, nBufferLength);
}
