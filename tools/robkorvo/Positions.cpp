/*
 * Turns typed positions into a CRangeArg. ToRange reads the start, then picks the form of the end
 * by its text: empty, a lone line, or a pair. ParsePosition splits a pair at the first comma and
 * ParseNumber takes each half. The outputs count only when the result is true, since a pair may
 * fail after its line was already written.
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
  if (text.empty() || error != std::errc() || stop != end) return false;
  value = parsed;
  return true;
}

bool ParsePosition(const std::string& text, LONG& line, LONG& col) {
  const size_t comma = text.find(',');
  if (comma == std::string::npos) return false;
  return ParseNumber(text.substr(0, comma), line) && ParseNumber(text.substr(comma + 1), col);
}

namespace {

const char kFits[] = " (numbers from -2147483648 to 2147483647)";

}  // namespace

bool ToRange(const RangeOptions& options, const char* fromName, bool needEnd, CRangeArg& range, std::string& why) {
  if (!ParsePosition(options.from, range.startLine, range.startCol)) {
    why = std::string(fromName) + " takes LINE,COLUMN" + kFits + ", not \"" + options.from + "\"";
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
  // A text without a comma that is no number falls through to ParsePosition, which refuses it, so
  // one message covers both forms.
  if (options.to.find(',') == std::string::npos && ParseNumber(options.to, line)) {
    // Through the line end: the empty range before the next line, which
    // must have a number too.
    if (line == std::numeric_limits<LONG>::max()) {
      why = "--to LINE takes a line below 2147483647, not \"" + options.to + "\"";
      return false;
    }
    range.endLine = line + 1;
    range.endCol = -1;
    return true;
  }
  if (!ParsePosition(options.to, range.endLine, range.endCol)) {
    why = std::string("--to takes LINE,COLUMN or LINE") + kFits + ", not \"" + options.to + "\"";
    return false;
  }
  return true;
}
