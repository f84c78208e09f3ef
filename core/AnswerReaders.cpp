#include "core/AnswerReaders.h"

#include <string_view>

#include "core/wire/Scanner.h"

namespace {

std::basic_string_view<OLECHAR> View(const CAnswerText& text) {
  return std::basic_string_view<OLECHAR>(text.begin, text.Length());
}

}  // namespace

ULONG ParseChangeCount(const CAnswerText& text) {
  static constexpr std::basic_string_view<OLECHAR> kMarker = OLESTR("-CC ");
  // A null character ends the text, as it ends every scan of it.
  std::basic_string_view<OLECHAR> view = View(text);
  view = view.substr(0, view.find(OLECHAR(0)));
  const size_t at = view.find(kMarker);
  if (at == view.npos) return kNoChangeCount;
  ULONG count = kNoChangeCount;
  if (WireScan(view.substr(at), OLESTR("-CC %lu"), &count) != 1) return kNoChangeCount;
  return count;
}

bool ReadPositionRange(const CAnswerText& text, size_t* pos, RobPosExt* range) {
  const std::basic_string_view<OLECHAR> view = View(text);
  if (*pos > view.size()) return false;
  LONG values[4];
  size_t used = 0;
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
  const std::basic_string_view<OLECHAR> view = View(text);
  if (*pos > view.size()) return false;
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
  retrieval->mark = header.mark + markOffset;
}
