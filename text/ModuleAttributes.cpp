// The module's attribute flags, as the controller reports them.
#include "text/ModuleAttributes.h"

#include "text/TextService.h"

namespace {

// The binding is checked before the out pointer; the value is not preset,
// so an asynchronous caller's variable stays untouched until the unpack.
constexpr CRequestForm kModInfo = CRequestForm(OLESTR("Get"), OLESTR("ModInfo"))
                                      .InitCheckedFirst()
                                      .NotInitialized(OLESTR("GetModuleAttributes(). Helper used before initialized."));
constexpr CUnpackForm kModInfoAnswer(OLESTR("UnpackModuleAttributes. Invalid variant"));
constexpr size_t kAttributeCount = 6;

}  // namespace

CStatus ReadModuleAttributes(Utf16View answer, ULONG& attributes) {
  ULONG bit = 1;
  for (size_t i = 0; i < kAttributeCount; ++i, bit <<= 1) {
    const OLECHAR c = i < answer.size() ? answer[i] : OLECHAR(0);
    if (c == OLECHAR('1')) {
      attributes += bit;
    } else if (c != OLECHAR('0')) {
      return Fault(E_FAIL, OLESTR("UnpackModuleAttributes. Bad data: %s"), UpToNull(answer));
    }
  }
  return Ok();
}

HRESULT STDMETHODCALLTYPE CRobTextService::GetModuleAttributes(RobInParams* pRip, ULONG* attributes) {
  return Request(pRip, kModInfo, Outs(Checked(attributes)), NoArgs,
                 [&](VARIANT* answer) { return UnpackModuleAttributes(answer, attributes); });
}

HRESULT STDMETHODCALLTYPE CRobTextService::UnpackModuleAttributes(VARIANT* var, ULONG* attributes) {
  return Unpack(var, kModInfoAnswer, Outs(Preset(attributes, ULONG(0))),
                [&](Utf16View answer) { return ReadModuleAttributes(answer, *attributes); });
}
