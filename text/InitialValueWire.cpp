// Initial values: argument strings and answer readers.
#include "text/InitialValueWire.h"

#include "base/wire/Formatter.h"
#include "base/wire/Scanner.h"
#include "core/wire/ChangeCount.h"
#include "core/wire/Positions.h"

namespace {

// "{%d,%d,%d,%d}": the brace must stand exactly at the cursor.
bool ReadBracedRange(WireCursor<OLECHAR>& c, RobPosExt& range) {
  // Collected here first, so range is untouched unless all four numbers and their punctuation were
  // read.
  int32_t v[4];
  if (!c.Literal(OLECHAR('{'))) return false;
  for (int i = 0; i < 4; ++i) {
    if (!c.ReadInt32(v[i])) return false;
    // A comma must follow the first three numbers and the closing brace the fourth.
    if (!c.Literal(OLECHAR(i < 3 ? ',' : '}'))) return false;
  }
  range.startPos.line = static_cast<ULONG>(v[0]);
  range.startPos.col = static_cast<ULONG>(v[1]);
  range.endPos.line = static_cast<ULONG>(v[2]);
  range.endPos.col = static_cast<ULONG>(v[3]);
  return true;
}

// " %s %d %d": the index word, seq_no and size.
bool ReadIndexSeqSize(WireCursor<OLECHAR>& c, CInitValueText& e) {
  c.SkipSpace();
  if (!c.ReadWord(e.index)) return false;
  // An overlong index word fails the read; it is not cut to fit.
  if (e.index.size() > kMaxIndexWord) return false;
  return c.ReadInt32(e.seqNo) && c.ReadInt32(e.size);
}

}  // namespace

// With URL A, index {2}, mark 0 and 50 elements the string is "-symbol A{2} -number 0 -count 50";
// with mark 51 it is "-symbol A -number 51 -count 50".
CStatus WriteInitialValuesArgs(Utf16View symbolUrl, Utf16View index, const RobRetrievalParams& retrieval,
                               Utf16String& args) {
  // The index narrows the first page only; later pages go by mark alone.
  const Utf16View narrowedBy = retrieval.mark != 0 ? Utf16View() : UpToNull(index);
  args = WireFormat(OLESTR("-symbol %s%s -number %d -count %d"), UpToNull(symbolUrl), narrowedBy,
                    WireNumber(retrieval.mark), retrieval.noOfElts);
  return Ok();
}

CStatus WriteInitialValueArgs(Utf16View symbolUrl, Utf16View index, Utf16String& args) {
  // The index follows the URL without a space, so the two form one word. Both end at their first
  // null character.
  args = WireFormat(OLESTR("-symbol %s%s"), UpToNull(symbolUrl), UpToNull(index));
  return Ok();
}

CStatus WriteSetInitialValueArgs(Utf16View symbolUrl, Utf16View index, Utf16View value, Utf16String& args) {
  // Cut before the test, so a URL that starts with a null character counts as empty too.
  const Utf16View url = UpToNull(symbolUrl);
  if (url.empty()) return Fault(E_INVALIDARG, OLESTR("SetInitiaValue. SymbolURL empty"));
  // The value goes last, after a space.
  args = WireFormat(OLESTR("-symbol %s%s %s"), url, UpToNull(index), UpToNull(value));
  return Ok();
}

// On success *pos is where the elements start, for CheckInitialValuesCount and then
// ReadInitialValuesElement.
CStatus ReadInitialValuesHeader(Utf16View answer, CListHeader& header, size_t* pos) {
  return ReadSeparatedListHeader(answer, header, pos, OLESTR("UnpackInitialValues. Invalid data header"));
}

CStatus CheckInitialValuesCount(Utf16View answer, ULONG count, size_t pos) {
  return CheckAnnouncedCount(answer, count, pos, kMinInitValueChars, OLESTR("UnpackInitialValues. Invalid data"));
}

// Called once per element, with *pos carried from call to call. For "{1,0,1,8} i 4 1 2 10;" at
// position 0 the length is 2, the value "10" starts at 18, and *pos becomes 21, past the
// separator. On a fault neither *pos nor element changes.
CStatus ReadInitialValuesElement(Utf16View answer, size_t* pos, CInitValueText& element) {
  WireCursor<OLECHAR> c(answer);
  c.Seek(*pos);
  CInitValueText e;
  int32_t length = 0;
  if (!ReadBracedRange(c, e.range) || !ReadIndexSeqSize(c, e) || !c.ReadInt32(length)) {
    return Fault(E_FAIL, OLESTR("UnpackInitialValues. Invalid data"));
  }
  c.SkipSpace();
  const size_t start = c.Position();
  // The value is read by its length, never past the answer.
  if (length < 0 || static_cast<size_t>(length) > answer.size() - start) {
    return Fault(E_FAIL, OLESTR("UnpackInitialValues. Invalid data"));
  }
  // Taken by length and not up to a separator, so the value may itself contain the separator
  // character.
  e.value = answer.substr(start, static_cast<size_t>(length));
  const size_t next = start + static_cast<size_t>(length);
  *pos = next < answer.size() ? next + 1 : next;  // and its separator
  element = e;
  return Ok();
}

// Two answer forms are accepted: one that opens with "-Head" and has a change count before the
// length, and one without either, which reports kNoChangeCount. The longer form is tried first.
CStatus ReadInitialValue(Utf16View answer, CInitialValueAnswer& read) {
  CInitialValueAnswer got;
  int32_t length = 0;
  WireCursor<OLECHAR> c(answer);
  bool whole = c.Literal(Utf16View(OLESTR("-Head")));
  if (whole) {
    c.SkipSpace();
    uint32_t cc = 0;
    whole = ReadBracedRange(c, got.element.range) && ReadIndexSeqSize(c, got.element) && c.ReadUInt32(cc) &&
            c.ReadInt32(length);
    got.cc = cc;
  }
  if (!whole) {
    // The failed attempt may have filled some fields and moved the cursor, so both start again.
    got = CInitialValueAnswer();
    c = WireCursor<OLECHAR>(answer);
    got.cc = kNoChangeCount;
    whole = ReadBracedRange(c, got.element.range) && ReadIndexSeqSize(c, got.element) && c.ReadInt32(length);
  }
  if (!whole) return Fault(E_FAIL, OLESTR("UnpackInitialValue. Invalid data"));
  c.SkipSpace();
  // The whole rest is the value: the length field does not cut it.
  got.element.value = c.Rest();
  // Assigned only here, so a fault leaves the caller's answer as it was.
  read = got;
  return Ok();
}
