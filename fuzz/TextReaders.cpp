// The text family's readers and the answer pieces of core/wire.
#include "fuzz/ReaderTable.h"

#include "core/wire/ChangeCount.h"
#include "core/wire/ListHeader.h"
#include "core/wire/Positions.h"
#include "text/ChangeCount.h"
#include "text/InitialValueWire.h"
#include "text/ModuleAttributes.h"
#include "text/ModuleChange.h"
#include "text/PersistentSync.h"
#include "text/SearchText.h"
#include "text/TextExtent.h"
#include "text/TextRange.h"
#include "text/WholeModuleTransfer.h"

namespace {

// The result is dropped: with no check here, only a fault inside the parser itself can fail this
// row.
void ReadChangeCountField(Utf16View answer) { ParseChangeCount(answer); }

void ReadRangeList(Utf16View answer) {
  size_t pos = 0;
  CListHeader header;
  if (!ReadListHeader(answer, &pos, &header)) return;
  Check(pos <= answer.size());
  // No separate test holds the count against the text, so a huge one may reach this loop. It still
  // ends early: a refused range breaks out, and each accepted one must use at least one character,
  // which allows at most answer.size() of them.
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
  // Only the six lowest bits may be set, giving 0 to 63. The test also runs after a refusal, where
  // the initial 0 passes if the reader left it alone.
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

void ReadSync(Utf16View answer) {
  ULONG cc = 0;
  LONG status = 0;
  // Both readers get the whole answer and neither result is looked at, so a text the first one
  // refuses still reaches the second.
  ReadSyncPersAnswer(answer, cc);
  ReadSyncPersStatus(answer, status);
}

void ReadChange(Utf16View answer) {
  CModuleChange change;
  if (ReadModuleChange(answer, change)) {
    CheckWithin(change.newName, answer);
    // No accepted name may exceed 32 characters. The seed running from A to Z and 0 to 9 has 36,
    // so accepting it whole would trap.
    Check(change.newName.size() <= 32);
  }
}

void ReadRange(Utf16View answer) {
  CTextRangeAnswer got;
  if (ReadTextRange(answer, got)) CheckWithin(got.text, answer);
}

// The symbol readers define a ReadSearch and kSearchSeeds too; the unnamed namespace keeps the two
// sets apart at link time.
void ReadSearch(Utf16View answer) {
  CSearchTextAnswer got;
  ReadSearchText(answer, got);
}

void ReadWholeText(Utf16View answer) {
  CTextAnswer got;
  if (ReadTextAnswer(answer, got)) {
    CheckWithin(got.text, answer);
    CheckWithin(got.controllerPath, answer);
    // An empty path passes both path checks, so an answer without one needs no case of its own.
    Check(got.controllerPath.size() <= 200);
  }
}

// Two rows share this list: the bare field parser and the reader of a whole change count answer.
const char* const kCountSeeds[] = {"-CC 7", "x -CC 4294967295", "-CC -1", "-CC", "", nullptr};
const char* const kListSeeds[] = {"-noelts,all,mark,cc 2,1,0,5 {1,0,2,3} {4,5,6,7}",
                                  "-noelts,all,mark,cc 4294967295,0,0,0 {1", "-noelts,all,mark,cc 1,1", nullptr};
const char* const kAttributeSeeds[] = {"101001", "10x", "1", "", nullptr};
const char* const kExtentSeeds[] = {"34,70 -CC 3", "34,", "-CC 1", nullptr};
const char* const kSyncSeeds[] = {"-Status 1 -CC 2", "-Status x", "-CC", nullptr};
const char* const kChangeSeeds[] = {"-NewModuleName Mod2 -CC 8", "-NewModuleName ", "-CC 1",
                                    "-NewModuleName ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -CC 1", nullptr};
const char* const kRangeSeeds[] = {"-Head 1,0;3,0;2;17;MODULE X", "1,0;3,0;0;text", "-Head 1,0;3,0;2;", "1,0;3",
                                   nullptr};
const char* const kSearchSeeds[] = {"12,4 -CC 9", "12", "-CC 3", nullptr};
const char* const kWholeTextSeeds[] = {
    "-CC 4 -Text;MODULE M\nENDMODULE", "-FilePath \"(TEMP$)/1A2B3C4D\"", "-CC 1 x", "-FilePath \"", "-Text;", nullptr};

// The list as UnpackInitialValues walks it, without the COM objects.
void ReadInitialValueList(Utf16View answer) {
  CListHeader header;
  size_t pos = 0;
  if (!ReadInitialValuesHeader(answer, header, &pos)) return;
  Check(pos <= answer.size());
  // Unlike ReadRangeList, this walk has a count test that can end it before any element is read.
  if (!CheckInitialValuesCount(answer, header.noOfElts, pos)) return;
  for (ULONG i = 0; i < header.noOfElts; ++i) {
    CInitValueText element;
    const size_t before = pos;
    if (!ReadInitialValuesElement(answer, &pos, element)) break;
    Check(pos > before && pos <= answer.size());
    CheckWithin(element.index, answer);
    CheckWithin(element.value, answer);
    // An element of the list needs an index of 1 to kMaxIndexWord characters; ReadOneInitialValue
    // checks just the upper limit.
    Check(!element.index.empty() && element.index.size() <= kMaxIndexWord);
  }
}

void ReadOneInitialValue(Utf16View answer) {
  CInitialValueAnswer got;
  if (!ReadInitialValue(answer, got)) return;
  CheckWithin(got.element.index, answer);
  CheckWithin(got.element.value, answer);
  Check(got.element.index.size() <= kMaxIndexWord);
  // The value runs to the end of the answer.
  Check(got.element.value.data() + got.element.value.size() == answer.data() + answer.size());
}

const char* const kInitialValueListSeeds[] = {
    "-noelts,all,mark,cc 2,1,2,7 {3,10,3,11} {1} 1 1 2 12;{3,13,3,14} {2} 2 1 2 34",
    "-noelts,all,mark,cc 1,0,9,1\n{1,1,1,9} {1} 0 0 9 {a, b}; c\n",
    "-noelts,all,mark,cc 1,1,1,5 {1,1,1,2} {1} 1 1 3 ab",
    "-noelts,all,mark,cc 1,1,1,5 {1,1,1,2} {1} 1 1 -1 ab",
    "-noelts,all,mark,cc 4294967295,1,0,5 {1,1,1,2} {1} 1 1 2 ab",
    "-noelts,all,mark,cc 0,1,0,7",
    nullptr};
const char* const kInitialValueSeeds[] = {"-Head {3,10,3,16} {1} 1 1 9 5 [1,2,3]", "{3,10,3,16} {1} 1 1 5 [1,2,3]",
                                          "-Head {3,10,3,16} {1} 1 1 5", "{1,1,1,1} i 2 3 4 ", nullptr};
// The read functions share one type and so do the seed lists, so the compiler accepts a row that
// pairs a reader with the wrong seeds; keep each pair matched by hand.
const CReaderRow kRows[] = {
    {"initial values", &ReadInitialValueList, kInitialValueListSeeds},
    {"initial value", &ReadOneInitialValue, kInitialValueSeeds},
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

CReaderRows TextReaderRows() { return RowsOf(kRows); }
