#pragma once
// The object at a position: GetObject, GetObject2, GetObject3 and their unpacks.
//
// Sends "-Pos %d,%d -Dest <keyword>". One reader serves the three versions:
// "%d %d %d %d %d %ld %ld" (range, type, lstnum, lstlen), then in versions 1
// and 2 the data type up to the first blank (the rest is ignored), in
// version 3 a "%s" word and the expression kind "%d". A data type that
// begins with "<NONE>" is an empty string.
#include <windows.h>

#include "RobKorvoModule.h"
#include "base/com/Utf16.h"
#include "core/Fault.h"

// withInnerStatement: the destination table of GetObject2 and GetObject3
// (0 to 6, and their message); without it GetObject's (0 to 5).
CStatus WriteObjectArgs(const RobPos& pos, LONG dest, bool withInnerStatement, Utf16String& args);

struct CObjectRecord {
  RobPosExt range{};
  LONG type = 0;  // stored as received, also outside the enumeration
  ULONG lstnum = 0;
  ULONG lstlen = 0;
  LONG expType = 0;  // version 3 only
  Utf16View dattyp;  // within the answer; empty for "<NONE>"
};
// version: 1, 2 or 3.
CStatus ReadObjectRecord(Utf16View answer, int version, CObjectRecord& read);
