/*
 * Initialises, clears and copies VARIANTs together with what they own: a BSTR is freed or
 * duplicated, an interface pointer released or given another reference, and other values are
 * copied as they stand. VariantClear and VariantCopy refuse types that IsCarried does not know,
 * and Interface picks out the pointers to count.
 */
#include <robcom/variant.h>

namespace {

// The types this layer carries, alone or by reference; a VARIANT only by reference.
bool IsCarried(VARTYPE vt) {
  const bool byRef = (vt & VT_BYREF) != 0;
  // Only VT_BYREF is masked off, so a type with VT_ARRAY set matches no case and is refused.
  switch (vt & ~VT_BYREF) {
    case VT_VARIANT:
      return byRef;
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_ERROR:
    case VT_BOOL:
    case VT_UNKNOWN:
    case VT_DECIMAL:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
      return true;
    default:
      return false;
  }
}

// IDispatch derives from IUnknown, so its pointer is an IUnknown pointer.
IUnknown* Interface(const VARIANT* v) {
  // The whole tag is compared, so a by-reference pointer gives null and is neither released nor
  // counted.
  if (V_VT(v) == VT_UNKNOWN) return V_UNKNOWN(v);
  if (V_VT(v) == VT_DISPATCH) return reinterpret_cast<IUnknown*>(V_DISPATCH(v));
  return nullptr;
}

}  // namespace

void VariantInit(VARIANTARG* pvarg) {
  pvarg->vt = VT_EMPTY;
  pvarg->wReserved1 = 0;
  pvarg->wReserved2 = 0;
  pvarg->wReserved3 = 0;
}

HRESULT VariantClear(VARIANTARG* pvarg) {
  if (pvarg == nullptr) return E_INVALIDARG;
  if (!IsCarried(V_VT(pvarg))) return DISP_E_BADVARTYPE;
  if (V_VT(pvarg) == VT_BSTR) {
    SysFreeString(V_BSTR(pvarg));
  } else if (IUnknown* unknown = Interface(pvarg)) {
    unknown->Release();
  }
  V_VT(pvarg) = VT_EMPTY;
  return S_OK;
}

HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
  if (pvargDest == nullptr || pvargSrc == nullptr) return E_INVALIDARG;
  if (pvargDest == pvargSrc) return S_OK;
  // Checked before the destination is cleared, so a refused source type leaves the destination as
  // it was.
  if (!IsCarried(V_VT(pvargSrc))) return DISP_E_BADVARTYPE;
  const HRESULT cleared = VariantClear(pvargDest);
  if (FAILED(cleared)) return cleared;
  if (V_VT(pvargSrc) == VT_BSTR && V_BSTR(pvargSrc) != nullptr) {
    BSTR src = V_BSTR(pvargSrc);
    // Copied by byte length, so embedded nulls survive.
    BSTR copy = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(src), SysStringByteLen(src));
    // The destination was already cleared above and stays VT_EMPTY.
    if (copy == nullptr) return E_OUTOFMEMORY;
    *pvargDest = *pvargSrc;
    V_BSTR(pvargDest) = copy;
    return S_OK;
  }
  *pvargDest = *pvargSrc;
  if (IUnknown* unknown = Interface(pvargDest)) unknown->AddRef();
  return S_OK;
}
