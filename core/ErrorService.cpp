/*
 * Connects the client's error calls to the text held by the binding.
 */
#include "core/ErrorService.h"

HRESULT STDMETHODCALLTYPE CRobErrorService::GetLastErrorInfo(BSTR* pErrorText) {
  return m_binding.Errors().Get(pErrorText);
}

HRESULT STDMETHODCALLTYPE CRobErrorService::SetLastErrorInfo(VARIANT* pData) {
  if (pData == nullptr) return E_POINTER;
  if (V_VT(pData) == VT_BSTR) {
    BSTR text = V_BSTR(pData);
    return m_binding.Errors().Set(text, SysStringLen(text));
  }
  // Any other type leaves an empty text and still fails the call.
  const HRESULT hr = m_binding.Errors().Set(OLESTR(""), 0);
  return FAILED(hr) ? hr : E_FAIL;
}
