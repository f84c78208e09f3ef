// The text family's readers and the answer pieces of core/wire.
#include "fuzz/ReaderTable.h"

#include "core/wire/ChangeCount.h"
#include "core/wire/ListHeader.h"
#include "core/wire/Positions.h"
#include "text/ChangeCount.h"
#include "text/ModuleAttributes.h"
#include "text/ModuleChange.h"
#include "text/PersistentSync.h"
#include "text/SearchText.h"
#include "text/TextExtent.h"
#include "text/TextRange.h"
#include "text/WholeModuleTransfer.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// A view a reader returns lies within the answer (or is empty).
void CheckWithin(Utf16View part, Utf16View answer) {
  if (part.empty()) return;
  Check(part.data() >= answer.data() && part.data() + part.size() <= answer.data() + answer.size());
}

// The parsed value is dropped: this row looks for faults during the read, not for a particular
// result.
void ReadChangeCountField(Utf16View answer) { ParseChangeCount(answer); }

void ReadRangeList(Utf16View answer) {
  size_t pos = 0;
  CListHeader header;
  // The header and the ranges share one pos, so the first range is read from where the header
  // ended.
  if (!ReadListHeader(answer, &pos, &header)) return;
  Check(pos <= answer.size());
  // An announced count of 4294967295 with only "{1" behind it costs one failed read if the header
  // is accepted, since the loop stops at the first range that is refused.
  for (ULONG i = 0; i < header.noOfElts; ++i) {
    RobPosExt range{};
    const size_t before = pos;
    if (!ReadPositionRange(answer, &pos, &range)) break;
    Check(pos > before && pos <= answer.size());
  }
}

void ReadAttributes(Utf16View answer) {
  ULONG attributes = 0;
  ReadModuleAttributes(answer, attributes);
  // The highest value that passes is 63, six bits all set. This is checked after a refusal too, so
  // the reader may not leave higher bits behind; the preset 0 passes.
  Check(attributes < 64);
}

void ReadExtent(Utf16View answer) {
  CTextExtent extent;
  ReadTextExtent(answer, extent);
}

void ReadCount(Utf16View answer) {
  ULONG cc = 0;
  ReadChangeCountAnswer(answer, cc);
}

// Both readers get the same text, so an answer meant for one is also tried on the other. Each has
// its own output, and neither depends on the other's result.
void ReadSync(Utf16View answer) {
  ULONG cc = 0;
  LONG status = 0;
  ReadSyncPersAnswer(answer, cc);
  ReadSyncPersStatus(answer, status);
}

void ReadChange(Utf16View answer) {
  CModuleChange change;
  if (ReadModuleChange(answer, change)) {
    CheckWithin(change.newName, answer);
    // The last seed's name has 26 letters and 10 digits, 36 characters, so it must be refused or
    // the reader breaks this limit.
    Check(change.newName.size() <= 32);
  }
}

void ReadRange(Utf16View answer) {
  CTextRangeAnswer got;
  // The view is checked only on success; after a refusal got.text carries no promise.
  if (ReadTextRange(answer, got)) CheckWithin(got.text, answer);
}

void ReadSearch(Utf16View answer) {
  CSearchTextAnswer got;
  ReadSearchText(answer, got);
}

void ReadWholeText(Utf16View answer) {
  CTextAnswer got;
  // Seeds carry either -Text or -FilePath. Both views are checked all the same, because a field
  // the answer lacks passes as long as its view is empty.
  if (ReadTextAnswer(answer, got)) {
    CheckWithin(got.text, answer);
    CheckWithin(got.controllerPath, answer);
    Check(got.controllerPath.size() <= 200);
  }
}

// Used by two rows, the change count field and the change count answer. 4294967295 is the largest
// value a ULONG holds, and -1 lies below its range.
const char* const kCountSeeds[] = {"-CC 7", "x -CC 4294967295", "-CC -1", "-CC", "", nullptr};
const char* const kListSeeds[] = {"-noelts,all,mark,cc 2,1,0,5 {1,0,2,3} {4,5,6,7}", "-noelts,all,mark,cc 4294967295,0,0,0 {1",
                                  "-noelts,all,mark,cc 1,1", nullptr};
const char* const kAttributeSeeds[] = {"101001", "10x", "1", "", nullptr};
const char* const kExtentSeeds[] = {"34,70 -CC 3", "34,", "-CC 1", nullptr};
const char* const kSyncSeeds[] = {"-Status 1 -CC 2", "-Status x", "-CC", nullptr};
const char* const kChangeSeeds[] = {"-NewModuleName Mod2 -CC 8", "-NewModuleName ", "-CC 1",
                                    "-NewModuleName ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -CC 1", nullptr};
const char* const kRangeSeeds[] = {"-Head 1,0;3,0;2;17;MODULE X", "1,0;3,0;0;text", "-Head 1,0;3,0;2;", "1,0;3", nullptr};
const char* const kSearchSeeds[] = {"12,4 -CC 9", "12", "-CC 3", nullptr};
const char* const kWholeTextSeeds[] = {"-CC 4 -Text;MODULE M\nENDMODULE", "-FilePath \"(TEMP$)/1A2B3C4D\"", "-CC 1 x",
                                       "-FilePath \"", "-Text;", nullptr};

const CReaderRow kRows[] = {
    {"change count field", &ReadChangeCountField, kCountSeeds},
    {"list header and ranges", &ReadRangeList, kListSeeds},
    {"module attributes", &ReadAttributes, kAttributeSeeds},
    {"text extent", &ReadExtent, kExtentSeeds},
    {"change count answer", &ReadCount, kCountSeeds},
    {"persistent sync", &ReadSync, kSyncSeeds},
    {"module change", &ReadChange, kChangeSeeds},
    {"text range", &ReadRange, kRangeSeeds},
    {"search text", &ReadSearch, kSearchSeeds},
    {"whole module text", &ReadWholeText, kWholeTextSeeds},
};

}  // namespace

// AllRows takes this family first, so the first row of the joined table is the change count field.
CReaderRows TextReaderRows() { return RowsOf(kRows); }
