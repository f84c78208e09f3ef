#pragma once
// The arguments of the routine call at a position: GetRoutineArguments,
// GetRoutineArguments2 and their unpacks.
//
// Sends "-pos {%d,%d} -number %d -count %d" (position, mark, noOfElts).
// Reads the list header "-noelts,all,mark,cc %lu,%d,%lu,%d", an optional
// element format tag "[%d]" (none: format 0), then the elements:
//   format 0  "%d %d {%d,%d,%d,%d}"               parNo, altNo, range
//   format 2  "%d %d {%d,%d,%d,%d} %d %s %ld %ld"  ... type, data type, lstnum, lstlen
//
// Decided:
//   - A RobArgument2 read from a format-0 answer has type, lstnum and lstlen
//     0 and a null dattyp.
//   - A format tag other than 0 and 2 is refused with the invalid-data failure.
//   - A data type word over 499 characters is refused with the invalid-data
//     failure, never cut (also by UnpackRoutineArguments, which drops it).
//   - The announced count is checked against the characters left before the
//     array is allocated: an element has at least 12 characters ("0-0{0,0,0,0}").
//     A count whose array does not fit in 32 bits stays E_OUTOFMEMORY; one
//     that cannot be in the answer is the invalid-data failure.
#include <windows.h>

#include "RobKorvoModule.h"
#include "base/com/Utf16.h"
#include "base/wire/Scanner.h"
#include "core/Fault.h"
#include "core/wire/ListHeader.h"
#include "enum/ElementSource.h"
#include "enum/EnumArray.h"

Utf16String WriteRoutineArgumentsArgs(const RobPos& pos, const RobRetrievalParams& retrieval);

// The fewest characters an element of either format takes.
constexpr size_t kMinArgumentChars = 12;
// The longest data type word an element may carry.
constexpr size_t kMaxArgumentDataType = 499;

// One element as ParseArgumentRecord reads it; dattyp points into the answer.
struct CArgumentRecord {
  LONG parNo = 0;
  LONG altNo = 0;
  RobPosExt range{};
  LONG type = 0;
  Utf16View dattyp;
  ULONG lstnum = 0;
  ULONG lstlen = 0;
};
// One element of the given format (0 or 2) at the cursor; on success the
// cursor moves past it and the white space after it. False leaves it.
bool ParseArgumentRecord(WireCursor<OLECHAR>& cursor, LONG format, CArgumentRecord& record);

// Element: RobArgument (the messages of UnpackRoutineArguments) or
// RobArgument2 (UnpackRoutineArguments2).
template <class Element>
struct CArgumentMessages;
template <>
struct CArgumentMessages<RobArgument> {
  static constexpr const OLECHAR* kEmptyVariant = OLESTR("UnpackRoutineArguments. Empty variant");
};
template <>
struct CArgumentMessages<RobArgument2> {
  static constexpr const OLECHAR* kEmptyVariant = OLESTR("UnpackRoutineArguments2. Empty variant");
};

// The header at the start; *pos moves past it and the white space after it.
template <class Element>
CStatus ReadArgumentListHeader(Utf16View answer, CListHeader& header, size_t* pos);
// The announced count before anything is allocated: an array whose size does
// not fit in 32 bits is an allocation failure, a count the answer from pos on
// cannot hold is invalid data.
template <class Element>
CStatus CheckArgumentCount(Utf16View answer, size_t pos, ULONG count);
// The format tag and the elements from pos into an allocated array, one
// element per array slot.
template <class Element>
CStatus ReadArgumentRecords(Utf16View answer, size_t pos, CRobEnumArray<Element>& elements);
// The three in order: the count check, a new array of count elements, the
// records.
template <class Element>
CStatus ReadArgumentElements(Utf16View answer, size_t pos, ULONG count, CRobEnumArray<Element>& elements);
// The same list kept by a new source that makes each RobArgument2 when
// RemNext reaches it (UnpackRoutineArguments2): the count check, then the
// format tag and every element read as ReadArgumentRecords reads them, and
// refused alike; the source and its block that cannot be had are
// E_OUTOFMEMORY without a message, as the array is. On success *source
// holds one reference, else null.
CStatus ReadArgumentList(Utf16View answer, size_t pos, ULONG count, CRobElementSource<RobArgument2>** source);
