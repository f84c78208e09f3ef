/*
 * Turns edit modes into the keywords the controller is sent, and rewrites an insertion before a
 * position as an empty replacement when "Before" may not be sent. Both lookups share one
 * bounds-checked helper, and PlaceEdit takes its keywords from the same table.
 */
#include "text/EditPlacement.h"

namespace {

// The mode's value is the index, so the order here must follow the enumeration.
const OLECHAR* const kReplaceKeywords[] = {
    OLESTR("Replace"),  // RobReplaceMode_ReplaceText
    OLESTR("Before"),   // RobReplaceMode_InsertBefore
    OLESTR("After"),    // RobReplaceMode_InsertAfter
};
const OLECHAR* const kQueryKeywords[] = {
    OLESTR("Try"),    // RobQueryMode_Try
    OLESTR("Force"),  // RobQueryMode_Force
};

template <size_t N>
const OLECHAR* Lookup(const OLECHAR* const (&table)[N], LONG value) {
  return value >= 0 && static_cast<size_t>(value) < N ? table[value] : nullptr;
}

}  // namespace

const OLECHAR* ReplaceModeKeyword(LONG mode) { return Lookup(kReplaceKeywords, mode); }
const OLECHAR* QueryModeKeyword(LONG mode) { return Lookup(kQueryKeywords, mode); }

CEditPlacement PlaceEdit(LONG mode, const RobPosExt& range, bool sendBefore) {
  if (mode != RobReplaceMode_InsertBefore || sendBefore) return {ReplaceModeKeyword(mode), range};
  RobPosExt empty = range;
  empty.endPos.line = range.startPos.line;
  empty.endPos.col = range.startPos.col - 1u;  // 32-bit wrap: column 0 gives -1 on the wire
  return {ReplaceModeKeyword(RobReplaceMode_ReplaceText), empty};
}
