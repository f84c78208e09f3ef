#pragma once
// Positions and ranges on the wire. Lines and columns travel as signed
// 32-bit decimals ("%d"): a request names a range "-BegPos l,c -EndPos l,c";
// answers carry the group "{l,c,l,c}".
#include <windows.h>

#include "RobKorvoModule.h"
#include "base/com/Utf16.h"

inline LONG WireNumber(ULONG value) { return static_cast<LONG>(value); }

// "-BegPos %d,%d" of a position. May throw std::bad_alloc.
Utf16String PositionArgs(const RobPos& pos);
// "-BegPos %d,%d -EndPos %d,%d" of a range. May throw std::bad_alloc.
Utf16String RangeArgs(const RobPosExt& range);

// "{%d,%d,%d,%d}" and the white space after it, from *pos on. On success
// *pos moves past it; false leaves range and *pos as they were.
bool ReadPositionRange(Utf16View answer, size_t* pos, RobPosExt* range);
