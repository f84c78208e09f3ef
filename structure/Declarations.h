#pragma once
// Where a symbol is declared and where its lists lie: GetSymbolDeclaration,
// GetObjectListExt, GetObjectListExt2 and their unpacks.
//
// GetSymbolDeclaration sends the symbol URL itself and reads eight numbers,
// "%d %d %d %d %d %d %d %d": the declaration's range, then the value's.
// GetObjectListExt(2) sends "-SymUrl <url> -Type <list>" and reads an
// optional "[%d] " tag: version 0 "{%d,%d} {%d,%d}" (the list's range),
// version 2 "{{%d,%d},{%d,%d}}" three times (the list, its first and its
// last object).
#include <windows.h>

#include "RobKorvoModule.h"
#include "base/com/Utf16.h"
#include "core/Fault.h"

// A null or empty URL is refused; any other text is the whole argument string.
CStatus WriteSymbolDeclarationArgs(Utf16View symbolUrl, Utf16String& args);

struct CSymbolDeclaration {
  LONG numbers[8] = {};  // declaration start line, column, end line, column; then the value's
  int count = 0;         // read, also when the answer is refused
};
CStatus ReadSymbolDeclaration(Utf16View answer, CSymbolDeclaration& read);
// The numbers read go into the ranges, in order.
void ApplySymbolDeclaration(const CSymbolDeclaration& read, RobPosExt* declRange, RobPosExt* valRange);

// second: the message of GetObjectListExt2.
CStatus WriteObjectListArgs(Utf16View symbolUrl, LONG type, bool second, Utf16String& args);

struct CObjectList {
  RobPosExt range{};
  RobPosExt first{};  // zeros in version 0
  RobPosExt last{};
};
CStatus ReadObjectList(Utf16View answer, CObjectList& read);
