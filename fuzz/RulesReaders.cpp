// The readers of the editing rules.
#include "fuzz/ReaderTable.h"

#include "rules/RulesWire.h"

namespace {

// The template list as UnpackRulesArgs walks it.
void ReadRulesArgs(Utf16View answer) {
  WireCursor<OLECHAR> cursor(answer);
  CRulesArgsHeader header;
  if (!ParseRulesArgsHeader(cursor, header)) return;
  Check(header.version >= 0 && header.version <= 2);
  // A refusal here ends the walk before any element is parsed, which matters for a seed that
  // announces 2147483647 elements and carries one.
  if (!CheckRulesArgsCount(cursor, header)) return;
  for (LONG i = 0; i < header.count; ++i) {
    CRulesArgText element;
    const size_t before = cursor.Position();
    if (!ParseRulesArg(cursor, header.version, element)) break;
    // An accepted element must move the cursor by at least one character, so the loop accepts at
    // most answer.size() elements whatever the count says.
    Check(cursor.Position() > before && cursor.Position() <= answer.size());
    for (Utf16View text : {element.argname, element.argsym, element.datvalue, element.dattype, element.objtype}) {
      CheckWithin(text, answer);
    }
    Check(element.required == 0 || element.required == 1);
  }
}

void ReadPreferableTypes(Utf16View answer) {
  CListHeader header;
  size_t pos = 0;
  if (!ReadPreferableDataTypesHeader(answer, header, &pos)) return;
  if (!CheckPreferableDataTypesCount(answer, header.noOfElts, pos)) return;
  for (ULONG i = 0; i < header.noOfElts; ++i) {
    CPreferableTypeText element;
    const size_t before = pos;
    if (!ReadPreferableDataType(answer, &pos, element)) break;
    Check(pos > before && pos <= answer.size());
    CheckWithin(element.name, answer);
    CheckWithin(element.type, answer);
    // Both words must hold 1 to 32 characters. CheckWithin lets an empty view pass, so emptiness
    // needs its own test here.
    Check(!element.name.empty() && element.name.size() <= 32 && !element.type.empty() && element.type.size() <= 32);
  }
}

// The closing nullptr is the only end mark, since a row holds a bare pointer without a length; new
// seeds go before it.
const char* const kRulesArgsSeeds[] = {
    "[2]3 {1} {0} {1} #{{1} {TRUE} {A} {FALSE} {x} {5} {mytype} {Data} {0} {0}}",
    "[1]7 {2} {4} {0} #{{1} {FALSE} {A} {TRUE} {a} {1} {num} {Data} {0}} #{{2} {x} {B} {} {b} {2} {num} {Data} {0}}",
    "{1} {0} {1} #{{2} {TRUE} {} {TRUE} {} {v} {t} {o} {0}}",
    "{1} {0} {1} #{{x} {TRUE} {A} {TRUE} {a} {v} {t} {o} {0}}",
    "{2147483647} {0} {1} #{{1} {TRUE} {A} {TRUE} {a} {v} {t} {o} {0}}",
    "[3]1 {0} {0} {1}",
    nullptr};
const char* const kPreferableTypesSeeds[] = {
    "-noelts,all,mark,cc 2,1,0,7 -name a -type t1 -name b -type t2", "-noelts,all,mark,cc 2,0,5,7 -name a -type t1",
    "-noelts,all,mark,cc 1,1,0,7 -name nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn -type t",
    "-noelts,all,mark,cc 4294967295,0,5,7 -name a -type t", nullptr};

const CReaderRow kRows[] = {
    {"rules arguments", &ReadRulesArgs, kRulesArgsSeeds},
    {"preferable data types", &ReadPreferableTypes, kPreferableTypesSeeds},
};

}  // namespace

// RowsOf takes the row count from the array's type, so a new row needs no change here. The
// returned pointers stay valid because kRows has static storage.
CReaderRows RulesReaderRows() { return RowsOf(kRows); }
