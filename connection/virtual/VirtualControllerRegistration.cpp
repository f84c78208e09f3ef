#include "connection/virtual/VirtualControllerRegistration.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <new>
#include <system_error>

#include "RobConnection.h"
#include "connection/common/ClassRegistration.h"
#include "connection/virtual/VirtualObjects.h"
#include "connection/virtual/core/ControllerFolder.h"
#include "connection/virtual/core/VirtualController.h"

namespace fs = std::filesystem;

// runtime stays null until the controller is open, so its users test it first. registration is
// declared last and is therefore destroyed before the runtime.
struct VirtualControllerRegistration::Impl {
  HRESULT result = E_FAIL;
  std::string error;
  fs::path folder;
  std::shared_ptr<vc_com::Runtime> runtime;
  rob_connection::ClassRegistration registration;
};

namespace {

// An unset variable and one set to nothing both give an empty path, which Setup treats as not
// given.
fs::path FromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? fs::path(value) : fs::path();
}

void Setup(VirtualControllerRegistration::Impl& impl, fs::path folder, fs::path seed) {
  if (folder.empty()) folder = FromEnvironment("ROB_VIRTUAL_CONTROLLER");
  if (seed.empty()) seed = FromEnvironment("ROB_VIRTUAL_CONTROLLER_SEED");
  impl.folder = folder;
  if (folder.empty()) {
    impl.result = E_INVALIDARG;
    impl.error = "no controller folder: give one or set ROB_VIRTUAL_CONTROLLER";
    return;
  }
  if (!seed.empty() && !vc::PrepareWorkingFolder(seed, folder, &impl.error)) {
    impl.result = E_FAIL;
    return;
  }
  std::shared_ptr<vc::VirtualController> controller =
      vc::VirtualController::Open(folder, vc::OpenOptions(), &impl.error);
  if (controller == nullptr) {
    impl.result = E_FAIL;
    return;
  }
  impl.runtime = std::make_shared<vc_com::Runtime>(std::move(controller));
  try {
    impl.runtime->worker.Start();
  } catch (const std::system_error&) {
    impl.result = E_FAIL;
    impl.error = "cannot start the thread that answers asynchronous requests";
    return;
  }
  impl.result = impl.registration.Register(CLSID_RobConnectionManager, new vc_com::ClassFactory(impl.runtime));
  if (FAILED(impl.result)) impl.error = "CoRegisterClassObject failed (is COM initialised on this thread?)";
}

}  // namespace

VirtualControllerRegistration::VirtualControllerRegistration(const fs::path& folder, const fs::path& seed)
    : m_impl(std::make_unique<Impl>()) {
  try {
    // Impl itself is allocated outside this try, so running out of memory there throws from the
    // constructor; RobVirtualControllerRegister catches that.
    Setup(*m_impl, folder, seed);
  } catch (const std::bad_alloc&) {
    m_impl->result = E_OUTOFMEMORY;
    m_impl->error = "out of memory";
  }
}

VirtualControllerRegistration::~VirtualControllerRegistration() {
  // Revoking first stops new managers from being created while the queue empties. Connections
  // still held by clients keep the Runtime alive, and their later asynchronous jobs run on the
  // calling thread.
  m_impl->registration.Revoke();
  if (m_impl->runtime != nullptr) m_impl->runtime->worker.Stop();
}  // the class object goes with the registration

HRESULT VirtualControllerRegistration::Result() const { return m_impl->result; }
const std::string& VirtualControllerRegistration::ErrorText() const { return m_impl->error; }
const fs::path& VirtualControllerRegistration::Folder() const { return m_impl->folder; }
LONG VirtualControllerRegistration::LiveObjects() const {
  return m_impl->runtime != nullptr ? m_impl->runtime->liveObjects.load() : 0;
}

// ---------------------------------------------------------------------------
// Cookies

namespace {

// Guards the map and g_nextCookie.
std::mutex g_lock;
// Never destroyed: a registration still alive when the process exits ends
// with it. Ending it then would stop the worker thread and revoke the class
// object at a time when, in the controller's own library, the other threads
// are gone and COM must not be called, and the exit would hang.
std::map<DWORD, std::unique_ptr<VirtualControllerRegistration>>& Registrations() {
  static auto* registrations = new std::map<DWORD, std::unique_ptr<VirtualControllerRegistration>>();
  return *registrations;
}
// Starts at 1, because 0 is what a failed registration leaves in *pCookie.
DWORD g_nextCookie = 1;

// Copies unit by unit, so the same code serves platforms where OLECHAR is a different type from
// char16_t. Null gives the empty path, which sends Setup to the environment.
fs::path PathOf(const OLECHAR* text) {
  if (text == nullptr) return fs::path();
  std::u16string path;
  for (; *text != 0; ++text) path.push_back(static_cast<char16_t>(*text));
  return fs::path(path);
}

}  // namespace

HRESULT RobVirtualControllerRegister(const OLECHAR* folder, const OLECHAR* seed, DWORD* pCookie, BSTR* pErrorText) {
  if (pErrorText != nullptr) *pErrorText = nullptr;
  if (pCookie == nullptr) return E_POINTER;
  *pCookie = 0;
  try {
    // Built before g_lock is taken, since it may copy a whole folder.
    auto registration = std::make_unique<VirtualControllerRegistration>(PathOf(folder), PathOf(seed));
    const HRESULT result = registration->Result();
    if (FAILED(result)) {
      if (pErrorText != nullptr) {
        const vc::Text why = vc::FromUtf8(registration->ErrorText());
        *pErrorText = SysAllocStringLen(nullptr, static_cast<UINT>(why.size()));
        // If the string cannot be allocated, the caller still gets the registration's own failure
        // code, with a null text.
        if (*pErrorText != nullptr) {
          for (size_t i = 0; i < why.size(); ++i) (*pErrorText)[i] = static_cast<OLECHAR>(why[i]);
        }
      }
      return result;
    }
    std::lock_guard<std::mutex> hold(g_lock);
    const DWORD cookie = g_nextCookie++;
    Registrations()[cookie] = std::move(registration);
    *pCookie = cookie;
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT RobVirtualControllerRevoke(DWORD cookie) {
  // Declared before the lock, so it is destroyed after the lock is released. Its destructor waits
  // for queued jobs, and a client callback in one of them may itself need g_lock. A second revoke
  // of the same cookie finds no entry.
  std::unique_ptr<VirtualControllerRegistration> registration;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    const auto found = Registrations().find(cookie);
    if (found == Registrations().end()) return E_INVALIDARG;
    registration = std::move(found->second);
    Registrations().erase(found);
  }
  return S_OK;  // the registration ends here, outside the lock
}
