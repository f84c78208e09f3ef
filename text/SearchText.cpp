// Finding a text in the module from a start position.
#include "text/SearchText.h"

#include <cstdint>

#include "base/wire/Formatter.h"
#include "base/wire/Scanner.h"
#include "core/wire/ChangeCount.h"
#include "core/wire/Positions.h"
#include "text/RequestSize.h"
#include "text/TextService.h"

namespace {
// Searches the module for a text from a given position and returns where it was found.
// WriteSearchTextArgs builds the arguments and refuses those that are too long, while
// ReadSearchText parses the answer for UnpackSearchText, which writes both outputs only after a
// complete read.
constexpr CRequestForm kSearchText(OLESTR("Get"), OLESTR("SearchText"));
constexpr CUnpackForm kSearchTextAnswer(OLESTR("UnpackSearchText. Empty variant"));
}  // namespace

CStatus WriteSearchTextArgs(const RobPos& start, Utf16View text, ULONG mediumMessageSize, Utf16String& args) {
  const Utf16View searched = UpToNull(text);
  args = WireFormat(OLESTR("-BegPos %d,%d -Text \""), WireNumber(start.line), WireNumber(start.col));
  // Summed in 64 bits so that a long text cannot wrap the total. Start 12,5 with the text abc
  // gives 20 + 3 + 1 = 24 characters: a limit of 24 refuses it, 25 lets it through.
  const uint64_t length = uint64_t(args.size()) + searched.size() + 1;  // and the closing quote
  if (length >= mediumMessageSize) {
    return Fault(kRequestTooLarge, OLESTR("Search text too large for medium network buffer. req: %lu available: %lu"),
                 length, mediumMessageSize);
  }
  args.append(searched);
  args.push_back(OLECHAR('"'));
  return Ok();
}

CStatus ReadSearchText(Utf16View answer, CSearchTextAnswer& read) {
  CSearchTextAnswer got;
  if (WireScan(answer, WIRE_SCAN_FORMAT("%ld,%ld"), &got.found.line, &got.found.col) != 2) {
    return Fault(E_FAIL, OLESTR("UnpackSearchText. Invalid data %s"), UpToNull(answer));
  }
  got.cc = ParseChangeCount(answer);
  read = got;
  return Ok();
}

HRESULT STDMETHODCALLTYPE CRobTextService::SearchText(RobInParams* pRip, RobPos searchStart, BSTR text,
                                                      RobPos* pResultStart, ULONG* pCC) {
  return Request(
      pRip, kSearchText, Outs(PresetAfterInit(pResultStart, RobPos{0, 0}), Preset(pCC, kNoChangeCount)),
      [&](CRequest& call, Utf16String& args) {
        // The limit belongs to the connection, so it is taken from this call's binding.
        return WriteSearchTextArgs(searchStart, BstrView(text), call.Binding().MediumMessageSize(), args);
      },
      [&](VARIANT* answer) { return UnpackSearchText(answer, pResultStart, pCC); });
}

HRESULT STDMETHODCALLTYPE CRobTextService::UnpackSearchText(VARIANT* var, RobPos* pResultStart, ULONG* pCC) {
  // The position is Checked, not Preset, so a failed unpack leaves it unchanged while the count is
  // reset.
  return Unpack(var, kSearchTextAnswer, Outs(Checked(pResultStart), Preset(pCC, kNoChangeCount)),
                [&](Utf16View answer) {
                  CSearchTextAnswer got;
                  const CStatus read = ReadSearchText(answer, got);
                  if (read) {
                    *pResultStart = got.found;
                    *pCC = got.cc;
                  }
                  return read;
                });
}
