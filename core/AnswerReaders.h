#pragma once
// Answer fragments that many operations share: the change count, a position
// range and the list header.
#include <windows.h>

#include "RobKorvoModule.h"
#include "core/AnswerText.h"

// The count that means "the answer carried none".
constexpr ULONG kNoChangeCount = 0xFFFFFFFF;

// "-CC %lu" at the first "-CC " anywhere in the text; kNoChangeCount without.
ULONG ParseChangeCount(const CAnswerText& text);

// "{%d,%d,%d,%d}" and the white space after it, from *pos on. On success
// *pos moves past it; false leaves range and *pos as they were.
bool ReadPositionRange(const CAnswerText& text, size_t* pos, RobPosExt* range);

// "-noelts,all,mark,cc %lu,%d,%lu,%lu" at *pos. Fills noOfElts, bLast, mark
// and the change count; *pos moves past the header. False when fewer than
// four values were read (nothing is changed then).
struct CListHeader {
  ULONG noOfElts = 0;
  LONG all = 0;
  ULONG mark = 0;
  ULONG cc = kNoChangeCount;
};
bool ReadListHeader(const CAnswerText& text, size_t* pos, CListHeader* header);
// Copies a header into the caller's retrieval record: bLast 1 when "all" is
// not 0; markOffset is added to the mark (one family counts from the next element).
void ApplyListHeader(const CListHeader& header, ULONG markOffset, RobRetrievalParams* retrieval);
