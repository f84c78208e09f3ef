// The tuned-data store: commit, restore, original value.
#include "modpos/TunedData.h"

#include "base/com/Bstr.h"
#include "core/wire/ChangeCount.h"
#include "core/wire/Positions.h"
#include "modpos/ModPosService.h"

namespace {
// Sends a range with one of three commands and reads back a value for only one of them. Commit and
// restore ignore the content of the answer; the original value is split from its change count by
// ReadOriginalValue and copied into a BSTR for the caller.
constexpr CRequestForm kCommit(OLESTR("SET"), OLESTR("OtgtCommit"));
constexpr CRequestForm kRestore =
    CRequestForm(OLESTR("SET"), OLESTR("OtgtRestore")).NullOut(OLESTR("RestoreToOriginal - NULL inparam"));
constexpr CRequestForm kOriginalValue(OLESTR("GET"), OLESTR("OtgtValue"));
constexpr CUnpackForm kOriginalValueAnswer(OLESTR("UnpackOriginalValue. Empty variant"));

CStatus WriteRange(const RobPosExt& range, Utf16String& args) {
  args = RangeArgs(range);
  return Ok();
}
}  // namespace

// "[1,2] -CC 12" gives the value "[1,2]" and 12. An answer that starts with " -CC" has an empty
// value, which differs from none: hasValue is true. The value is a view into the answer, so it
// must be copied while the answer lives.
CStatus ReadOriginalValue(Utf16View answer, COriginalValue& read) {
  const Utf16View text = UpToNull(answer);
  COriginalValue got;
  const size_t at = text.find(Utf16View(OLESTR(" -CC")));
  if (at != Utf16View::npos) {
    got.hasValue = true;
    got.value = text.substr(0, at);
  }
  got.cc = ParseChangeCount(answer);
  read = got;
  return Ok();
}

// The interface gives this operation no change count, so there is no out parameter to preset.
HRESULT STDMETHODCALLTYPE CRobModPosService::CommitToCurrent(RobInParams* pRip, RobPosExt range) {
  return Request(
      pRip, kCommit, Outs(), [&](CRequest&, Utf16String& args) { return WriteRange(range, args); },
      [](VARIANT*) { return S_OK; });
}

HRESULT STDMETHODCALLTYPE CRobModPosService::RestoreToOriginal(RobInParams* pRip, RobPosExt range, ULONG* pCC) {
  return Request(
      pRip, kRestore, Outs(Preset(pCC, kNoChangeCount)),
      [&](CRequest&, Utf16String& args) { return WriteRange(range, args); },
      [&](VARIANT* answer) { return UnpackRestoreToOriginal(answer, pCC); });
}

// Reads nothing: whatever the answer holds, a bound helper accepts it.
HRESULT STDMETHODCALLTYPE CRobModPosService::UnpackRestoreToOriginal(VARIANT*, ULONG* pCC) {
  // The pointer is checked before the binding, so an unbound helper still leaves the preset in
  // pCC.
  if (pCC == nullptr) return Report(E_POINTER, OLESTR(""));
  *pCC = kNoChangeCount;
  if (!Binding().IsBound()) return Report(E_ABORT, NotInitializedMessage(Source()));
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CRobModPosService::GetOriginalValue(RobInParams* pRip, RobPosExt range, BSTR* value,
                                                              ULONG* pCC) {
  return Request(
      pRip, kOriginalValue, Outs(Preset(pCC, kNoChangeCount), Preset(value, BSTR(nullptr))),
      [&](CRequest&, Utf16String& args) { return WriteRange(range, args); },
      [&](VARIANT* answer) { return UnpackOriginalValue(answer, value, pCC); });
}

HRESULT STDMETHODCALLTYPE CRobModPosService::UnpackOriginalValue(VARIANT* var, BSTR* value, ULONG* pCC) {
  return Unpack(var, kOriginalValueAnswer, Outs(Preset(pCC, kNoChangeCount), Preset(value, BSTR(nullptr))),
                [&](Utf16View answer) -> CStatus {
                  COriginalValue got;
                  CStatus status = ReadOriginalValue(answer, got);
                  if (!status) return status;
                  if (got.hasValue) {
                    CBstr copy;
                    // The copy is detached into value only once it succeeded; after a failure
                    // value stays null and pCC keeps its preset.
                    status = CopyOut(got.value, copy);
                    if (!status) return status;
                    *value = copy.Detach();
                  }
                  *pCC = got.cc;
                  return Ok();
                });
}
