#pragma once
// Positions and ranges in the editor's terms and the controller's, converted
// through offsets into one Text.
//
// Editor: line and character from 0, characters in UTF-16 units, ranges
// [start, end). Controller: line from 1, column from 0 in characters (one
// UTF-16 unit each), ranges {first, last} with both characters included; the
// empty range at a point is (l, c-1), column -1 being before a line's first
// character; {0,0,0,0} is no range.
#include <cstdint>
#include <optional>

#include "RobKorvoModule.h"
#include "tools/lsp/text/Text.h"

namespace lsp {

struct LspPosition {
  uint32_t line = 0;
  uint32_t character = 0;
  bool operator==(const LspPosition& o) const { return line == o.line && character == o.character; }
};
struct LspRange {
  LspPosition start, end;
  bool operator==(const LspRange& o) const { return start == o.start && end == o.end; }
};

struct ControllerPosition {
  LONG line = 0;
  LONG column = 0;
  bool operator==(const ControllerPosition& o) const { return line == o.line && column == o.column; }
  bool operator<(const ControllerPosition& o) const { return line != o.line ? line < o.line : column < o.column; }
  bool operator<=(const ControllerPosition& o) const { return !(o < *this); }
};
struct ControllerRange {
  ControllerPosition first, last;
  bool operator==(const ControllerRange& o) const { return first == o.first && last == o.last; }
  bool operator!=(const ControllerRange& o) const { return !(*this == o); }
  bool IsNone() const { return *this == ControllerRange{}; }
  // Holds other, the two not equal.
  bool StrictlyHolds(const ControllerRange& o) const { return first <= o.first && o.last <= last && *this != o; }
  bool Holds(const ControllerPosition& p) const { return first <= p && p <= last; }
};

// Offsets [begin, end) of a Text.
struct OffsetRange {
  size_t begin = 0, end = 0;
  bool operator==(const OffsetRange& o) const { return begin == o.begin && end == o.end; }
};

// A character past a line's end is its end; a line past the last is the
// text's end. Nullopt for a character between the two units of a surrogate
// pair (the request's parameters are invalid).
std::optional<size_t> OffsetOfLsp(const Text& text, LspPosition p);
// An offset between a CR and its LF is the line's end.
LspPosition LspOfOffset(const Text& text, size_t offset);

// The offset of a character, or of the module's end point; nullopt for
// anything else (the controller refuses it too).
std::optional<size_t> OffsetOfController(const Text& text, ControllerPosition p);
// The character at offset; the text's size gives the module's end point.
ControllerPosition ControllerOfOffset(const Text& text, size_t offset);
// (lines+1, 0) after a final line end, (lines, length) otherwise, (1, 0) for
// the empty module.
ControllerPosition EndPoint(const Text& text);

// [s, e) as {s, e-1}, so a range ending at a line start ends on the LF before
// it; an empty range is (l, c-1) at its point. Nullopt where either end is
// invalid or the end comes before the start.
std::optional<ControllerRange> ControllerRangeOfLsp(const Text& text, const LspRange& range);
std::optional<OffsetRange> OffsetsOfController(const Text& text, const ControllerRange& range);
// Nullopt for {0,0,0,0} and for a range that names no characters of text.
std::optional<LspRange> LspRangeOfController(const Text& text, const ControllerRange& range);
ControllerRange ControllerRangeOfOffsets(const Text& text, OffsetRange range);
LspRange LspRangeOfOffsets(const Text& text, OffsetRange range);

// As the component's records carry it (column -1 is 0xFFFFFFFF there).
RobPosExt ToRobPosExt(const ControllerRange& range);

// Where a symbol query looks: with the cursor just after a name (the
// character at offset is no name character and the one before is), on the
// name's last character.
size_t WordPositionFor(const Text& text, size_t offset);

}  // namespace lsp
