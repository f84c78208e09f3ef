/*
 * Picks shared fragments out of a controller's answer with scanf-style patterns. ReadPositionRange
 * and ReadListHeader work at a cursor the caller owns and move it on success, so calls can be
 * chained along one answer, while ParseChangeCount searches the text from its start.
 * ApplyListHeader then carries a read header into the caller's record.
 */
#include "core/AnswerReaders.h"

#include <string_view>

#include "base/wire/Scanner.h"

ULONG ParseChangeCount(const CAnswerText& text) {
  static constexpr Utf16View kMarker = OLESTR("-CC ");
  const Utf16View view = text.ScanView();
  const size_t at = view.find(kMarker);
  if (at == view.npos) return kNoChangeCount;
  ULONG count = kNoChangeCount;
  if (WireScan(view.substr(at), OLESTR("-CC %lu"), &count) != 1) return kNoChangeCount;
  return count;
}

bool ReadPositionRange(const CAnswerText& text, size_t* pos, RobPosExt* range) {
  const Utf16View view = text.View();
  if (*pos > view.size()) return false;
  LONG values[4];
  size_t used = 0;
  // %n is not counted as a value, so a full match returns 4.
  if (WireScan(view.substr(*pos), OLESTR("{%d,%d,%d,%d} %n"), &values[0], &values[1], &values[2], &values[3], &used) !=
      4) {
    return false;
  }
  range->startPos.line = values[0];
  range->startPos.col = values[1];
  range->endPos.line = values[2];
  range->endPos.col = values[3];
  *pos += used;
  return true;
}

bool ReadListHeader(const CAnswerText& text, size_t* pos, CListHeader* header) {
  const Utf16View view = text.View();
  if (*pos > view.size()) return false;
  // Scanned into a local, so a partial match leaves the caller's header untouched.
  CListHeader read;
  size_t used = 0;
  if (WireScan(view.substr(*pos), OLESTR("-noelts,all,mark,cc %lu,%d,%lu,%lu%n"), &read.noOfElts, &read.all, &read.mark,
               &read.cc, &used) != 4) {
    return false;
  }
  *header = read;
  *pos += used;
  return true;
}

void ApplyListHeader(const CListHeader& header, ULONG markOffset, RobRetrievalParams* retrieval) {
  retrieval->noOfElts = header.noOfElts;
  retrieval->bLast = header.all != 0 ? 1 : 0;
  // A mark of 7 with an offset of 1 is stored as 8.
  retrieval->mark = header.mark + markOffset;
}
