// The program-structure family's readers.
#include "fuzz/ReaderTable.h"

#include <type_traits>

#include "base/wire/Scanner.h"
#include "enum/EnumArray.h"
#include "structure/Declarations.h"
#include "structure/ObjectChildren.h"
#include "structure/ObjectLookup.h"
#include "structure/RoutineArguments.h"
#include "structure/SymbolAtPosition.h"
#include "base/records/RecordOwners.h"

namespace {

// One answer is read as versions 1, 2 and 3 in turn, each into its own record so that nothing
// carries over. A refusal by one version does not stop the others, and the view is checked only
// where the reader accepts.
void ReadObject(Utf16View answer) {
  for (int version = 1; version <= 3; ++version) {
    CObjectRecord got;
    if (ReadObjectRecord(answer, version, got)) CheckWithin(got.dattyp, answer);
  }
}

void ReadSymbol(Utf16View answer) {
  CRecord<RobSymbol> symbol;
  ReadSymbolAnswer(answer, *symbol.Get());
}

void ReadDeclaration(Utf16View answer) {
  CSymbolDeclaration got;
  ReadSymbolDeclaration(answer, got);
  // The result of the read is ignored, so the count must lie in 0 to 8 even after a refused
  // answer.
  Check(got.count >= 0 && got.count <= 8);
}

void ReadList(Utf16View answer) {
  CObjectList got;
  ReadObjectList(answer, got);
}

void ReadChildren(Utf16View answer) {
  CObjectChildren got;
  ReadObjectChildren(answer, got);
  Check(got.partsRead <= kMostObjectParts);
  // The limit for the type applies only once a type was read; until then the general limit above
  // is the only one. Both tests also run after a refusal.
  Check(!got.typeRead || got.partsRead <= ObjectPartCount(got.type));
}

template <class Element>
void ReadArguments(Utf16View answer) {
  CListHeader header;
  size_t pos = 0;
  if (!ReadArgumentListHeader<Element>(answer, header, &pos)) return;
  Check(pos <= answer.size());
  CRobEnumArray<Element> elements;
  const CStatus read = ReadArgumentElements(answer, pos, header.noOfElts, elements);
  if constexpr (std::is_same_v<Element, RobArgument2>) {
    // The list an enumerator keeps is refused or accepted as the array is,
    // for the same reason, and makes every element.
    CRobElementSource<RobArgument2>* source = nullptr;
    const CStatus kept = ReadArgumentList(answer, pos, header.noOfElts, &source);
    // The error codes are compared only when the array read was refused; two successes count as
    // equal even if their codes differ.
    Check(bool(kept) == bool(read) && (read || kept.Hr() == read.Hr()));
    if (source != nullptr) {
      size_t at = source->First();
      // Make receives the position of an element and writes back where the next one starts, so the
      // elements have to be made in order from First().
      for (ULONG i = 0; i < source->Count(); ++i) {
        RobArgument2 made{};
        Check(SUCCEEDED(source->Make(at, made, &at)));
        // Each pass starts from an empty element and frees the string Make put in it, or the next
        // pass would lose the pointer. SysFreeString accepts null.
        SysFreeString(made.dattyp);
      }
      // Gives back the reference that came with the pointer; without this call the source would
      // leak for each answer that produced one.
      source->Release();
    }
  }
}

// The same text goes through both element types, so each argument seed exercises two
// instantiations, and a refusal by the first does not keep the second from running.
void ReadBothArguments(Utf16View answer) {
  ReadArguments<RobArgument>(answer);
  ReadArguments<RobArgument2>(answer);
}

const char* const kObjectSeeds[] = {
    "4 1 4 18 33 2 5 num 7", "1 0 1 10 21 0 0 <NONE>", "1 2 3 4 5 6 7", "1 2 3 4 5 6 7 a\tb c", "1 2", nullptr};
const char* const kSymbolSeeds[] = {"#2;Path3;/ctrl1/KORVO/T_ROB1/MainModule/Path3;PRC;1;1;3;0;2;",
                                    "reg1;/ctrl1/KORVO/T_ROB1/user/reg1;VAR;1;0;1;/KORVO/num;num;0;0;1;16;0;", "#x;",
                                    "#1;a;b;FUN;1;0;1;/KORVO/num;num;2;100;1;", nullptr};
const char* const kDeclarationSeeds[] = {"3 4 3 30 3 21 3 29", "3 4 3", "", nullptr};
const char* const kListSeeds[] = {
    "{5,0} {12,7}", "[0] {5,0} {12,7}", "[2] {{5,0},{12,7}} {{6,2},{6,20}} {{11,2},{11,30}}",
    "[1] {5,0}",    "[2] {{5,0},{12",   nullptr};
const char* const kChildrenSeeds[] = {"[1] 21 {3,4,3,5} {3,8,3,12}",
                                      "[1] 3 {1,1,1,1} {2,2,2,2} {3,3,3,3} {4,4,4,4} {5,5,5,5} {6,6,6,6} {7,7,7,7} "
                                      "{8,8,8,8} {9,9,9,9}",
                                      "[1] 16",
                                      "[1] 46",
                                      "[2] 21",
                                      "[1] 11 {2,10,2,40}",
                                      nullptr};
const char* const kArgumentSeeds[] = {
    "-noelts,all,mark,cc 2,1,1,57 [2] 1 0 {20,12,20,16} 35 num 0 0 2 0 {20,18,20,25} 34 string 0 0",
    "-noelts,all,mark,cc 1,1,0,4 3 1 {5,2,5,9}",
    "-noelts,all,mark,cc 0,1,0,12",
    "-noelts,all,mark,cc 4000000000,1,0,5 1 0 {1,1,1,2}",
    "-noelts,all,mark,cc 3,1,0,5 [x] 1",
    nullptr};

const CReaderRow kRows[] = {
    {"object record", &ReadObject, kObjectSeeds},
    {"symbol at a position", &ReadSymbol, kSymbolSeeds},
    {"symbol declaration", &ReadDeclaration, kDeclarationSeeds},
    {"object list", &ReadList, kListSeeds},
    {"object children", &ReadChildren, kChildrenSeeds},
    {"routine arguments", &ReadBothArguments, kArgumentSeeds},
};

}  // namespace

CReaderRows StructureReaderRows() { return RowsOf(kRows); }
