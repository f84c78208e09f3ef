/*
 * Offers the base class's error text to clients through both helper interfaces.
 */
#include "core/HelperBase.h"

HRESULT STDMETHODCALLTYPE CRobHelperBase::GetLastErrorInfo(BSTR* pErrorText) {
  // The qualified name is needed: a plain call would recurse into this override.
  return CRobObjectBase::GetLastErrorInfo(pErrorText);
}

HRESULT STDMETHODCALLTYPE CRobHelperBase::SetLastErrorInfo(VARIANT* pData) {
  if (pData == nullptr) return E_POINTER;
  if (V_VT(pData) == VT_BSTR) {
    BSTR text = V_BSTR(pData);
    return SetLastErrorText(text, SysStringLen(text));
  }
  const HRESULT hr = SetLastErrorText(OLESTR(""), 0);
  return FAILED(hr) ? hr : E_FAIL;
}
