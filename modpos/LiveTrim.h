#pragma once
// Live offsets of a robot target written in the module.
//
// "SET LiveTrim -BegPos l,c -EndPos l,c -CoordSystem<code> -OffsPos x,y,z
// -OffsOrient x,y,z -OffsExtAxis a1,...,a6": the code directly after the
// keyword (World 1, Base 0, Tool 3, Wobj 2), every float widened to double and
// written as the C library's "%f" writes it (sign, integer part, six decimals,
// no exponent; -0.0 keeps its sign). The answer is not read.
//
// Decided here:
// - An infinity or NaN is refused with E_INVALIDARG "OffsetRobTarget - Offset
//   <field> is not a finite number" (nothing is sent): the controller reads
//   decimal numbers only.
// - The offset part (" -OffsPos" to the end) is at most 299 characters. A
//   longer one (several values of 10^14 or more) is refused whole with
//   E_INVALIDARG "OffsetRobTarget - Offset text too long (<n> characters, at
//   most 299)"; it is never cut.
#include <windows.h>

#include "RobKorvoModule.h"
#include "base/com/Utf16.h"
#include "core/Fault.h"

constexpr size_t kMaxOffsetChars = 299;

// coordsys as the caller passed it.
CStatus WriteOffsetArgs(const RobPosExt& range, const RobTargetDelta& delta, LONG coordsys,
                        const RobOffsetExtAxes& axes, Utf16String& args);
