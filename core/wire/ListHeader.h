#pragma once
// The header of every list answer, "-noelts,all,mark,cc %lu,%d,%lu,%lu", and
// the rule for the element count it announces: the count is checked against
// the characters left in the answer before anything is allocated, so a few
// bytes announcing four billion elements cost nothing.
#include <windows.h>

#include "RobKorvoModule.h"
#include "base/com/Utf16.h"
#include "core/Fault.h"
#include "core/ReportSite.h"
#include "core/wire/ChangeCount.h"

struct CListHeader {
  ULONG noOfElts = 0;
  LONG all = 0;
  ULONG mark = 0;
  ULONG cc = kNoChangeCount;
};

// At *pos: fills the header, *pos moves past it. False when fewer than four
// values were read (nothing is changed then).
bool ReadListHeader(Utf16View answer, size_t* pos, CListHeader* header);

// Copies a header into the caller's retrieval record: bLast 1 when "all" is
// not 0; markOffset is added to the mark (one family counts from the next element).
void ApplyListHeader(const CListHeader& header, ULONG markOffset, RobRetrievalParams* retrieval);

// The header at the start of the answer and the one separator character after
// it, whatever it is; *pos is where the elements begin. E_FAIL with
// invalidHeader when fewer than four values were read.
CStatus ReadSeparatedListHeader(Utf16View answer, CListHeader& header, size_t* pos, CMessage invalidHeader);

// The announced count against the characters left from pos: E_FAIL with
// invalid when count elements of minChars characters cannot be there.
CStatus CheckAnnouncedCount(Utf16View answer, ULONG count, size_t pos, size_t minChars, CMessage invalid);

// Whether count elements of at least minChars characters each can still be
// in the charsLeft characters of the answer. A list reader refuses the
// answer (with its invalid-data failure) before allocating when they cannot.
constexpr bool AnnouncedCountFits(ULONG count, size_t minChars, size_t charsLeft) {
  return minChars == 0 || count <= charsLeft / minChars;
}
