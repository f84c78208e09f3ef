#pragma once
// The controller's edit buffer: copy a range into it, paste it into the module.
// The paste sends "-InsMode %s -BegPos %d,%d -EndPos %d,%d -QMode %s" and
// never "Before", whatever the coclass; its answer is the module change.
#include <windows.h>

#include "RobKorvoModule.h"
#include "base/com/Utf16.h"
#include "core/Fault.h"

// The modes as the caller passed them.
CStatus WritePasteArgs(LONG repMode, const RobPosExt& range, LONG queryMode, Utf16String& args);
