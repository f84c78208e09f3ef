#pragma once
// The answers that carry symbol records: a search answer (a header and a
// list of records) and a properties answer (one record of type and
// properties). The readers fill owners (CRecord, CRobEnumArray), so whatever
// was read before a failure is released by the owner.
//
// Search answer: "%d;%lu;%lu;%d;" (output level, mark, count, last flag),
// then, unless the level is 0, an optional "#%d;" format version and `count`
// records read with the answer's level as part mask. Beyond the format:
//   - the header is whole only with its closing ';';
//   - a level outside 0..15 is invalid data (the request never asks for one);
//   - the count is checked against the characters left before the array is
//     allocated: every record begins with at least one character;
//   - an answer that ends where a record should begin holds fewer records
//     than announced (invalid data); a record the reader refuses, an empty
//     name, URL or type code included, is "ParseSymbol failed".
// Properties answer: an optional "#%d;", then one record with the part mask
// 12 (type code and properties); what follows it is ignored.
#include <windows.h>

#include "RobKorvoModule.h"
#include "base/com/Record.h"
#include "base/com/Utf16.h"
#include "core/Fault.h"
#include "enum/EnumArray.h"
#include "base/records/RecordOwners.h"

struct CSymbolSearchHeader {
  LONG level = 0;
  ULONG mark = 0;
  ULONG count = 0;
  LONG last = 0;
  int version = 0;
  size_t recordsAt = 0;  // where the first record begins
};

// The header and the format version; the count is known to fit the answer.
CStatus ReadSymbolSearchHeader(Utf16View answer, CSymbolSearchHeader& header);
// The records after the header into a new array of header.count elements.
CStatus ReadSymbolRecords(Utf16View answer, const CSymbolSearchHeader& header, CRobEnumArray<RobSymbol>& records);
// The same into an array of header.count elements already allocated.
CStatus ReadSymbolRecordsInto(Utf16View answer, const CSymbolSearchHeader& header, CRobEnumArray<RobSymbol>& records);
// Both, as UnpackSearchSymbols reads them (no array for level 0).
CStatus ReadSymbolSearch(Utf16View answer, CSymbolSearchHeader& header, CRobEnumArray<RobSymbol>& records);

// Copies the header into the caller's retrieval record.
void ApplySymbolSearchHeader(const CSymbolSearchHeader& header, RobRetrievalParams* retrieval);

// One record's type and properties (RobVariable: a version-2 taskvar is read
// past).
CStatus ReadSymbolPropertiesAnswer(Utf16View answer, CRecord<RobSymbolPropertiesEx>& props);
// The same with RobVariable2, which keeps taskvar. *typeRead gets the type
// as soon as the type code is read, also when the properties then fail.
CStatus ReadSymbolProperties2Answer(Utf16View answer, CRecord<RobSymbolPropertiesEx2>& props, RobSymbolType* typeRead);
