// The controller's edit buffer: copy a range into it, paste it into the module.
#include <new>

#include "core/AnswerReaders.h"
#include "core/RequestCall.h"
#include "core/RobKorvoModuleImpl.h"
#include "text/EditPlacement.h"
#include "text/ModuleChange.h"

namespace {
constexpr RobSource kReportSource = RobSource::KorvoModule;
}

HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::CopyToBuffer(RobInParams* pRip, RobPosExt range) {
  CRequestCall call(*this, kReportSource, pRip, __LINE__);
  if (!call.CheckCallback()) return call.Result();
  if (!call.RequireInit()) return call.Result();
  Utf16String args;
  try {
    args = WireFormat(OLESTR("-BegPos %d,%d -EndPos %d,%d"), WireNumber(range.startPos.line),
                      WireNumber(range.startPos.col), WireNumber(range.endPos.line), WireNumber(range.endPos.col));
  } catch (const std::bad_alloc&) {
    return call.Fail(E_OUTOFMEMORY, __LINE__, OLESTR(""));
  }
  // No answer to decode: the controller's verdict is the result.
  return call.Send(OLESTR("Set"), OLESTR("CopyToBuffer"), args, [](VARIANT*) { return S_OK; });
}

HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::PasteFromBuffer(RobInParams* pRip, RobReplaceMode repMode,
                                                               RobPosExt range, RobQueryMode queryMode,
                                                               BSTR* pNewModuleName, ULONG* pCC) {
  CRequestCall call(*this, kReportSource, pRip, __LINE__);
  if (!call.Begin(pNewModuleName, pCC)) return call.Result();
  *pNewModuleName = nullptr;
  *pCC = kNoChangeCount;
  if (!call.RequireInit()) return call.Result();
  const OLECHAR* query = QueryModeKeyword(queryMode);
  if (query == nullptr) {
    return call.Fail(E_INVALIDARG, __LINE__, OLESTR("PasteFromBuffer. Invalid query mode %d"),
                     static_cast<LONG>(queryMode));
  }
  if (ReplaceModeKeyword(repMode) == nullptr) {
    return call.Fail(E_INVALIDARG, __LINE__, OLESTR("PasteFromBuffer. Invalid replace mode %d"),
                     static_cast<LONG>(repMode));
  }
  // The paste never sends "Before", whatever the coclass.
  const CEditPlacement place = PlaceEdit(repMode, range, false);
  Utf16String args;
  try {
    args = WireFormat(OLESTR("-InsMode %s -BegPos %d,%d -EndPos %d,%d -QMode %s"), place.keyword,
                      WireNumber(place.range.startPos.line), WireNumber(place.range.startPos.col),
                      WireNumber(place.range.endPos.line), WireNumber(place.range.endPos.col), query);
  } catch (const std::bad_alloc&) {
    return call.Fail(E_OUTOFMEMORY, __LINE__, OLESTR(""));
  }
  return call.Send(OLESTR("Set"), OLESTR("PasteFromBuffer"), args,
                   [&](VARIANT* answer) { return UnpackPasteFromBuffer(answer, pNewModuleName, pCC); });
}

HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::UnpackPasteFromBuffer(VARIANT* var, BSTR* pModuleName, ULONG* pCC) {
  return ReadModuleChangeAnswer(*this, var, pModuleName, pCC);
}
