// The helper object's life and its binding to a module with Init.
#include "core/RobKorvoModuleImpl.h"

#include "base/com/Bstr.h"
#include "base/com/ComPtr.h"
#include "core/ModuleUrl.h"
#include "core/Report.h"
#include "base/com/Record.h"

namespace {

constexpr RobSource kReportSource = RobSource::KorvoModule;
// Stands in for either size limit when its query fails, whether by HRESULT or by a negative result
// in the out record.
constexpr ULONG kDefaultMessageSize = 2800;

// A BSTR read as the C string it carries: up to its first null character.
size_t TextLength(BSTR text) {
  // SysStringLen gives 0 for a null BSTR, so BindUrl refuses a null URL before it reads URL[0].
  const UINT length = SysStringLen(text);
  for (UINT i = 0; i < length; ++i) {
    if (text[i] == 0) return i;
  }
  return length;
}

bool StartsWith(const OLECHAR* text, size_t length, const OLECHAR* prefix) {
  size_t i = 0;
  for (; prefix[i] != 0; ++i) {
    // The length test comes first because length, not a null character, bounds the text: KORVO
    // with length 5 stops at i = 5, before text[5] is read.
    if (i >= length || text[i] != prefix[i]) return false;
  }
  return true;
}

// A failed copy counts as different, so BindUrl goes on to its re-bind steps instead of returning
// S_OK early.
bool SameText(BSTR stored, const Utf16String& text) {
  CBstr candidate;
  if (!candidate.Assign(text.data(), static_cast<UINT>(text.size()))) return false;
  return VarBstrCmp(stored, candidate.Get(), LOCALE_USER_DEFAULT, 0) == static_cast<HRESULT>(VARCMP_EQ);
}

}  // namespace

CRobKorvoModuleImpl::CRobKorvoModuleImpl(LONG version) : classVersion(version) {
  InitializeCriticalSection(&m_initLock);
}

CRobKorvoModuleImpl::~CRobKorvoModuleImpl() {
  // SysFreeString accepts null, so a helper that was never bound passes through here too. The
  // current URL is in moduleUrl and the replaced ones are in the list, so each string is freed
  // once.
  if (file != nullptr) file->Release();
  SysFreeString(controllerName);
  if (connection != nullptr) connection->Release();
  SysFreeString(moduleUrl);
  for (BSTR retired : m_retiredUrls) SysFreeString(retired);
  DeleteCriticalSection(&m_initLock);
}

ULONG CRobKorvoModuleImpl::ReleaseObject() {
  // The new count is kept in a local because m_refs no longer exists once delete has run.
  const LONG refs = InterlockedDecrement(&m_refs);
  if (refs == 0) delete this;
  return static_cast<ULONG>(refs);
}

HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::Init(BSTR URL) {
  EnterCriticalSection(&m_initLock);
  const HRESULT hr = BindUrl(URL);
  LeaveCriticalSection(&m_initLock);
  return hr;
}

// A relative URL borrows the name of the bound controller: with controllerName C1, KORVO/T1/M1
// becomes /C1/KORVO/T1/M1 before it is parsed.
HRESULT CRobKorvoModuleImpl::BindUrl(BSTR URL) {
  const size_t length = TextLength(URL);
  if (length == 0) return ROB_REPORT_ERROR(E_INVALIDARG, OLESTR("Init. Invalid URL"));

  Utf16String full;
  try {
    if (URL[0] == OLESTR('/')) {
      full.assign(URL, length);
    } else {
      if (!initialized) return ROB_REPORT_ERROR(E_INVALIDARG, OLESTR("Init. Relative URL only allowed at reinit"));
      if (!StartsWith(URL, length, OLESTR("KORVO/"))) {
        return ROB_REPORT_ERROR(E_INVALIDARG, OLESTR("Reinit. Bad relative URL %s"), URL);
      }
      full = OLESTR("/");
      full.append(controllerName, SysStringLen(controllerName));
      full += OLESTR('/');
      full.append(URL, length);
    }
  } catch (const std::bad_alloc&) {
    return ROB_REPORT_ERROR(E_OUTOFMEMORY, OLESTR(""));
  }

  CModuleUrl parsed;
  if (!ParseModuleUrl(full.data(), full.size(), parsed)) {
    return ROB_REPORT_ERROR(E_INVALIDARG, OLESTR("Init. Invalid URL: %s"), URL);
  }
  // Keeps only the part the parser consumed, so the comparison below and the stored URL use the
  // same form.
  full.resize(parsed.consumed);

  if (initialized) {
    // Leaving here keeps repeated Init calls with one URL from adding entries to m_retiredUrls.
    if (SameText(moduleUrl, full)) return S_OK;
    if (parsed.controller != Utf16String(controllerName, SysStringLen(controllerName))) {
      return ROB_REPORT_ERROR(E_INVALIDARG, OLESTR("Init. Can't reinit to different controller"));
    }
    CBstr newUrl;
    if (!newUrl.Assign(full.data(), static_cast<UINT>(full.size()))) return ROB_REPORT_ERROR(E_OUTOFMEMORY, OLESTR(""));
    try {
      // The old URL enters the list before the swap: if the list cannot grow, moduleUrl is
      // untouched and the helper stays bound as it was.
      m_retiredUrls.push_back(moduleUrl);
    } catch (const std::bad_alloc&) {
      return ROB_REPORT_ERROR(E_OUTOFMEMORY, OLESTR(""));
    }
    moduleUrl = newUrl.Detach();
    return S_OK;
  }
  return FirstInit(full, parsed.controller);
}

// Gathers the new binding in locals and moves it into the members at the end, so a failed return
// leaves initialized false and Init can be called again. Only the two message sizes are written
// earlier.
HRESULT CRobKorvoModuleImpl::FirstInit(const Utf16String& fullUrl, const Utf16String& controller) {
  CBstr url, controllerText;
  if (!url.Assign(fullUrl.data(), static_cast<UINT>(fullUrl.size())) ||
      !controllerText.Assign(controller.data(), static_cast<UINT>(controller.size()))) {
    return ROB_REPORT_ERROR(E_OUTOFMEMORY, OLESTR(""));
  }

  ComPtr<IRobConnection> newConnection;
  HRESULT outcome;
  {
    ComPtr<IRobConnectionManager> manager;
    outcome = CoCreateInstance(CLSID_RobConnectionManager, nullptr, CLSCTX_ALL, IID_IRobConnectionManager,
                               manager.OutVoid());
    if (SUCCEEDED(outcome)) {
      CRecord<RobOutParams> out;
      outcome = manager->GetConnection(nullptr, out.Get(), url.Get(), IID_IRobConnection, newConnection.OutVoid());
      // A successful HRESULT is not enough: the out record carries a result of its own, and both
      // have to pass.
      if (SUCCEEDED(outcome)) outcome = out->result;
      // A success without a connection is no connection.
      if (SUCCEEDED(outcome) && !newConnection) outcome = E_FAIL;
    }
  }
  if (FAILED(outcome)) return ROB_REPORT_ERROR(outcome, OLESTR("Init. Couldn't create controller connection!"));

  CRecord<RobOutParams> out;
  HRESULT hr = newConnection->GetMaxMessageSize(nullptr, out.Get(), &maxMessageSize);
  if (FAILED(hr) || out->result < 0) {
    ROB_DEBUG_TRACE(OLESTR("CRobKorvoModuleImpl::Init. Failed to get max message size"));
    maxMessageSize = kDefaultMessageSize;
  }
  out.Clear();
  hr = newConnection->GetMediumMessageSize(nullptr, out.Get(), &mediumMessageSize);
  if (FAILED(hr) || out->result < 0) {
    ROB_DEBUG_TRACE(OLESTR("CRobKorvoModuleImpl::Init. Failed to get medium message size"));
    mediumMessageSize = kDefaultMessageSize;
  }
  out.Clear();

  ComPtr<IRobFile> newFile;
  if (FAILED(newConnection->QueryInterface(IID_IRobFile, newFile.OutVoid())) || !newFile) {
    return ROB_REPORT_ERROR(E_FAIL, OLESTR("Init. Failed to query for IRobFile."));
  }

  // No step from here on can fail. The flag is set last because a request that sees it true reads
  // connection and moduleUrl without taking the lock.
  connection = newConnection.Detach();
  file = newFile.Detach();
  controllerName = controllerText.Detach();
  moduleUrl = url.Detach();
  initialized = true;
  return S_OK;
}
