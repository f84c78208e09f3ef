// The module's text extent in lines and columns.
#include "text/TextExtent.h"

#include "base/wire/Scanner.h"
#include "core/wire/ChangeCount.h"
#include "text/TextService.h"

namespace {
constexpr CRequestForm kExtent = CRequestForm(OLESTR("Get"), OLESTR("ModuleExtension"))
                                     .NotInitialized(OLESTR("GetTextExt(). Helper used before initialized."));
constexpr CUnpackForm kExtentAnswer(OLESTR("UnpackTextExt. Empty VARIANT"));
}  // namespace

// Reads into a local first and copies it out only when both numbers were found, so a failed read
// leaves the caller's extent as it was. "12,80" gives 12 lines and 80 columns.
CStatus ReadTextExtent(Utf16View answer, CTextExtent& extent) {
  CTextExtent read;
  if (WireScan(answer, WIRE_SCAN_FORMAT("%ld,%ld"), &read.lines, &read.columns) != 2) {
    return Fault(E_FAIL, OLESTR("UnpackTextExt. Invalid data: %s"), UpToNull(answer));
  }
  // Looks for the count in the whole answer, apart from the two numbers. No status is checked,
  // because an answer without a count is still valid.
  read.cc = ParseChangeCount(answer);
  extent = read;
  return Ok();
}

HRESULT STDMETHODCALLTYPE CRobTextService::GetTextExt(RobInParams* pRip, ULONG* pNumLines, ULONG* pNumColumns,
                                                      ULONG* pCC) {
  // The extent itself is not preset.
  return Request(pRip, kExtent, Outs(Checked(pNumLines), Checked(pNumColumns), Preset(pCC, kNoChangeCount)), NoArgs,
                 [&](VARIANT* answer) { return UnpackTextExt(answer, pNumLines, pNumColumns, pCC); });
}

// GetTextExt passes its own answer through here, so a stored answer decoded later follows the same
// rules. The outputs are checked and preset again because this method can also be called by
// itself.
HRESULT STDMETHODCALLTYPE CRobTextService::UnpackTextExt(VARIANT* var, ULONG* pNumLines, ULONG* pNumColumns,
                                                         ULONG* pCC) {
  return Unpack(var, kExtentAnswer, Outs(Checked(pNumLines), Checked(pNumColumns), Preset(pCC, kNoChangeCount)),
                [&](Utf16View answer) {
                  CTextExtent extent;
                  const CStatus read = ReadTextExtent(answer, extent);
                  // After a malformed answer the line and column outputs are left unwritten, and
                  // the change count keeps its preset.
                  if (read) {
                    *pNumLines = extent.lines;
                    *pNumColumns = extent.columns;
                    *pCC = extent.cc;
                  }
                  return read;
                });
}
