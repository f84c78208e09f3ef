#pragma once
// Finding a text in the module from a start position.
//
// Sends "-BegPos %d,%d -Text \"<text>\"" (quotes inside the text go
// unescaped; the text ends at its first null), which must stay below the
// connection's medium message size. Reads "%ld,%ld" and an optional "-CC".
#include <windows.h>

#include "RobKorvoModule.h"
#include "base/com/Utf16.h"
#include "core/Fault.h"

CStatus WriteSearchTextArgs(const RobPos& start, Utf16View text, ULONG mediumMessageSize, Utf16String& args);

struct CSearchTextAnswer {
  RobPos found{0, 0};
  ULONG cc = 0;  // kNoChangeCount when the answer carried none: no failure
};
CStatus ReadSearchText(Utf16View answer, CSearchTextAnswer& read);
