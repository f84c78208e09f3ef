// Binding a helper to a module with Init.
#include "core/Binding.h"

#include <new>

#include "base/com/Barrier.h"
#include "base/com/Record.h"
#include "core/DebugTrace.h"
#include "core/ModuleUrl.h"

namespace {

constexpr ULONG kDefaultMessageSize = 2800;

bool StartsWith(Utf16View text, Utf16View prefix) { return text.substr(0, prefix.size()) == prefix; }

// A failed allocation counts as different, so Bind goes on to its controller check and its own
// allocation instead of reporting success.
bool SameText(BSTR stored, const Utf16String& text) {
  CBstr candidate;
  if (!candidate.Assign(text.data(), static_cast<UINT>(text.size()))) return false;
  return VarBstrCmp(stored, candidate.Get(), LOCALE_USER_DEFAULT, 0) == static_cast<HRESULT>(VARCMP_EQ);
}

}  // namespace

HRESULT CRobBinding::Init(BSTR URL) noexcept {
  CLockHold hold(m_initLock);
  return OutOfMemoryBarrier([&] { return Bind(URL); }, [&] { return Fail(E_OUTOFMEMORY, OLESTR("")); });
}

HRESULT CRobBinding::Bind(BSTR URL) {
  // Read as the C string it carries: up to its first null character.
  const Utf16View url = UpToNull(BstrView(URL));
  if (url.empty()) return Fail(E_INVALIDARG, OLESTR("Init. Invalid URL"));

  Utf16String full;
  if (url[0] == OLECHAR('/')) {
    full.assign(url);
  } else {
    if (!IsBound()) return Fail(E_INVALIDARG, OLESTR("Init. Relative URL only allowed at reinit"));
    if (!StartsWith(url, OLESTR("KORVO/"))) return Fail(E_INVALIDARG, OLESTR("Reinit. Bad relative URL %s"), URL);
    full = OLESTR("/");
    full.append(BstrView(m_controllerName.Get()));
    full += OLECHAR('/');
    full.append(url);
  }

  CModuleUrl parsed;
  if (!ParseModuleUrl(full.data(), full.size(), parsed))
    return Fail(E_INVALIDARG, OLESTR("Init. Invalid URL: %s"), URL);
  full.resize(parsed.consumed);

  if (!IsBound()) return FirstBind(full, parsed.controller);
  if (SameText(Url(), full)) return S_OK;
  if (parsed.controller != BstrView(m_controllerName.Get())) {
    return Fail(E_INVALIDARG, OLESTR("Init. Can't reinit to different controller"));
  }
  CBstr newUrl;
  if (!newUrl.Assign(full.data(), static_cast<UINT>(full.size()))) return Fail(E_OUTOFMEMORY, OLESTR(""));
  // The replaced URL stays alive: a request on another thread may be sending it.
  m_urls.push_back(static_cast<CBstr&&>(newUrl));
  m_url.store(m_urls.back().Get(), std::memory_order_release);
  return S_OK;
}

HRESULT CRobBinding::FirstBind(const Utf16String& fullUrl, const Utf16String& controller) {
  CBstr url, controllerText;
  if (!url.Assign(fullUrl.data(), static_cast<UINT>(fullUrl.size())) ||
      !controllerText.Assign(controller.data(), static_cast<UINT>(controller.size()))) {
    return Fail(E_OUTOFMEMORY, OLESTR(""));
  }
  m_urls.reserve(4);

  ComPtr<IRobConnection> connection;
  HRESULT outcome;
  CBstr refusal;  // the manager's own words, when it refused with some
  {
    ComPtr<IRobConnectionManager> manager;
    outcome =
        CoCreateInstance(CLSID_RobConnectionManager, nullptr, CLSCTX_ALL, IID_IRobConnectionManager, manager.OutVoid());
    if (SUCCEEDED(outcome)) {
      CRecord<RobOutParams> out;
      outcome = manager->GetConnection(nullptr, out.Get(), url.Get(), IID_IRobConnection, connection.OutVoid());
      if (SUCCEEDED(outcome)) outcome = out->result;
      if (FAILED(outcome) && V_VT(&out->answer) == VT_BSTR) refusal.Assign(V_BSTR(&out->answer));
      // A success without a connection is no connection.
      if (SUCCEEDED(outcome) && !connection) outcome = E_FAIL;
    }
  }
  if (FAILED(outcome)) {
    // Said after the message, so that the user learns why (which controller
    // the connection knows, say).
    if (refusal.Length() > 0) {
      return Fail(outcome, OLESTR("Init. Couldn't create controller connection! %s"),
                  UpToNull(BstrView(refusal.Get())));
    }
    return Fail(outcome, OLESTR("Init. Couldn't create controller connection!"));
  }

  CRecord<RobOutParams> out;
  HRESULT hr = connection->GetMaxMessageSize(nullptr, out.Get(), &m_maxMessageSize);
  if (FAILED(hr) || out->result < 0) {
    RobDebugTrace(OLESTR("CRobKorvoModuleImpl::Init. Failed to get max message size"));
    m_maxMessageSize = kDefaultMessageSize;
  }
  out.Clear();
  hr = connection->GetMediumMessageSize(nullptr, out.Get(), &m_mediumMessageSize);
  if (FAILED(hr) || out->result < 0) {
    RobDebugTrace(OLESTR("CRobKorvoModuleImpl::Init. Failed to get medium message size"));
    m_mediumMessageSize = kDefaultMessageSize;
  }
  out.Clear();

  ComPtr<IRobFile> file;
  if (FAILED(connection->QueryInterface(IID_IRobFile, file.OutVoid())) || !file) {
    return Fail(E_FAIL, OLESTR("Init. Failed to query for IRobFile."));
  }

  m_connection = static_cast<ComPtr<IRobConnection>&&>(connection);
  m_file = static_cast<ComPtr<IRobFile>&&>(file);
  m_controllerName = static_cast<CBstr&&>(controllerText);
  m_urls.push_back(static_cast<CBstr&&>(url));
  m_url.store(m_urls.back().Get(), std::memory_order_release);
  m_bound.store(true, std::memory_order_release);
  return S_OK;
}
