// Apartments, the class-object table and in-process activation.
//
// Apartments are counted per thread; the multi-threaded one is shared by all
// threads that joined it, so a thread that never called CoInitializeEx may
// still use COM while any thread of the process is in it. Class objects
// registered by an apartment are revoked when that apartment ends.
//
// Server libraries are loaded once and stay loaded: objects they handed out
// may outlive every apartment, and unloading them then would leave their
// code pointers dangling.
#include <robcom/activation.h>
#include <robcom/registry.h>
#include <robcom/system.h>

#include <dlfcn.h>

#include <atomic>
#include <iterator>
#include <list>
#include <map>
#include <mutex>
#include <new>
#include <string>

#include "immortal.h"
#include "utf.h"

namespace {

// --- Apartments ----------------------------------------------------------

enum class Model { None, Single, Multi };

struct ThreadApartment {
  Model model = Model::None;
  ULONG count = 0;
};

thread_local ThreadApartment t_apartment;
// Threads currently in the multi-threaded apartment.
std::atomic<ULONG> g_multiThreaded{0};

bool CanCallCom() { return t_apartment.count > 0 || g_multiThreaded.load() > 0; }

// The apartment a registration belongs to: a thread of its own, or the shared one (0).
DWORD CurrentApartmentKey() { return t_apartment.model == Model::Single ? GetCurrentThreadId() : 0; }

// --- Class objects registered in the process -----------------------------

struct Registration {
  DWORD cookie;
  CLSID clsid;
  IUnknown* object;
  DWORD context;
  DWORD flags;
  DWORD apartment;
  bool handedOut;
};

std::mutex& TableLock() {
  static std::mutex lock;
  return lock;
}
// A list, so that revoking moves entries out without allocating.
using Registrations = std::list<Registration>;
Registrations& Table() {
  static robcom::Immortal<Registrations> table;
  return table.Get();
}
DWORD g_nextCookie = 0;

// The object registered for clsid in one of the contexts, with a reference
// for the caller, or null.
IUnknown* FindRegistered(REFCLSID clsid, DWORD context) {
  std::lock_guard<std::mutex> hold(TableLock());
  for (Registration& r : Table()) {
    if (!IsEqualCLSID(r.clsid, clsid) || (r.context & context) == 0) continue;
    // A single-use class object serves one activation only.
    if ((r.flags & (REGCLS_MULTIPLEUSE | REGCLS_MULTI_SEPARATE)) == 0 && r.handedOut) continue;
    r.handedOut = true;
    r.object->AddRef();
    return r.object;
  }
  return nullptr;
}

// Takes the registrations of one apartment out of the table, under the
// table's lock; the caller releases them after it, since a release may call
// back into COM.
Registrations TakeApartmentLocked(DWORD apartment) {
  Registrations taken;
  auto& table = Table();
  for (auto it = table.begin(); it != table.end();) {
    const auto next = std::next(it);
    if (it->apartment == apartment) taken.splice(taken.end(), table, it);
    it = next;
  }
  return taken;
}

void ReleaseAll(const Registrations& revoked) {
  for (const Registration& r : revoked) r.object->Release();
}

// --- Server libraries ----------------------------------------------------

// Recursive: loading a library runs its constructors, which may activate classes of their own.
std::recursive_mutex& LibraryLock() {
  static std::recursive_mutex lock;
  return lock;
}
std::map<std::string, LPFNGETCLASSOBJECT>& Libraries() {
  static robcom::Immortal<std::map<std::string, LPFNGETCLASSOBJECT>> libraries;
  return libraries.Get();
}

// The InprocServer32 path of a class, or an empty string. An expandable
// string is taken as it is: the layer expands no variables.
std::u16string InprocServerPath(REFCLSID clsid) {
  OLECHAR text[40];
  if (StringFromGUID2(clsid, text, 40) == 0) return std::u16string();
  const std::u16string keyName = std::u16string(u"CLSID\\") + text + u"\\InprocServer32";
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, keyName.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
    return std::u16string();
  }
  std::u16string path;
  DWORD type = REG_NONE;
  DWORD size = 0;
  if (RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ)) {
    path.resize(size / sizeof(OLECHAR) + 1);
    size = static_cast<DWORD>(path.size() * sizeof(OLECHAR));
    if (RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(&path[0]), &size) == ERROR_SUCCESS) {
      path.resize(size / sizeof(OLECHAR));
    } else {
      path.clear();
    }
  }
  RegCloseKey(key);
  // The stored text may carry its terminator, or several.
  const std::size_t end = path.find(u'\0');
  if (end != std::u16string::npos) path.resize(end);
  return path;
}

// The entry point of a server library, loading it on first use.
HRESULT ServerEntry(const std::string& path, LPFNGETCLASSOBJECT& entry) {
  std::lock_guard<std::recursive_mutex> hold(LibraryLock());
  auto& libraries = Libraries();
  const auto found = libraries.find(path);
  if (found != libraries.end()) {
    entry = found->second;
    return S_OK;
  }
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return CO_E_DLLNOTFOUND;
  void* symbol = dlsym(handle, "DllGetClassObject");
  if (symbol == nullptr) {
    dlclose(handle);
    return CO_E_ERRORINDLL;
  }
  entry = reinterpret_cast<LPFNGETCLASSOBJECT>(symbol);
  libraries.emplace(path, entry);
  return S_OK;
}

HRESULT GetFromServerLibrary(REFCLSID clsid, REFIID riid, LPVOID* ppv) {
  const std::u16string path = InprocServerPath(clsid);
  if (path.empty()) return REGDB_E_CLASSNOTREG;
  LPFNGETCLASSOBJECT entry = nullptr;
  const HRESULT hr = ServerEntry(robcom::Utf16ToUtf8(path), entry);
  if (FAILED(hr)) return hr;
  return entry(clsid, riid, ppv);
}

}  // namespace

HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit) {
  if (pvReserved != nullptr) return E_INVALIDARG;
  const Model model = (dwCoInit & COINIT_APARTMENTTHREADED) != 0 ? Model::Single : Model::Multi;
  ThreadApartment& apartment = t_apartment;
  if (apartment.count > 0) {
    if (apartment.model != model) return RPC_E_CHANGED_MODE;
    ++apartment.count;
    return S_FALSE;
  }
  apartment.model = model;
  apartment.count = 1;
  if (model == Model::Multi) {
    // Under the table's lock, so that joining cannot overlap the end of the shared apartment.
    std::lock_guard<std::mutex> hold(TableLock());
    g_multiThreaded.fetch_add(1);
  }
  return S_OK;
}

HRESULT CoInitialize(LPVOID pvReserved) { return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize() {
  ThreadApartment& apartment = t_apartment;
  if (apartment.count == 0) return;
  if (--apartment.count > 0) return;
  const Model model = apartment.model;
  apartment.model = Model::None;
  Registrations revoked;
  {
    std::lock_guard<std::mutex> hold(TableLock());
    if (model == Model::Single) {
      revoked = TakeApartmentLocked(GetCurrentThreadId());
    } else if (g_multiThreaded.fetch_sub(1) == 1) {
      revoked = TakeApartmentLocked(0);  // the last thread left the shared apartment
    }
  }
  ReleaseAll(revoked);
}

HRESULT CoRegisterClassObject(REFCLSID rclsid, LPUNKNOWN pUnk, DWORD dwClsContext, DWORD flags, LPDWORD lpdwRegister) {
  if (pUnk == nullptr || lpdwRegister == nullptr) return E_INVALIDARG;
  *lpdwRegister = 0;
  // A class object for other processes that any number may use serves this one too.
  if ((flags & REGCLS_MULTIPLEUSE) != 0 && (dwClsContext & CLSCTX_LOCAL_SERVER) != 0) {
    dwClsContext |= CLSCTX_INPROC_SERVER;
  }
  // Checked under the lock: the shared apartment cannot end in between.
  std::lock_guard<std::mutex> hold(TableLock());
  if (!CanCallCom()) return CO_E_NOTINITIALIZED;
  // Cookie 0 is never handed out, so that a zero cookie always means "not registered".
  if (++g_nextCookie == 0) ++g_nextCookie;
  try {
    Table().push_back(Registration{g_nextCookie, rclsid, pUnk, dwClsContext, flags, CurrentApartmentKey(), false});
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  pUnk->AddRef();
  *lpdwRegister = g_nextCookie;
  return S_OK;
}

HRESULT CoRevokeClassObject(DWORD dwRegister) {
  Registrations revoked;
  {
    std::lock_guard<std::mutex> hold(TableLock());
    if (!CanCallCom()) return CO_E_NOTINITIALIZED;
    auto& table = Table();
    for (auto it = table.begin(); it != table.end(); ++it) {
      if (it->cookie == dwRegister) {
        revoked.splice(revoked.end(), table, it);
        break;
      }
    }
  }
  // What the reference runtime answers for a cookie it does not know.
  if (revoked.empty()) return E_INVALIDARG;
  ReleaseAll(revoked);
  return S_OK;
}

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, COSERVERINFO* pServerInfo, REFIID riid, LPVOID* ppv) {
  (void)pServerInfo;
  if (ppv == nullptr) return E_INVALIDARG;
  *ppv = nullptr;
  if (!CanCallCom()) return CO_E_NOTINITIALIZED;
  if (IUnknown* registered = FindRegistered(rclsid, dwClsContext)) {
    const HRESULT hr = registered->QueryInterface(riid, ppv);
    registered->Release();
    return hr;
  }
  if ((dwClsContext & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)) == 0) return REGDB_E_CLASSNOTREG;
  HRESULT hr;
  try {
    hr = GetFromServerLibrary(rclsid, riid, ppv);
  } catch (const std::bad_alloc&) {
    hr = E_OUTOFMEMORY;
  }
  if (FAILED(hr)) *ppv = nullptr;
  return hr;
}

HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory, reinterpret_cast<LPVOID*>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(pUnkOuter, riid, ppv);
  factory->Release();
  if (FAILED(hr)) *ppv = nullptr;
  return hr;
}
