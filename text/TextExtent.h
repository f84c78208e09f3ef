#pragma once
// The module's extent: "%ld,%ld" lines and columns, and an optional "-CC".
#include <windows.h>

#include "base/com/Utf16.h"
#include "core/Fault.h"

struct CTextExtent {
  ULONG lines = 0;
  ULONG columns = 0;
  ULONG cc = 0;  // kNoChangeCount when the answer carried none: no failure
};

CStatus ReadTextExtent(Utf16View answer, CTextExtent& extent);
