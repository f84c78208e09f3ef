// The module's change count on the controller.
#include "core/AnswerReaders.h"
#include "core/RequestCall.h"
#include "core/RobKorvoModuleImpl.h"
#include "core/UnpackCall.h"

namespace {
constexpr RobSource kReportSource = RobSource::KorvoModule;
}

HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::GetChangeCount(RobInParams* pRip, ULONG* pCC) {
  CRequestCall call(*this, kReportSource, pRip, __LINE__);
  if (!call.Begin(pCC)) return call.Result();
  *pCC = kNoChangeCount;
  if (!call.RequireInit()) return call.Result();
  return call.Send(OLESTR("Get"), OLESTR("ChangeCount"), OLESTR(""),
                   [&](VARIANT* answer) { return UnpackChangeCount(answer, pCC); });
}

HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::UnpackChangeCount(VARIANT* var, ULONG* pCC) {
  CUnpackCall call(*this, kReportSource, __LINE__);
  if (!call.Begin(pCC)) return call.Result();
  *pCC = kNoChangeCount;
  if (!call.RequireInit()) return call.Result();
  CAnswerText text;
  if (!call.Text(var, OLESTR("Bad VARIANT"), text)) return call.Result();
  *pCC = ParseChangeCount(text);
  if (*pCC == kNoChangeCount) return call.Fail(E_FAIL, __LINE__, OLESTR("UnpackChangeCount: No CC in answer"));
  return S_OK;
}
