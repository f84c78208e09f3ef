#pragma once
// A symbol list as its enumerator holds it: the records read once when the
// answer is unpacked and kept decoded in one block (CKeptSymbols: numbers
// as numbers, texts as bytes where every character allows), then made into
// RobSymbol records one by one as RemNext reaches them, by allocation and
// copy only. A million records are then one block, not five million small
// blocks made and freed at once.
//
// ReadSymbolList is steps 6 and 7 of the unpack: the source object (its
// failure: E_OUTOFMEMORY "... Can't allocate enum object data", also when
// `count` records would not fit in 32 bits, as their array would not), then
// every record read as ParseSymbol reads it (fewer records than announced:
// "UnpackSearchSymbols. Invalid data"; a refused record: E_FAIL "UnpackSearchSymbols.
// ParseSymbol failed") and kept, which is part of reading them (the block
// that cannot be had or grown: E_OUTOFMEMORY with the same message).
#include <windows.h>

#include "RobKorvoModule.h"
#include "base/com/Utf16.h"
#include "core/Fault.h"
#include "enum/ElementSource.h"
#include "symbols/SymbolAnswers.h"

// On success *source holds one reference on a new source; else null.
CStatus ReadSymbolList(Utf16View answer, const CSymbolSearchHeader& header, CRobElementSource<RobSymbol>** source);
