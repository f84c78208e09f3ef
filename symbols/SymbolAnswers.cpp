// The answers that carry symbol records.
#include "symbols/SymbolAnswers.h"

#include "base/wire/Scanner.h"
#include "core/wire/ListHeader.h"
#include "core/wire/SymbolRecord.h"

namespace {

// Turns two kinds of answer text into symbol records: a search answer with a counted list, and a
// properties answer with a single record. A search is read in two steps that share
// CSymbolSearchHeader: the header step checks level and count and notes where the records begin,
// and the record step relies on those values and on being given the same answer text. The
// properties readers share one helper for the version tag and the failure messages.
constexpr LONG kMaxOutputLevel = 15;
constexpr int kPropertiesParts = RobSymbolPart_Type | RobSymbolPart_Props;

// Every record, even one the reader refuses, begins with a character: an
// answer that ends where a record should begin holds fewer than announced.
constexpr size_t kMinRecordChars = 1;

CStatus SearchInvalid(CMessage message = CMessage(OLESTR("UnpackSearchSymbols. Invalid data"))) {
  return Fault(E_FAIL, message);
}

// The callback gets the version and a cursor already past the tag; a failed status it returns is
// turned into the ParseSymbol message here.
template <class Read>
CStatus ReadVersionAndRecord(Utf16View answer, Read&& read) {
  WireCursor<OLECHAR> cursor(answer);
  int version = 0;
  if (!ParseFormatVersion(cursor, &version)) {
    return Fault(E_FAIL, OLESTR("UnpackSymbolProperties. Invalid data"));
  }
  const CStatus parsed = read(version, cursor);
  return parsed ? parsed : SymbolRecordFault(parsed, OLESTR("UnpackSymbolProperties. ParseSymbol failed"));
}

}  // namespace

// Fills a local header and copies it out at the end, so a refused answer leaves the caller's
// header as it was.
CStatus ReadSymbolSearchHeader(Utf16View answer, CSymbolSearchHeader& header) {
  CSymbolSearchHeader got;
  WireCursor<OLECHAR> cursor(answer);
  size_t used = 0;
  // %n is not counted in the result, so "12;0;3;1" without its last ';' still gives 4; only used
  // staying 0 shows that the header is cut short.
  if (WireScan(cursor, WIRE_SCAN_FORMAT("%d;%lu;%lu;%d;%n"), &got.level, &got.mark, &got.count, &got.last, &used) !=
          4 ||
      used == 0) {
    return SearchInvalid();
  }
  if (got.level < 0 || got.level > kMaxOutputLevel) return SearchInvalid();
  // Level 0 brings no records, so its count may be any number and is not measured against the
  // text.
  if (got.level != 0) {
    if (!ParseFormatVersion(cursor, &got.version)) return SearchInvalid();
    // With 6 characters left, a count of 10 is refused here, before Allocate ever sees it.
    if (!AnnouncedCountFits(got.count, kMinRecordChars, cursor.Rest().size())) return SearchInvalid();
  }
  got.recordsAt = cursor.Position();
  header = got;
  return Ok();
}

CStatus ReadSymbolRecords(Utf16View answer, const CSymbolSearchHeader& header, CRobEnumArray<RobSymbol>& records) {
  if (FAILED(records.Allocate(header.count))) {
    return Fault(E_OUTOFMEMORY, OLESTR("CRobSymbolSearch::UnpackSearchSymbols. Can't allocate enum object data"));
  }
  return ReadSymbolRecordsInto(answer, header, records);
}

// The array needs at least header.count slots. Records are parsed straight into them, so a failure
// frees the whole array, the earlier good records included.
CStatus ReadSymbolRecordsInto(Utf16View answer, const CSymbolSearchHeader& header, CRobEnumArray<RobSymbol>& records) {
  WireCursor<OLECHAR> cursor(answer);
  cursor.Seek(header.recordsAt);
  for (ULONG i = 0; i < header.count; ++i) {
    if (cursor.Rest().empty()) {
      records.Free();
      return SearchInvalid();
    }
    const CStatus parsed = ParseSymbol(header.level, header.version, cursor, &records[i]);
    if (!parsed) {
      records.Free();
      return SymbolRecordFault(parsed, OLESTR("UnpackSearchSymbols. ParseSymbol failed"));
    }
  }
  return Ok();
}

CStatus ReadSymbolSearch(Utf16View answer, CSymbolSearchHeader& header, CRobEnumArray<RobSymbol>& records) {
  CStatus read = ReadSymbolSearchHeader(answer, header);
  // For level 0 the array is left untouched and the header alone is the result.
  if (read && header.level != 0) read = ReadSymbolRecords(answer, header, records);
  return read;
}

void ApplySymbolSearchHeader(const CSymbolSearchHeader& header, RobRetrievalParams* retrieval) {
  retrieval->mark = header.mark;
  retrieval->noOfElts = static_cast<LONG>(header.count);
  // Any non-zero flag, a negative one too, becomes 1.
  retrieval->bLast = header.last != 0 ? 1 : 0;
}

// ParseSymbol fills a whole RobSymbol, so a scratch record takes it and only its props part is
// passed on, after success.
CStatus ReadSymbolPropertiesAnswer(Utf16View answer, CRecord<RobSymbolPropertiesEx>& props) {
  CRecord<RobSymbol> scratch;
  const CStatus read = ReadVersionAndRecord(answer, [&](int version, WireCursor<OLECHAR>& cursor) {
    return ParseSymbol(kPropertiesParts, version, cursor, scratch.Get());
  });
  if (read) {
    props.Attach(&scratch->props);
  }
  return read;
}

CStatus ReadSymbolProperties2Answer(Utf16View answer, CRecord<RobSymbolPropertiesEx2>& props, RobSymbolType* typeRead) {
  props.Clear();
  return ReadVersionAndRecord(answer, [&](int version, WireCursor<OLECHAR>& cursor) {
    CRecord<RobSymbol> scratch;
    const CStatus typed = ParseSymbolType(RobSymbolPart_Type, version, cursor, scratch.Get());
    if (!typed) return typed;
    *typeRead = scratch->props.type;
    // The type goes into props before the properties are parsed, since the call below is given no
    // separate type.
    props->type = scratch->props.type;
    return ParseSymbolProperties2(kPropertiesParts, version, cursor, props.Get());
  });
}
