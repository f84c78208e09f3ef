/*
 * Turns typed positions into numbers and ranges, in layers: a number, a pair split at the comma, a
 * pair within a module's limits, and a whole range. The parsers only answer true or false; ToRange
 * adds the usage message. Output arguments may be partly written when a parse fails, so they count
 * only after true.
 */
#include "tools/robkorvo/Positions.h"

#include <charconv>
#include <cstdint>
#include <limits>

bool ParseNumber(const std::string& text, LONG& value) {
  std::int32_t parsed = 0;
  const char* end = text.data() + text.size();
  // from_chars takes no '+' and no white space, and refuses what overflows.
  const auto [stop, error] = std::from_chars(text.data(), end, parsed);
  // "12x" parses as 12 but stops before the end, so it is refused and value stays as it was.
  if (text.empty() || error != std::errc() || stop != end) return false;
  value = parsed;
  return true;
}

bool ParsePosition(const std::string& text, LONG& line, LONG& col) {
  const size_t comma = text.find(',');
  if (comma == std::string::npos) return false;
  // The first comma splits, so "1,2,3" leaves "2,3" for the column, which is refused as a number.
  return ParseNumber(text.substr(0, comma), line) && ParseNumber(text.substr(comma + 1), col);
}

bool ParseModulePosition(const std::string& text, LONG& line, LONG& col) {
  return ParsePosition(text, line, col) && line >= 1 && col >= 0;
}

std::string PositionUsage(const char* option, const std::string& typed, bool lineAlone) {
  return std::string(option) + " takes LINE,COLUMN" + (lineAlone ? " or LINE" : "") +
         " (a line from 1 and a column from 0, up to 2147483647), not \"" + typed + "\"";
}

namespace {

bool Before(LONG line, LONG col, LONG otherLine, LONG otherCol) {
  return line != otherLine ? line < otherLine : col < otherCol;
}

}  // namespace

bool ToRange(const RangeOptions& options, const char* fromName, bool needEnd, CRangeArg& range, std::string& why,
             bool needOrder) {
  if (!ParseModulePosition(options.from, range.startLine, range.startCol)) {
    why = PositionUsage(fromName, options.from);
    return false;
  }
  if (options.to.empty()) {
    if (needEnd) {
      why = "--to LINE,COLUMN is needed";
      return false;
    }
    range.endLine = 0;
    range.endCol = 0;
    return true;
  }
  LONG line = 0;
  // Text that is neither a pair nor a number falls through to the pair parse below, whose message
  // names both forms.
  if (options.to.find(',') == std::string::npos && ParseNumber(options.to, line)) {
    // Through the line end: the empty range before the next line, which
    // must have a number too.
    if (line < 1 || line == std::numeric_limits<LONG>::max()) {
      why = "--to LINE takes a line from 1 to 2147483646, not \"" + options.to + "\"";
      return false;
    }
    if (needOrder && line < range.startLine) {
      why = "--to " + options.to + " ends before " + fromName + " " + options.from + " begins";
      return false;
    }
    range.endLine = line + 1;
    range.endCol = -1;
    return true;
  }
  if (!ParseModulePosition(options.to, range.endLine, range.endCol)) {
    why = PositionUsage("--to", options.to, true);
    return false;
  }
  // Equal places pass: --from 3,4 --to 3,4 is not refused.
  if (needOrder && Before(range.endLine, range.endCol, range.startLine, range.startCol)) {
    why = "--to " + options.to + " ends before " + fromName + " " + options.from + " begins";
    return false;
  }
  return true;
}
