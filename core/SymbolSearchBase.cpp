/*
 * Delivers a failed request to the caller's callback as an answer record and picks the
 * not-initialized text for a source.
 */
#include "core/SymbolSearchBase.h"

#include "base/com/Record.h"

CRobSymbolSearch::~CRobSymbolSearch() = default;

const OLECHAR* CRobSymbolSearch::NotInitializedMessage(RobSource source) {
  return source == RobSource::SymbolSearch ? OLESTR("Helper used before initialized.")
                                           : OLESTR("Helper used before Initialized");
}

HRESULT CRobSymbolSearch::CompleteFailedRequest(const RobInParams* pRip, HRESULT hr) {
  // Without a callback the return value alone carries the failure.
  if (pRip == nullptr || pRip->pCallback == nullptr) return hr;
  CRecord<RobOutParams> out;
  out->result = hr;
  out->userDef = pRip->userDef;
  out->reserved = 0;
  if (FAILED(hr)) {
    BSTR text = nullptr;
    // Without memory for the copy the callback still learns the code.
    if (SUCCEEDED(CRobObjectBase::GetLastErrorInfo(&text))) {
      // Type and pointer are set together, and the VARIANT then owns the text, so it must not be
      // freed here as well.
      V_VT(&out->answer) = VT_BSTR;
      V_BSTR(&out->answer) = text;
    }
  }
  static_cast<_IRobCallback*>(pRip->pCallback)->OnAnswer(out.Get());
  return hr;
}
