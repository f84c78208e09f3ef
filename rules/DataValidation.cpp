// Data validation: the controller checks a value against a data type and its
// answer comes back unchanged.
#include "base/com/Bstr.h"
#include "rules/RulesService.h"
#include "rules/RulesWire.h"

namespace {
constexpr CRequestForm kValidateData(OLESTR("Get"), OLESTR("ValidateData"));
constexpr CUnpackForm kValidateDataAnswer(OLESTR("UnpackValidateData. Empty variant"));
}  // namespace

HRESULT STDMETHODCALLTYPE CRobRulesService::ValidateData(RobInParams* pRip, BSTR dattyp, BSTR value, BSTR* pComponent) {
  // *pComponent gets no preset: it is written on success only.
  return Request(
      pRip, kValidateData, Outs(Checked(pComponent)),
      [&](CRequest&, Utf16String& args) { return WriteValidateDataArgs(BstrView(dattyp), BstrView(value), args); },
      [&](VARIANT* answer) { return UnpackValidateData(answer, pComponent); });
}

HRESULT STDMETHODCALLTYPE CRobRulesService::UnpackValidateData(VARIANT* var, BSTR* pComponent) {
  return Unpack(var, kValidateDataAnswer, Outs(Checked(pComponent)), [&](Utf16View answer) {
    // The whole text, not examined.
    CBstr copy;
    const CStatus copied = CopyOut(answer, copy);
    if (copied) *pComponent = copy.Detach();
    return copied;
  });
}
