/*
 * Finds the component's library, loads it and creates objects from it. Load must succeed first and
 * settles the route: the COM registration, or a library file opened directly, whose
 * DllGetClassObject is kept. CreateInstance then follows that route. When Load returns false,
 * m_error holds a message for the user.
 */
#include "tools/client/ComponentLibrary.h"
#include "tools/client/ErrorText.h"

#include <cstdio>

#include <winreg.h>

#include "RobKorvoModule.h"
#include "base/com/ComPtr.h"
#include "connection/common/Utf8.h"

#ifndef _WIN32
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
constexpr const char* kLibraryName = "RobKorvoModule.dll";
#else
constexpr const char* kLibraryName = "libRobKorvoModule.so";
#endif

// Keeps the trailing separator so that a file name can be appended: "/opt/demo/bin/tool" gives
// "/opt/demo/bin/". A return of 4096 means the path was cut off, and counts as failure like 0.
std::string ProgramFolder() {
  OLECHAR buffer[4096];
  const DWORD n = GetModuleFileNameW(nullptr, buffer, 4096);
  if (n == 0 || n >= 4096) return std::string();
  std::string path = ToUtf8(buffer, n);
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The library beside the program, as in the build tree; where an installed
// program's folder lacks it, the installed library folder.
std::string BesideProgram() {
  const std::string beside = ProgramFolder() + kLibraryName;
#ifdef ROB_LIBRARY_FROM_BIN
  const std::string installed = ProgramFolder() + ROB_LIBRARY_FROM_BIN + kLibraryName;
  // The installed path is chosen only if it exists and the one beside the program does not. With
  // neither present the path beside the program is returned, and the load error then names it.
  if (access(beside.c_str(), F_OK) != 0 && access(installed.c_str(), F_OK) == 0) return installed;
#endif
  return beside;
}

// The library the registry names for the class, empty when it names none.
std::string RegisteredLibrary(REFCLSID clsid) {
  // A GUID in braces takes 38 characters and a terminator, so 40 is enough.
  OLECHAR guid[40];
  if (StringFromGUID2(clsid, guid, 40) <= 0) return std::string();
  const Utf16String key = Utf16String(OLESTR("CLSID\\")) + guid + OLESTR("\\InprocServer32");
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return std::string();
  OLECHAR path[4096];
  DWORD type = 0, size = sizeof path - sizeof(OLECHAR);
  const LSTATUS status = RegQueryValueExW(opened, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(path), &size);
  RegCloseKey(opened);
  if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::string();
  // The size comes back in bytes and may or may not include a terminator, so trailing nulls are
  // trimmed: 20 bytes are 10 characters, or 9 when the last is null.
  size_t length = size / sizeof(OLECHAR);
  while (length > 0 && path[length - 1] == 0) --length;
  return ToUtf8(path, length);
}

}  // namespace

CComponentLibrary::~CComponentLibrary() {
  // The library stays loaded: objects it made may still be released by
  // static destructors, and the process ends soon after anyway.
}

// A given path goes straight to LoadFile. An empty one tries the registration first, by asking for
// a class factory that is released again on return, and falls back to the library beside the
// program only when the class is not registered.
bool CComponentLibrary::Load(const std::string& path) {
  if (path.empty()) {
    ComPtr<IClassFactory> probe;
    const HRESULT hr =
        CoGetClassObject(CLSID_RobKorvoModule8, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, probe.OutVoid());
    if (SUCCEEDED(hr)) {
      m_registered = true;
      m_path = "registered";
      return true;
    }
    // A trial run needs no registration: the library beside the program.
    if (hr != REGDB_E_CLASSNOTREG) {
      // A registration that exists but fails is reported rather than passed over, since loading
      // another copy would hide it. The registered path, where readable, goes into the message.
      m_failure = hr;
      const std::string registered = RegisteredLibrary(CLSID_RobKorvoModule8);
      m_error = "the registered component cannot be loaded (" + HexCode(hr) + ")" +
                (registered.empty() ? std::string() : " from " + registered) +
                ": its library was moved or deleted since it was registered. Register it again where it is now "
                "(regsvr32 on Windows, robcom-regsvr on Linux), unregister it to use the one beside robkorvo, or "
                "name a library with --component";
      return false;
    }
    return LoadFile(BesideProgram());
  }
  return LoadFile(path);
}

bool CComponentLibrary::LoadFile(const std::string& path) {
  m_path = path;
#ifdef _WIN32
  const Utf16String wide = FromUtf8(m_path);
  HMODULE module = LoadLibraryW(wide.c_str());
  if (module == nullptr) {
    m_error = "cannot load " + m_path + " (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  m_handle = module;
  m_getClassObject = reinterpret_cast<decltype(m_getClassObject)>(
      reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
#else
  // RTLD_NOW makes unresolved symbols fail here instead of at a later call; RTLD_LOCAL keeps the
  // library's symbols from resolving those of libraries loaded afterwards.
  m_handle = dlopen(m_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (m_handle == nullptr) {
    // dlerror clears the error as it returns it, so it is called once and the pointer kept.
    const char* why = dlerror();
    m_error = "cannot load " + m_path + ": " + (why != nullptr ? why : "unknown error");
    return false;
  }
  m_getClassObject = reinterpret_cast<decltype(m_getClassObject)>(dlsym(m_handle, "DllGetClassObject"));
#endif
  if (m_getClassObject == nullptr) {
    m_error = m_path + " exports no DllGetClassObject";
    return false;
  }
  return true;
}

// *ppv is cleared first, so the early returns leave null. Without a successful Load the result is
// E_UNEXPECTED.
HRESULT CComponentLibrary::CreateInstance(REFCLSID clsid, REFIID iid, void** ppv) const {
  *ppv = nullptr;
  if (m_registered) return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, ppv);
  if (m_getClassObject == nullptr) return E_UNEXPECTED;
  // The factory is needed just for this call; ComPtr releases it on return, while the created
  // object keeps its own reference.
  ComPtr<IClassFactory> factory;
  const HRESULT hr = m_getClassObject(clsid, IID_IClassFactory, factory.OutVoid());
  if (FAILED(hr)) return hr;
  if (!factory) return E_UNEXPECTED;  // a library that claims a factory it did not give
  return factory->CreateInstance(nullptr, iid, ppv);
}
