#pragma once
// Positions as the user types them: LINE,COLUMN, or LINE alone for an end
// through that line's line end. Lines count from 1 and columns from 0; every
// number must fit the 32-bit signed field it goes to, and one that does not
// is refused, never wrapped.
#include <windows.h>

#include <string>

// A range for the component: lines from 1, columns from 0.
struct CRangeArg {
  LONG startLine = 1, startCol = 0, endLine = 0, endCol = 0;
};

// An optional '-' and decimal digits, nothing else, within LONG.
bool ParseNumber(const std::string& text, LONG& value);
bool ParsePosition(const std::string& text, LONG& line, LONG& col);
// A place in a module: a line from 1 and a column from 0.
bool ParseModulePosition(const std::string& text, LONG& line, LONG& col);
// The usage message of an option that takes a place: "--at takes
// LINE,COLUMN (...), not "x"".
std::string PositionUsage(const char* option, const std::string& typed, bool lineAlone = false);

// --from (default "1,0") and --to ("" when not given) as typed.
struct RangeOptions {
  std::string from = "1,0";
  std::string to;
};

// needEnd: --to must be given; without it endLine is 0. A --to of a line
// alone ends on the empty range before the next line's first character.
// With needOrder the range must not end before it begins. False with why, a
// usage message naming the options as typed.
bool ToRange(const RangeOptions& options, const char* fromName, bool needEnd, CRangeArg& range, std::string& why,
             bool needOrder = false);
