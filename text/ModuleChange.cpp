#include "text/ModuleChange.h"

#include "core/AnswerReaders.h"
#include "base/com/Bstr.h"
#include "core/UnpackCall.h"
#include "base/wire/Scanner.h"
#include "core/AnswerText.h"

namespace {
constexpr RobSource kReportSource = RobSource::KorvoModule;
}

HRESULT ReadModuleChangeAnswer(CRobSymbolSearch& helper, VARIANT* answer, BSTR* pNewModuleName, ULONG* pCC) {
  static constexpr Utf16View kMarker = OLESTR("-NewModuleName ");
  CUnpackCall call(helper, kReportSource, __LINE__);
  if (!call.Begin(pNewModuleName, pCC)) return call.Result();
  *pCC = kNoChangeCount;
  *pNewModuleName = nullptr;
  if (!call.RequireInit()) return call.Result();
  CAnswerText text;
  if (!call.Text(answer, OLESTR("UnpackSetText. Empty variant"), text)) return call.Result();
  const Utf16View view = text.ScanView();  // up to a null character, as every scan reads it
  const size_t at = view.find(kMarker);
  CBstr name;
  if (at != view.npos) {
    Utf16View word;
    if (WireScan(view.substr(at), OLESTR("-NewModuleName %32s"), &word) != 1) {
      return call.Fail(E_FAIL, __LINE__, OLESTR("UnpackSetText: Could not read the new module name"));
    }
    if (!name.Assign(word.data(), static_cast<UINT>(word.size())))
      return call.Fail(E_OUTOFMEMORY, __LINE__, OLESTR(""));
  }
  *pCC = ParseChangeCount(text);
  *pNewModuleName = name.Detach();
  return S_OK;
}
