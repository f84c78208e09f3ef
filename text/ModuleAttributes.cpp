// The module's six attribute flags, as the controller reports them.
#include "core/RequestCall.h"
#include "core/RobKorvoModuleImpl.h"
#include "core/UnpackCall.h"
#include "core/AnswerText.h"

namespace {
constexpr RobSource kReportSource = RobSource::KorvoModule;
constexpr size_t kAttributeCount = 6;
}  // namespace

HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::GetModuleAttributes(RobInParams* pRip, ULONG* attributes) {
  CRequestCall call(*this, kReportSource, pRip, __LINE__);
  if (!call.CheckCallback()) return call.Result();
  // The binding is checked before the out pointer; the value is not preset,
  // so an asynchronous caller's variable stays untouched until the unpack.
  if (!call.RequireInit(OLESTR("GetModuleAttributes(). Helper used before initialized."))) return call.Result();
  if (!call.Begin(attributes)) return call.Result();
  return call.Send(OLESTR("Get"), OLESTR("ModInfo"), OLESTR(""),
                   [&](VARIANT* answer) { return UnpackModuleAttributes(answer, attributes); });
}

HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::UnpackModuleAttributes(VARIANT* var, ULONG* attributes) {
  CUnpackCall call(*this, kReportSource, __LINE__);
  if (!call.Begin(attributes)) return call.Result();
  *attributes = 0;
  if (!call.RequireInit()) return call.Result();
  CAnswerText text;
  if (!call.Text(var, OLESTR("UnpackModuleAttributes. Invalid variant"), text)) return call.Result();
  const Utf16View view = text.View();
  ULONG bit = 1;
  for (size_t i = 0; i < kAttributeCount; ++i, bit <<= 1) {
    const OLECHAR c = i < view.size() ? view[i] : OLECHAR(0);
    if (c == OLECHAR('1')) {
      *attributes += bit;
    } else if (c != OLECHAR('0')) {
      // The flags read so far stay in *attributes.
      return call.Fail(E_FAIL, __LINE__, OLESTR("UnpackModuleAttributes. Bad data: %s"), text.ScanView());
    }
  }
  return S_OK;
}
