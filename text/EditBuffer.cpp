// The controller's edit buffer: copy a range into it, paste it into the module.
#include "text/EditBuffer.h"

#include "base/com/EnumValue.h"
#include "base/wire/Formatter.h"
#include "core/wire/ChangeCount.h"
#include "core/wire/Positions.h"
#include "text/EditPlacement.h"
#include "text/TextService.h"

namespace {
// Both calls go through Request, which takes the request form, the outputs, a writer for the
// argument string and a reader for the answer. The copied text stays in the controller's buffer,
// so nothing is kept here between a copy and a later paste.
constexpr CRequestForm kCopyToBuffer(OLESTR("Set"), OLESTR("CopyToBuffer"));
constexpr CRequestForm kPasteFromBuffer(OLESTR("Set"), OLESTR("PasteFromBuffer"));
}  // namespace

// Both modes are checked before args is touched, so a refused call leaves it as it was and
// PlaceEdit gets only a valid mode.
CStatus WritePasteArgs(LONG repMode, const RobPosExt& range, LONG queryMode, Utf16String& args) {
  const OLECHAR* query = QueryModeKeyword(queryMode);
  if (query == nullptr) {
    return Fault(E_INVALIDARG, OLESTR("PasteFromBuffer. Invalid query mode %d"), queryMode);
  }
  if (ReplaceModeKeyword(repMode) == nullptr) {
    return Fault(E_INVALIDARG, OLESTR("PasteFromBuffer. Invalid replace mode %d"), repMode);
  }
  const CEditPlacement place = PlaceEdit(repMode, range, false);
  args = WireFormat(OLESTR("-InsMode %s "), place.keyword);
  args += RangeArgs(place.range);
  args += WireFormat(OLESTR(" -QMode %s"), query);
  return Ok();
}

HRESULT STDMETHODCALLTYPE CRobTextService::CopyToBuffer(RobInParams* pRip, RobPosExt range) {
  // No answer to decode: the controller's verdict is the result.
  return Request(
      pRip, kCopyToBuffer, Outs(),
      [&](CRequest&, Utf16String& args) {
        args = RangeArgs(range);
        return Ok();
      },
      [](VARIANT*) { return S_OK; });
}

HRESULT STDMETHODCALLTYPE CRobTextService::PasteFromBuffer(RobInParams* pRip, RobReplaceMode repMode, RobPosExt range,
                                                           RobQueryMode queryMode, BSTR* pNewModuleName, ULONG* pCC) {
  return Request(
      pRip, kPasteFromBuffer, Outs(Preset(pNewModuleName, BSTR(nullptr)), Preset(pCC, kNoChangeCount)),
      [&](CRequest&, Utf16String& args) {
        // The modes are passed on as plain integers, so a value outside the enumeration still
        // reaches the check and is named in the fault.
        return WritePasteArgs(EnumValue(repMode), range, EnumValue(queryMode), args);
      },
      [&](VARIANT* answer) { return UnpackPasteFromBuffer(answer, pNewModuleName, pCC); });
}
