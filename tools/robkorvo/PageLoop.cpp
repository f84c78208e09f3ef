/*
 * Drives paged retrievals through callbacks: the caller's page function sends each request, and
 * the loops here decide whether to ask again, start over or stop. The list loop carries the mark
 * from one answer to the next request in a single params struct, while the text loop works out
 * each new start from the range the last page reported.
 */
#include "tools/robkorvo/PageLoop.h"

PagesEnd ReadListPages(const char* what, const ListPage& page, std::string& why) {
  RobRetrievalParams params{};
  for (int n = 0; n < kMostPages; ++n) {
    params.noOfElts = kPageSize;  // the answer wrote back how many it held
    // Kept because the call may overwrite params.mark: sent with 10 and answered with 10, a page
    // that is not the last ends the list as Stuck.
    const ULONG mark = params.mark;
    if (!page(params)) return PagesEnd::Failed;
    if (params.bLast != 0) return PagesEnd::Read;
    if (params.mark <= mark) {
      why = std::string("the answer of ") + what + " kept its mark at " + std::to_string(params.mark) +
            " without saying it was the last page: the list cannot go on";
      return PagesEnd::Stuck;
    }
  }
  why = std::string("the answers of ") + what + " did not reach the last page in " + std::to_string(kMostPages) +
        " pages";
  return PagesEnd::Stuck;
}

namespace {

bool Before(const RobPos& a, const RobPos& b) {
  return static_cast<LONG>(a.line) != static_cast<LONG>(b.line) ? static_cast<LONG>(a.line) < static_cast<LONG>(b.line)
                                                                : static_cast<LONG>(a.col) < static_cast<LONG>(b.col);
}

}  // namespace

TextEnd ReadTextPages(const RobPosExt& range, const TextPage& page, const TextSink& sink, CTextRead& read) {
  for (int attempt = 0; attempt < kTextAttempts; ++attempt) {
    read = CTextRead();
    RobPosExt next = range;
    for (;;) {
      CTextPage got;
      if (!page(next, got)) return TextEnd::Failed;
      // Checked before the sink sees the page, so no text of the new version is joined to the old.
      if (read.pages > 0 && got.cc != read.cc) break;  // another version: start over
      if (!sink(got.text, got.length, read.pages == 0)) return TextEnd::Stopped;
      if (read.pages == 0) read.cc = got.cc;
      ++read.pages;
      read.status = got.status;
      if (got.length > 0) {
        if (!read.anyText) read.first = got.range.startPos;
        read.last = got.range.endPos;
        read.anyText = true;
      }
      read.characters += got.length;
      if (got.status != RobRetrievalStatus_BufferFull) return TextEnd::Read;
      // Must come before the last character is read: with length 0 the index below would wrap.
      if (got.length == 0) return TextEnd::NoProgress;
      // A range names its last character: go on after it, on the next line
      // when the page ended with its line end.
      const bool lineEnd = got.text[got.length - 1] == OLESTR('\n');
      // A page ending at 12,4 goes on at 12,5, or at 13,0 when that character is the line feed.
      RobPos after = got.range.endPos;
      after.line = lineEnd ? after.line + 1 : after.line;
      after.col = lineEnd ? 0 : after.col + 1;
      if (!Before(next.startPos, after)) return TextEnd::NoProgress;
      next.startPos = after;
    }
  }
  return TextEnd::Changing;
}
