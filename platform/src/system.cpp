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
#include <string>

#include "utf.h"

namespace {

thread_local DWORD t_lastError = ERROR_SUCCESS;

std::string ExecutablePath() {
  std::string path(PATH_MAX, '\0');
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", &path[0], path.size());
    if (n < 0) return std::string();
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
  const void* header = reinterpret_cast<const void*>(getauxval(AT_PHDR));
  return header != nullptr && dladdr(header, &program) != 0 && program.dli_fbase == base;
}

// The UTF-8 value of a variable, or false when it is not set.
bool Environment(LPCWSTR name, std::string& value) {
  if (name == nullptr) return false;
  const char* v = std::getenv(robcom::Utf16ToUtf8(name).c_str());
  if (v == nullptr) return false;
  value = v;
  return true;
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
    return TRUE;
  }
  Dl_info info;
  if (dladdr(reinterpret_cast<const void*>(lpModuleName), &info) == 0 || info.dli_fbase == nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  *phModule = static_cast<HMODULE>(info.dli_fbase);
  return TRUE;
}

DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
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
}

BOOL DisableThreadLibraryCalls(HMODULE) { return TRUE; }

DWORD GetCurrentThreadId() { return static_cast<DWORD>(syscall(SYS_gettid)); }
DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

void Sleep(DWORD dwMilliseconds) {
  timespec left{static_cast<time_t>(dwMilliseconds / 1000), static_cast<long>(dwMilliseconds % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

DWORD GetEnvironmentVariableW(LPCWSTR lpName, LPWSTR lpBuffer, DWORD nSize) {
  std::string value;
  if (!Environment(lpName, value)) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  return robcom::CopyOut(robcom::Utf8ToUtf16(value), lpBuffer, nSize);
}

BOOL SetEnvironmentVariableW(LPCWSTR lpName, LPCWSTR lpValue) {
  if (lpName == nullptr || lpName[0] == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string name = robcom::Utf16ToUtf8(lpName);
  const int rc = lpValue == nullptr ? unsetenv(name.c_str()) : setenv(name.c_str(), robcom::Utf16ToUtf8(lpValue).c_str(), 1);
  if (rc != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

DWORD GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer) {
  std::string path;
  for (const char16_t* name : {u"TMP", u"TEMP", u"TMPDIR"}) {
    if (Environment(name, path) && !path.empty()) break;
    path.clear();
  }
  if (path.empty()) path = "/tmp";
  if (path.back() != '/') path.push_back('/');
  return robcom::CopyOut(robcom::Utf8ToUtf16(path), lpBuffer, nBufferLength);
}
