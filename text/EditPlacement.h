#pragma once
// Where an edit goes: the keyword tables of the replace and query modes, and
// the one rewrite of an insertion before a position.
#include <windows.h>

#include "RobKorvoModule.h"

// The keyword of a mode, read as the integer the caller passed (see
// base/com/EnumValue.h); null for a value outside its table.
const OLECHAR* ReplaceModeKeyword(LONG mode);
const OLECHAR* QueryModeKeyword(LONG mode);

struct CEditPlacement {
  const OLECHAR* keyword;  // "Replace", "Before" or "After"
  RobPosExt range;         // as sent
};

// A valid mode and range as they are sent. Without sendBefore an insertion
// before the start becomes a replacement of the empty range just before it:
// end = (start line, start column - 1), so a start column of 0 gives -1.
CEditPlacement PlaceEdit(LONG mode, const RobPosExt& range, bool sendBefore);
