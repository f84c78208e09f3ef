// Reading and replacing a range of the module text.
#include "text/TextRange.h"

#include <cstdint>
#include <cstring>

#include "base/com/EnumValue.h"
#include "base/memory/LongCopy.h"
#include "base/wire/Formatter.h"
#include "base/wire/Scanner.h"
#include "core/wire/ChangeCount.h"
#include "core/wire/Positions.h"
#include "text/EditPlacement.h"
#include "text/RequestSize.h"
#include "text/TextService.h"

namespace {

// Both forms carry a verb and an object apart, Set or Get with TextRange; the argument string is
// built separately by the first lambda handed to Request.
constexpr CRequestForm kSetTextRange(OLESTR("Set"), OLESTR("TextRange"));
constexpr CRequestForm kGetTextRange(OLESTR("Get"), OLESTR("TextRange"));
constexpr CUnpackForm kTextRangeAnswer(OLESTR("UnpackGetTextRange. Empty variant"));
// Coclasses up to this one do not know "Before".
constexpr LONG kLastVersionWithoutBefore = 4;

}  // namespace

// Both modes are checked before anything is written, so a bad mode leaves args and *requestLength
// as they were. A refusal for size comes later: by then args holds the header and *requestLength
// the counted total, but no text has been appended.
CStatus WriteSetTextRangeArgs(const CSetTextRangeArgs& in, Utf16String& args, ULONGLONG* requestLength) {
  const OLECHAR* query = QueryModeKeyword(in.queryMode);
  if (query == nullptr) {
    return Fault(E_INVALIDARG, OLESTR("SetTextRange. Invalid query mode %d"), in.queryMode);
  }
  // This keyword is only tested. The one that is sent comes from PlaceEdit, which also weighs
  // sendBefore, so the two need not be the same word.
  if (ReplaceModeKeyword(in.repMode) == nullptr) {
    return Fault(E_INVALIDARG, OLESTR("SetTextRange. Invalid replace mode %d"), in.repMode);
  }
  // From here on place.range is what goes out, not in.range; the keyword and the range belong
  // together and must be taken from the same placement.
  const CEditPlacement place = PlaceEdit(in.repMode, in.range, in.sendBefore);
  const RobPosExt& r = place.range;
  // -Text carries the caller's length, even when a null ends the text sooner: length 10 with a
  // null at index 4 sends "-Text 10 " and four characters.
  args = WireFormat(OLESTR("-InsMode %s -BegPos %d,%d -EndPos %d,%d -QMode %s -Text %d "), place.keyword,
                    WireNumber(r.startPos.line), WireNumber(r.startPos.col), WireNumber(r.endPos.line),
                    WireNumber(r.endPos.col), query, static_cast<LONG>(in.textLength));
  // Counted in 64 bits: a length near 2^32 cannot wrap below the limit.
  const uint64_t length = uint64_t(args.size()) + in.textLength;
  *requestLength = length;
  // The limit itself is already too much: a 60-character header with a text length of 40 counts
  // 100 and is refused when maxMessageSize is 100. Refusing here also spares the scan and the copy
  // of an oversized text.
  if (length >= in.maxMessageSize) {
    return Fault(kRequestTooLarge, OLESTR("Text too large for network buffer. req: %lu available: %lu"), length,
                 in.maxMessageSize);
  }
  // The text goes as it is, up to text_len characters or its first null.
  ULONG copied = 0;
  // A null text sends the header alone, whatever textLength says. The length is compared before
  // the character is read, so a text without a terminator is not read past its end.
  if (in.text != nullptr) {
    while (copied < in.textLength && in.text[copied] != 0) ++copied;
  }
  args.reserve(args.size() + copied);
  for (ULONG i = 0; i < copied; ++i) args.push_back(static_cast<OLECHAR>(in.text[i]));
  return Ok();
}

// Tries the longer header first, then the one without "-Head". "-Head 1,1;2,5;0;17;abc" gives the
// range 1,1 to 2,5, status 0, cc 17 and text "abc"; "1,1;2,5;0;abc" gives the same with cc at
// kNoChangeCount. On failure read is untouched. The text is a view into answer, which must outlive
// it.
CStatus ReadTextRange(Utf16View answer, CTextRangeAnswer& read) {
  // The header is whole only with its closing ";", which %n confirms.
  constexpr size_t kUnread = size_t(-1);
  CTextRangeAnswer got;
  RobPosExt& r = got.range;
  got.cc = kNoChangeCount;
  size_t used = kUnread;
  const bool withHead = WireScan(answer, WIRE_SCAN_FORMAT("-Head %d,%d;%d,%d;%d;%lu;%n"), &r.startPos.line,
                                 &r.startPos.col, &r.endPos.line, &r.endPos.col, &got.status, &got.cc, &used) == 6 &&
                        used != kUnread;
  // A failed first scan may have stored some values already. cc and used are reset because the
  // second scan does not write cc and a stale used would pass for a closed header; range and
  // status are overwritten when all five values are read.
  if (!withHead) {
    got.cc = kNoChangeCount;
    used = kUnread;
    const bool plain = WireScan(answer, WIRE_SCAN_FORMAT("%d,%d;%d,%d;%d;%n"), &r.startPos.line, &r.startPos.col,
                                &r.endPos.line, &r.endPos.col, &got.status, &used) == 5 &&
                       used != kUnread;
    if (!plain) return Fault(E_FAIL, OLESTR("UnpackGetTextRange. Invalid data header"));
  }
  got.text = answer.substr(used);
  read = got;
  return Ok();
}

HRESULT STDMETHODCALLTYPE CRobTextService::SetTextRange(RobInParams* pRip, RobReplaceMode repMode, RobPosExt range,
                                                        ULONG text_len, unsigned short* text, RobQueryMode queryMode,
                                                        BSTR* pNewModuleName, ULONG* pCC) {
  return Request(
      pRip, kSetTextRange, Outs(Preset(pNewModuleName, BSTR(nullptr)), Preset(pCC, kNoChangeCount)),
      [&](CRequest& call, Utf16String& args) {
        // With kLastVersionWithoutBefore at 4, class version 4 gives sendBefore false and version
        // 5 gives true. The braces below fill CSetTextRangeArgs by position, so its field order
        // must match.
        const CRobBinding& b = call.Binding();
        ULONGLONG length = 0;
        const CStatus written =
            WriteSetTextRangeArgs({EnumValue(repMode), range, text_len, text, EnumValue(queryMode),
                                   b.ClassVersion() > kLastVersionWithoutBefore, b.MaxMessageSize()},
                                  args, &length);
        // The request text's own allocation names its size.
        if (written)
          call.OnArgsAllocationFailure(Fault(E_OUTOFMEMORY, OLESTR("Could not allocate BSTR size %lu"), length));
        return written;
      },
      [&](VARIANT* answer) { return UnpackSetTextRange(answer, pNewModuleName, pCC); });
}

// pRange works both ways: it supplies the range to request and, once the answer is unpacked,
// receives the range the controller reports.
HRESULT STDMETHODCALLTYPE CRobTextService::GetTextRange(RobInParams* pRip, RobPosExt* pRange,
                                                        RobRetrievalStatus* pStatus, BSTR* pText, ULONG* pCC) {
  // The status is not preset; a missing range is refused after the binding check.
  return Request(
      pRip, kGetTextRange, Outs(Checked(pStatus), Preset(pText, BSTR(nullptr)), Preset(pCC, kNoChangeCount)),
      [&](CRequest&, Utf16String& args) {
        if (pRange == nullptr) return Fault(E_INVALIDARG, OLESTR(""));
        args = RangeArgs(*pRange);
        return Ok();
      },
      [&](VARIANT* answer) { return UnpackGetTextRange(answer, pRange, pStatus, pText, pCC); });
}

HRESULT STDMETHODCALLTYPE CRobTextService::UnpackGetTextRange(VARIANT* var, RobPosExt* pRange,
                                                              RobRetrievalStatus* pStatus, BSTR* pText, ULONG* pCC) {
  return Unpack(var, kTextRangeAnswer,
                Outs(Checked(pRange), Checked(pStatus), Preset(pText, BSTR(nullptr)), Preset(pCC, kNoChangeCount)),
                [&](Utf16View answer) {
                  // Whatever can fail, the header and the allocation, comes before the first write
                  // through the caller's pointers, so this step does not hand out a new range
                  // without its text.
                  CTextRangeAnswer got;
                  CStatus read = ReadTextRange(answer, got);
                  if (!read) return read;
                  // A page is long: copied sixteen bytes a step (CopyLongRun).
                  CBstr rest;
                  // A null source reserves the characters without filling them, and the copy below
                  // supplies them. Empty text still yields an allocated, zero-length BSTR, so null
                  // here means out of memory.
                  rest.Attach(SysAllocStringLen(nullptr, static_cast<UINT>(got.text.size())));
                  if (rest.Get() == nullptr) return CStatus::Failed(E_OUTOFMEMORY, Utf16String(), __LINE__);
                  rob_memory::CopyLongRun(got.text.data(), got.text.size() * sizeof(OLECHAR), rest.Get());
                  *pRange = got.range;
                  static_assert(sizeof(*pStatus) == sizeof(got.status), "a status is 32 bits");
                  // The bits are copied rather than cast, so a status outside the enumeration
                  // reaches the caller unchanged.
                  std::memcpy(pStatus, &got.status, sizeof(got.status));
                  *pCC = got.cc;
                  *pText = rest.Detach();
                  return read;
                });
}
