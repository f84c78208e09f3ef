#pragma once
// The symbol and the routine at a position: GetSymbol, GetRoutine and their
// unpacks (UnpackRoutine is UnpackSymbol).
//
// Sends "-Pos %d,%d". Reads an optional format version "#%d;" and one symbol
// record with all four parts (name, URL, type, properties); the rest of the
// answer is ignored.
#include <windows.h>

#include "RobKorvoModule.h"
#include "base/com/Utf16.h"
#include "core/Fault.h"

Utf16String WriteSymbolPositionArgs(const RobPos& pos);

// symbol must own nothing; on failure it holds what was read so far, for its
// owner to release.
CStatus ReadSymbolAnswer(Utf16View answer, RobSymbol& symbol);
