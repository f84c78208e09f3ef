#pragma once
// The header of every list answer, "-noelts,all,mark,cc %lu,%d,%lu,%lu", and
// the rule for the element count it announces: the count is checked against
// the characters left in the answer before anything is allocated, so a few
// bytes announcing four billion elements cost nothing.
#include <windows.h>

#include "RobKorvoModule.h"
#include "base/com/Utf16.h"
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

// Whether count elements of at least minChars characters each can still be
// in the charsLeft characters of the answer. A list reader refuses the
// answer (with its invalid-data failure) before allocating when they cannot.
constexpr bool AnnouncedCountFits(ULONG count, size_t minChars, size_t charsLeft) {
  return minChars == 0 || count <= charsLeft / minChars;
}
