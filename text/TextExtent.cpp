// The module's text extent in lines and columns.
#include "core/AnswerReaders.h"
#include "core/RequestCall.h"
#include "core/RobKorvoModuleImpl.h"
#include "core/UnpackCall.h"
#include "base/wire/Scanner.h"
#include "core/AnswerText.h"

namespace {
constexpr RobSource kReportSource = RobSource::KorvoModule;
}

HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::GetTextExt(RobInParams* pRip, ULONG* pNumLines, ULONG* pNumColumns,
                                                          ULONG* pCC) {
  CRequestCall call(*this, kReportSource, pRip, __LINE__);
  if (!call.Begin(pNumLines, pNumColumns, pCC)) return call.Result();
  *pCC = kNoChangeCount;  // the extent itself is not preset
  if (!call.RequireInit(OLESTR("GetTextExt(). Helper used before initialized."))) return call.Result();
  return call.Send(OLESTR("Get"), OLESTR("ModuleExtension"), OLESTR(""),
                   [&](VARIANT* answer) { return UnpackTextExt(answer, pNumLines, pNumColumns, pCC); });
}

HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::UnpackTextExt(VARIANT* var, ULONG* pNumLines, ULONG* pNumColumns,
                                                             ULONG* pCC) {
  CUnpackCall call(*this, kReportSource, __LINE__);
  if (!call.Begin(pNumLines, pNumColumns, pCC)) return call.Result();
  *pCC = kNoChangeCount;
  if (!call.RequireInit()) return call.Result();
  CAnswerText text;
  if (!call.Text(var, OLESTR("UnpackTextExt. Empty VARIANT"), text)) return call.Result();
  ULONG lines = 0, columns = 0;
  if (WireScan(text.View(), OLESTR("%ld,%ld"), &lines, &columns) != 2) {
    return call.Fail(E_FAIL, __LINE__, OLESTR("UnpackTextExt. Invalid data: %s"), text.ScanView());
  }
  *pNumLines = lines;
  *pNumColumns = columns;
  // A missing change count is no failure here.
  *pCC = ParseChangeCount(text);
  return S_OK;
}
