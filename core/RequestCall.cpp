/*
 * Checks the callback and the binding and sends the request for the operations built on this
 * skeleton. A failed step leaves its code in m_hr and returns false, so the operation can return
 * Result() at once.
 */
#include "core/RequestCall.h"

bool CRequestCall::CheckCallback() {
  if (m_rip != nullptr && m_rip->pCallback != nullptr &&
      (m_rip->riid == nullptr || !IsEqualIID(*m_rip->riid, IID__IRobCallback))) {
    // Not delivered: the callback is not known to be one.
    m_hr = m_helper.ReportError(E_INVALIDARG, m_source, m_line, OLESTR(""));
    return false;
  }
  return true;
}

bool CRequestCall::RequireInit(const OLECHAR* message) {
  if (m_helper.initialized) return true;
  // The message goes in as an argument of "%s", so a percent sign in it is not read as a format.
  m_hr = Complete(m_helper.ReportError(E_ABORT, m_source, m_line, OLESTR("%s"), message));
  return false;
}

bool CRequestCall::Post(const OLECHAR* verb, const OLECHAR* resource, const CBstr& args,
                        CRecord<RobOutParams>& out) {
  CBstr verbText, resourceText;
  if (!verbText.Assign(verb, static_cast<UINT>(Utf16String::traits_type::length(verb))) ||
      !resourceText.Assign(resource, static_cast<UINT>(Utf16String::traits_type::length(resource)))) {
    m_hr = Complete(m_helper.ReportError(E_OUTOFMEMORY, m_source, m_line, OLESTR("")));
    return false;
  }
  const HRESULT hr = m_helper.connection->SendRequest(m_rip, out.Get(), verbText.Get(), m_helper.moduleUrl,
                                                      resourceText.Get(), args.Get());
  // Complete runs after the report, so the error text is already stored when the failure is
  // delivered.
  if (FAILED(hr)) {
    m_hr = Complete(m_helper.ReportConnectionError(m_helper.connection, hr, m_source, m_line));
    return false;
  }
  return true;
}
