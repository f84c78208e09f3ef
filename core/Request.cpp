#include "core/Request.h"

#include "base/com/CallType.h"
#include "core/NotInitialized.h"

bool CRequest::IsAsync() const { return !IsSyncCall(m_rip); }

// The parameters are built once and reused. A later call with sendToo false does not undo an
// earlier true.
RobInParams* CRequest::TransferParams(bool sendToo) {
  if (!m_transfer) m_transfer.emplace(m_binding.Callback(), m_rip);
  if (sendToo) m_sendWith = m_transfer->Get();
  return m_transfer->Get();
}

void CRequest::RemoveAfterAnswer(CBstr controllerPath, CleanupWhen when, const RobInParams& with) {
  m_cleanupPath = static_cast<CBstr&&>(controllerPath);
  m_cleanupWhen = when;
  m_cleanupWith = with;
}

void CRequest::CleanUp(bool accepted) {
  // A null path means nothing is due, so a second call does nothing. With UnlessAccepted, accepted
  // true only drops the path, while false removes the file.
  if (m_cleanupPath.IsNull()) return;
  if (accepted && m_cleanupWhen == CleanupWhen::UnlessAccepted) {
    m_cleanupPath.Free();  // the controller owns the file from here on
    return;
  }
  // The outcome changes no result.
  CRecord<RobOutParams> out;
  m_binding.File()->RemoveFile(&m_cleanupWith, out.Get(), m_cleanupPath.Get());
  m_cleanupPath.Free();
}

CStatus CRequest::ConnectionFault(IUnknown* outside, HRESULT hr, CSite site) {
  return CStatus::Reported(m_binding.Errors().ReportConnection(outside, hr, m_source, site));
}

CStatus CRequest::AnswerFault(const RobOutParams* out, CSite site) {
  return CStatus::Reported(m_binding.Errors().ReportAnswer(out, m_source, site));
}

bool CRequest::CheckCallback(CSite site) {
  if (m_rip != nullptr && m_rip->pCallback != nullptr &&
      (m_rip->riid == nullptr || !IsEqualIID(*m_rip->riid, IID__IRobCallback))) {
    // Not delivered: the callback is not known to be one.
    m_hr = m_binding.Errors().Report(E_INVALIDARG, m_source, CMessage(OLESTR(""), site.line));
    return false;
  }
  return true;
}

// A status already reported keeps its stored text; reporting it again would replace the more exact
// message.
HRESULT CRequest::Fail(const CStatus& status) {
  const HRESULT hr = status.IsReported()
                         ? status.Hr()
                         : m_binding.Errors().ReportText(status.Hr(), m_source, status.Message(), status.Line());
  return Deliver(hr);
}

HRESULT CRequest::Fail(HRESULT hr, CMessage message) {
  return Deliver(m_binding.Errors().Report(hr, m_source, message));
}

HRESULT CRequest::Deliver(HRESULT hr) {
  m_hr = hr;
  if (m_rip == nullptr || m_rip->pCallback == nullptr) return hr;
  CRecord<RobOutParams> out;
  out->result = hr;
  out->userDef = m_rip->userDef;
  if (FAILED(hr)) {
    // Without memory for the copy the callback still learns the code.
    BSTR text = nullptr;
    if (SUCCEEDED(m_binding.Errors().Get(&text))) {
      V_VT(&out->answer) = VT_BSTR;
      V_BSTR(&out->answer) = text;
    }
  }
  // The cast relies on CheckCallback having matched riid first.
  static_cast<_IRobCallback*>(m_rip->pCallback)->OnAnswer(out.Get());
  return hr;
}

bool CRequest::Post(const Utf16String& args, CRecord<RobOutParams>& out, HRESULT* failed) {
  CBstr argsText;
  if (!argsText.Assign(args.data(), static_cast<UINT>(args.size()))) {
    *failed = m_argsFault.IsOk()
                  ? m_binding.Errors().Report(E_OUTOFMEMORY, m_source, OLESTR(""))
                  : m_binding.Errors().ReportText(E_OUTOFMEMORY, m_source, m_argsFault.Message(), m_argsFault.Line());
    return false;
  }
  CBstr verb, resource;
  if (!verb.Assign(m_form.verb, static_cast<UINT>(Utf16View(m_form.verb).size())) ||
      !resource.Assign(m_form.resource, static_cast<UINT>(Utf16View(m_form.resource).size()))) {
    *failed = m_binding.Errors().Report(E_OUTOFMEMORY, m_source, OLESTR(""));
    return false;
  }
  IRobConnection* connection = m_binding.Connection();
  const HRESULT hr = connection->SendRequest(m_sendWith != nullptr ? m_sendWith : m_rip, out.Get(), verb.Get(),
                                             m_binding.Url(), resource.Get(), argsText.Get());
  if (FAILED(hr)) {
    *failed = m_binding.Errors().ReportConnection(connection, hr, m_source);
    return false;
  }
  return true;
}
