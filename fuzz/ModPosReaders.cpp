// The answer readers of position modification and tuned data.
#include "fuzz/ReaderTable.h"

#include <cstdint>

#include "enum/EnumArray.h"
#include "modpos/ModifyPosition.h"
#include "modpos/TunedData.h"

namespace {

void ReadPossible(Utf16View answer) {
  // Starts outside 0 and 1, so a reader that reports success without storing a result trips the
  // check.
  LONG possible = 9;
  if (ReadIsModPossible(answer, possible)) Check(possible == 0 || possible == 1);
}

// The places list as its unpack reads it: the count, the array, the places.
void ReadPlaces(Utf16View answer) {
  CModPossibleCount header;
  if (!ReadModPossibleCount(answer, header)) return;
  // The announced-count rule: the array never outgrows the answer.
  Check(header.next <= answer.size());
  // The check above keeps this subtraction from wrapping, and the 64-bit product keeps a count
  // like 4294967295 from wrapping to a small one.
  Check(uint64_t(header.count) * kMinPlaceChars <= answer.size() - header.next);
  CRobEnumArray<RobPosExt> places;
  if (FAILED(places.Allocate(header.count))) return;
  ReadModPossiblePlaces(answer, header.next, places);
}

void ReadOriginal(Utf16View answer) {
  COriginalValue got;
  if (!ReadOriginalValue(answer, got)) return;
  // A value with text must be a view that starts at the answer's first character, not a copy; an
  // empty one may point anywhere.
  if (got.hasValue && !got.value.empty()) {
    Check(got.value.data() == answer.data() && got.value.size() <= answer.size());
  }
}

const char* const kPossibleSeeds[] = {"5", "0", "-3 -CC 2", "yes", "", nullptr};
const char* const kPlacesSeeds[] = {"2 7 4 7 30 9 4 9 28", "2 7 4 7 30 9 4",  "0", "1+1+2+3+4", "4294967295 1 2 3 4",
                                    "268435456",           "1 -1 2 3 4 rest", "x", nullptr};
const char* const kOriginalSeeds[] = {
    "[[500,0,400],[1,0,0,0]] -CC 31", "12.5", "12.5 -CCx", " -CC 4", "a -CC 1 b -CC 2", nullptr};

const CReaderRow kRows[] = {
    {"is modification possible", &ReadPossible, kPossibleSeeds},
    {"modifiable places", &ReadPlaces, kPlacesSeeds},
    {"original value", &ReadOriginal, kOriginalSeeds},
};

}  // namespace

CReaderRows ModPosReaderRows() { return RowsOf(kRows); }
