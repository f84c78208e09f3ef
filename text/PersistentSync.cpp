// Synchronisation of the module's persistent data, and its status.
#include "core/AnswerReaders.h"
#include "core/RequestCall.h"
#include "core/RobKorvoModuleImpl.h"
#include "core/UnpackCall.h"
#include "base/wire/Scanner.h"
#include "core/AnswerText.h"

namespace {
constexpr RobSource kReportSource = RobSource::KorvoModule;
}

HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::SyncPers(RobInParams* pRip, ULONG* pCC) {
  CRequestCall call(*this, kReportSource, pRip, __LINE__);
  if (!call.Begin(pCC)) return call.Result();
  *pCC = kNoChangeCount;
  if (!call.RequireInit()) return call.Result();
  return call.Send(OLESTR("Set"), OLESTR("SyncPers"), OLESTR(""),
                   [&](VARIANT* answer) { return UnpackSyncPers(answer, pCC); });
}

HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::UnpackSyncPers(VARIANT* var, ULONG* pCC) {
  CUnpackCall call(*this, kReportSource, __LINE__);
  if (!call.Begin(pCC)) return call.Result();
  *pCC = kNoChangeCount;
  if (!call.RequireInit()) return call.Result();
  CAnswerText text;
  if (!call.Text(var, OLESTR("Bad VARIANT"), text)) return call.Result();
  *pCC = ParseChangeCount(text);
  if (*pCC == kNoChangeCount) return call.Fail(E_FAIL, __LINE__, OLESTR("UnpackSyncPers: No CC in answer"));
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::GetSyncPersStatus(RobInParams* pRip, LONG* pSync) {
  CRequestCall call(*this, kReportSource, pRip, __LINE__);
  if (!call.Begin(pSync)) return call.Result();
  *pSync = 0;
  if (!call.RequireInit()) return call.Result();
  return call.Send(OLESTR("Get"), OLESTR("SyncPersStatus"), OLESTR(""),
                   [&](VARIANT* answer) { return UnpackSyncPersStatus(answer, pSync); });
}

HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::UnpackSyncPersStatus(VARIANT* var, LONG* pSync) {
  static constexpr Utf16View kMarker = OLESTR("-Status ");
  CUnpackCall call(*this, kReportSource, __LINE__);
  if (!call.Begin(pSync)) return call.Result();
  *pSync = 0;
  if (!call.RequireInit()) return call.Result();
  CAnswerText text;
  if (!call.Text(var, OLESTR("Bad VARIANT"), text)) return call.Result();
  const Utf16View view = text.ScanView();  // up to a null character, as every scan reads it
  const size_t at = view.find(kMarker);
  if (at == view.npos) return call.Fail(E_FAIL, __LINE__, OLESTR("Bad VARIANT, No Status in answer"));
  LONG status = 0;
  if (WireScan(view.substr(at), OLESTR("-Status %d"), &status) != 1) {
    return call.Fail(E_FAIL, __LINE__, OLESTR("Bad VARIANT"));
  }
  *pSync = status;
  return S_OK;
}
