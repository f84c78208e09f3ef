#pragma once
// The caller's side of a call: what the in record carries, and the out record
// every call fills before it returns.
#include <windows.h>
#include <oleauto.h>

#include "RobConnection.h"
#include "connection/common/BstrText.h"

namespace rob_connection {

inline ULONG UserDefOf(const RobInParams* pRip) { return pRip != nullptr ? pRip->userDef : 0; }

// A text answer (VT_BSTR) when text is given, VT_EMPTY otherwise. The BSTR
// belongs to the record's owner afterwards; on E_OUTOFMEMORY the record is
// left untouched.
template <class Text>
HRESULT WriteOut(RobOutParams* out, HRESULT result, const Text* text, ULONG userDef) {
  BSTR answer = nullptr;
  if (text != nullptr) {
    answer = ToBstr(*text);
    if (answer == nullptr) return E_OUTOFMEMORY;
  }
  out->result = result;
  VariantInit(&out->answer);
  if (answer != nullptr) {
    V_VT(&out->answer) = VT_BSTR;
    V_BSTR(&out->answer) = answer;
  }
  out->userDef = userDef;
  out->reserved = 0;
  return S_OK;
}

}  // namespace rob_connection
