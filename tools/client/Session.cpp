/*
 * Creates a helper of the chosen coclass through the component's library and runs requests on it,
 * either synchronously or by waiting for an asynchronous answer. Open comes first, since Query
 * uses the module it creates. A method that returns false leaves the step, code and text in
 * m_failure; the text comes from the helper, from the answer or from here. Requests are counted in
 * m_sent just before they are made and in m_succeeded once they work out.
 */
#include "tools/client/Session.h"

#include <oleauto.h>

#include <new>

#include "base/com/Bstr.h"
#include "connection/common/Utf8.h"

namespace {

// How long an asynchronous answer may take before the client gives up.
constexpr DWORD kAnswerWaitMs = 60000;
// Handed to the component with every asynchronous call and checked on return.
constexpr ULONG kUserDef = 0x524B;

// Indexed by class version less one, so the order matters: version 6 takes entry 5,
// CLSID_RobKorvoModule6. The range check in Open has to match the number of entries.
const CLSID* const kCoclasses[] = {&CLSID_RobKorvoModule,  &CLSID_RobKorvoModule2, &CLSID_RobKorvoModule3,
                                   &CLSID_RobKorvoModule4, &CLSID_RobKorvoModule5, &CLSID_RobKorvoModule6,
                                   &CLSID_RobKorvoModule7, &CLSID_RobKorvoModule8};

}  // namespace

bool CSession::Open(int classVersion, const std::string& url) {
  if (classVersion < 1 || classVersion > 8) {
    m_failure = {E_INVALIDARG, "create helper", {"the class version must be 1 to 8", {}}};
    return false;
  }
  m_classVersion = classVersion;
  m_url = url;
  HRESULT hr = m_library.CreateInstance(*kCoclasses[classVersion - 1], IID_IRobKorvoModule, m_module.OutVoid());
  if (FAILED(hr)) {
    m_failure = {hr, "create helper", {"the component refused to create the helper", {}}};
    return false;
  }
  // Fetched before Init so that Fail can read the helper's error text if Init fails. The result
  // goes unchecked because Fail tests m_helper itself.
  m_module->QueryInterface(IID_IRobHelperBase, m_helper.OutVoid());
  CBstr wideUrl;
  const Utf16String text = FromUtf8(url);
  if (!wideUrl.Assign(text.data(), static_cast<UINT>(text.size()))) return Fail("Init", E_OUTOFMEMORY);
  hr = m_module->Init(wideUrl.Get());
  if (FAILED(hr)) return Fail("Init", hr);
  hr = m_module->QueryInterface(IID_IRobKorvoText, m_text.OutVoid());
  if (FAILED(hr)) {
    m_failure = {hr, "QueryInterface(IRobKorvoText)", {"this coclass answers no IRobKorvoText", {}}};
    return false;
  }
  m_module->QueryInterface(IID_IRobKorvoText2, m_text2.OutVoid());  // absent before coclass 6
  return true;
}

bool CSession::Query(REFIID iid, const char* name, void** out) {
  *out = nullptr;
  const HRESULT hr = m_module->QueryInterface(iid, out);
  if (SUCCEEDED(hr)) return true;
  m_failure = {
      hr,
      std::string("QueryInterface(") + name + ")",
      {"coclass " + std::to_string(m_classVersion) + " answers no " + name + "; pick another with --class", {}}};
  return false;
}

// Replaces the whole previous failure. Without a helper, or when its text cannot be read, the
// error stays empty and just the step and code remain. The result is always false, so callers can
// return it directly.
bool CSession::Fail(const char* what, HRESULT hr) {
  m_failure.hr = hr;
  m_failure.what = what;
  m_failure.error = CErrorText();
  m_failure.fromAnswer = false;
  if (m_helper) {
    CBstr text;
    if (SUCCEEDED(m_helper->GetLastErrorInfo(text.Out()))) m_failure.error = SplitErrorText(ToUtf8(text.Get()));
  }
  return false;
}

// The failed answer's text: the component's own error text with its trace
// when the component failed the request, else the controller's answer, which
// reached the callback without passing the component.
bool CSession::FailWithAnswer(const char* what, HRESULT hr, VARIANT* answer) {
  m_failure.hr = hr;
  m_failure.what = what;
  // Only a BSTR answer carries text; another type gives an empty message.
  m_failure.error = SplitErrorText(V_VT(answer) == VT_BSTR ? ToUtf8(V_BSTR(answer)) : std::string());
  m_failure.fromAnswer = true;
  return false;
}

// In synchronous mode the request gets null, its return value is the outcome and unpack is not
// called. In asynchronous mode the return value says only whether the request was started; the
// outcome arrives through the waiter, and unpack then reads the answer.
bool CSession::Call(const char* what, const Request& request, const Unpack& unpack) {
  if (!m_async) {
    ++m_sent;
    const HRESULT hr = request(nullptr);
    return FAILED(hr) ? Fail(what, hr) : Succeeded();
  }
  auto waiter = ComPtr<CAnswerWaiter>::Adopt(new (std::nothrow) CAnswerWaiter());
  if (!waiter) return Fail(what, E_OUTOFMEMORY);
  waiter->SetProgress(m_progress);
  RobInParams rip = waiter->InParams(RobCallType_Async, kUserDef);
  ++m_sent;
  HRESULT hr = request(&rip);
  if (FAILED(hr)) return Fail(what, hr);
  if (!waiter->Wait(kAnswerWaitMs)) {
    m_failure = {E_ABORT, what, {"no answer arrived in time", {}}};
    return false;
  }
  if (waiter->UserDef() != kUserDef) {
    m_failure = {E_UNEXPECTED, what, {"the answer carried another call's userDef", {}}};
    return false;
  }
  if (FAILED(waiter->Result())) return FailWithAnswer(what, waiter->Result(), waiter->Answer());
  hr = unpack(waiter->Answer());
  return FAILED(hr) ? Fail(what, hr) : Succeeded();
}

// Keeps the request synchronous even in asynchronous mode, so there is no wait and the return
// value is the outcome. The waiter's parameters are passed only in asynchronous mode or when
// progress is wanted; otherwise the request gets null, as in Call.
bool CSession::CallSyncOnly(const char* what, const Request& request) {
  auto waiter = ComPtr<CAnswerWaiter>::Adopt(new (std::nothrow) CAnswerWaiter());
  if (!waiter) return Fail(what, E_OUTOFMEMORY);
  waiter->SetProgress(m_progress);
  RobInParams rip = waiter->InParams(RobCallType_Sync, kUserDef);
  ++m_sent;
  const HRESULT hr = request(m_async || m_progress ? &rip : nullptr);
  return FAILED(hr) ? Fail(what, hr) : Succeeded();
}

// Leaves m_failure as it was, so an earlier failure can still be there after a success; read it
// only after a method has returned false.
bool CSession::Succeeded() {
  ++m_succeeded;
  return true;
}
