#pragma once
// CVariant: owns one VARIANT, cleared (what it holds freed) when it goes.
#include <windows.h>
#include <oleauto.h>

class CVariant {
 public:
  CVariant() { VariantInit(&m_value); }
  ~CVariant() { VariantClear(&m_value); }
  CVariant(const CVariant&) = delete;
  CVariant& operator=(const CVariant&) = delete;

  VARIANT* Get() { return &m_value; }
  const VARIANT* Get() const { return &m_value; }

  // Back to VT_EMPTY, what it held freed.
  void Clear() { VariantClear(&m_value); }
  // Takes over a BSTR (a null one stays a null BSTR).
  void SetBstr(BSTR owned) {
    Clear();
    V_VT(&m_value) = VT_BSTR;
    V_BSTR(&m_value) = owned;
  }
  // A copy of source; on failure (E_OUTOFMEMORY) it holds nothing.
  HRESULT CopyFrom(VARIANT* source) {  // not const: one SDK declares VariantCopy so
    Clear();
    const HRESULT hr = VariantCopy(&m_value, source);
    if (FAILED(hr)) VariantInit(&m_value);
    return hr;
  }

 private:
  VARIANT m_value;
};
