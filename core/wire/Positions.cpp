/*
 * Writes positions and ranges as request arguments and reads a braced range group back out of an
 * answer.
 */
#include "core/wire/Positions.h"

#include "base/wire/Formatter.h"
#include "base/wire/Scanner.h"

Utf16String PositionArgs(const RobPos& pos) {
  return WireFormat(OLESTR("-BegPos %d,%d"), WireNumber(pos.line), WireNumber(pos.col));
}

Utf16String RangeArgs(const RobPosExt& range) {
  return WireFormat(OLESTR("-BegPos %d,%d -EndPos %d,%d"), WireNumber(range.startPos.line),
                    WireNumber(range.startPos.col), WireNumber(range.endPos.line), WireNumber(range.endPos.col));
}

bool ReadPositionRange(Utf16View answer, size_t* pos, RobPosExt* range) {
  if (*pos > answer.size()) return false;
  LONG values[4];
  // The group is whole only with its closing brace, which %n confirms.
  constexpr size_t kUnread = size_t(-1);
  // For "{1,2,3,4" four values are read but %n is not reached, so used keeps this value and the
  // range is refused.
  size_t used = kUnread;
  if (WireScan(answer.substr(*pos), WIRE_SCAN_FORMAT("{%d,%d,%d,%d} %n"), &values[0], &values[1], &values[2],
               &values[3], &used) != 4 ||
      used == kUnread) {
    return false;
  }
  // Reverses WireNumber: -1 on the wire becomes 4294967295 in the unsigned field.
  range->startPos.line = values[0];
  range->startPos.col = values[1];
  range->endPos.line = values[2];
  range->endPos.col = values[3];
  *pos += used;
  return true;
}
