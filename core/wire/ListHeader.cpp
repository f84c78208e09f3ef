/*
 * Parses the four numbers that open a list answer and passes three of them on to the caller's
 * retrieval record; cc stays in the header.
 */
#include "core/wire/ListHeader.h"

#include "base/wire/Scanner.h"

bool ReadListHeader(Utf16View answer, size_t* pos, CListHeader* header) {
  if (*pos > answer.size()) return false;
  CListHeader read;
  size_t used = 0;
  if (WireScan(answer.substr(*pos), WIRE_SCAN_FORMAT("-noelts,all,mark,cc %lu,%d,%lu,%lu%n"), &read.noOfElts,
               &read.all, &read.mark, &read.cc, &used) != 4) {
    return false;
  }
  *header = read;
  *pos += used;
  return true;
}

void ApplyListHeader(const CListHeader& header, ULONG markOffset, RobRetrievalParams* retrieval) {
  retrieval->noOfElts = header.noOfElts;
  retrieval->bLast = header.all != 0 ? 1 : 0;
  // Unsigned sum: mark 10 with offset 1 gives 11.
  retrieval->mark = header.mark + markOffset;
}
