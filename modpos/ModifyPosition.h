#pragma once
// Modify position: whether the position data at a range can be modified, the
// places in a range where it can, and the order to modify it.
//
// Requests: "GET Modpossible -BegPos l,c -EndPos l,c" (both questions) and
// "SET Modpos" with the range, then " -LimitCheck", " -CheckDeActAxes",
// " -AllowDeact" as asked, in this order. The modify answer is not read.
//
// Answers: IsModPossible reads one "%d" (non-zero gives 1); the places are a
// count "%lu" and four "%lu" per place (start line, start column, end line,
// end column), white space between. Neither carries a change count.
#include <windows.h>

#include "RobKorvoModule.h"
#include "base/com/Utf16.h"
#include "core/Fault.h"
#include "enum/EnumArray.h"

// The places list is only read whole: noOfElts -1 on entry ("RetrieveOptimal").
constexpr LONG kRetrieveOptimal = -1;

// The range, after the retrieval mode was checked (GetModPossible).
CStatus WriteModPossibleArgs(const RobPosExt& range, LONG noOfElts, Utf16String& args);
// The range and the keywords; limitCheck and mecUnitCheck as the caller passed them.
CStatus WriteModifyPositionArgs(const RobPosExt& range, LONG limitCheck, LONG mecUnitCheck, LONG allowDeact,
                                Utf16String& args);

CStatus ReadIsModPossible(Utf16View answer, LONG& modPossible);

// The fewest characters one place can take: four numbers, each at least a
// digit and the blank or sign that parts it from the one before.
constexpr size_t kMinPlaceChars = 8;

struct CModPossibleCount {
  ULONG count = 0;
  size_t next = 0;  // where the first place starts
};
// The announced count. An answer too short to hold that many places is
// refused here as bad data, before anything is allocated.
CStatus ReadModPossibleCount(Utf16View answer, CModPossibleCount& read);
// places holds count zeroed elements; fills them from `from` on.
CStatus ReadModPossiblePlaces(Utf16View answer, size_t from, CRobEnumArray<RobPosExt>& places);
