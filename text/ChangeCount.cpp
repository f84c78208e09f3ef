// The module's change count on the controller.
#include "text/ChangeCount.h"

#include "core/wire/ChangeCount.h"
#include "text/TextService.h"

namespace {
constexpr CRequestForm kChangeCount(OLESTR("Get"), OLESTR("ChangeCount"));
constexpr CUnpackForm kChangeCountAnswer(OLESTR("Bad VARIANT"));
}  // namespace

// A parse result of kNoChangeCount means that no count was found, so it can't also be returned as
// a real count. cc is written only after that test and keeps its earlier value on failure.
CStatus ReadChangeCountAnswer(Utf16View answer, ULONG& cc) {
  const ULONG read = ParseChangeCount(answer);
  if (read == kNoChangeCount) return Fault(E_FAIL, OLESTR("UnpackChangeCount: No CC in answer"));
  cc = read;
  return Ok();
}

// The answer is decoded by UnpackChangeCount, so a caller unpacking an answer itself gets the same
// reading and the same failure.
HRESULT STDMETHODCALLTYPE CRobTextService::GetChangeCount(RobInParams* pRip, ULONG* pCC) {
  return Request(pRip, kChangeCount, Outs(Preset(pCC, kNoChangeCount)), NoArgs,
                 [&](VARIANT* answer) { return UnpackChangeCount(answer, pCC); });
}

HRESULT STDMETHODCALLTYPE CRobTextService::UnpackChangeCount(VARIANT* var, ULONG* pCC) {
  return Unpack(var, kChangeCountAnswer, Outs(Preset(pCC, kNoChangeCount)),
                [&](Utf16View answer) { return ReadChangeCountAnswer(answer, *pCC); });
}
