// The answer readers of the symbol search and information family.
#include "fuzz/ReaderTable.h"

#include "enum/EnumArray.h"
#include "symbols/SymbolAnswers.h"
#include "symbols/SymbolList.h"

namespace {

void ReadSearch(Utf16View answer) {
  CSymbolSearchHeader header;
  CRobEnumArray<RobSymbol> records;
  if (!ReadSymbolSearchHeader(answer, header)) return;
  Check(header.recordsAt <= answer.size());
  Check(header.level >= 0 && header.level <= 15);
  // Level 0 ends here with only the header checked. Levels 1 to 15 go on to read the records
  // twice, once into an array and once through a source.
  if (header.level != 0) {
    // The announced count was held against the characters left.
    Check(header.count <= answer.size());
    const CStatus read = ReadSymbolRecords(answer, header, records);
    // An accepted read is all or nothing: the array must hold exactly the announced number, so a
    // reader that stops early has to refuse.
    if (read) Check(records.Count() == header.count);
    // The list an enumerator keeps is refused or accepted as the records are,
    // for the same reason, and makes every record.
    CRobElementSource<RobSymbol>* source = nullptr;
    const CStatus kept = ReadSymbolList(answer, header, &source);
    Check(bool(kept) == bool(read) && (read || kept.Hr() == read.Hr()));
    if (source != nullptr) {
      size_t at = source->First();
      for (ULONG i = 0; i < source->Count(); ++i) {
        // Each pass makes its record in a new owner, so none is written over the one before; at
        // carries the start of the next record from one Make to the next.
        CRecord<RobSymbol> made;
        Check(SUCCEEDED(source->Make(at, *made.Get(), &at)));
      }
      source->Release();
    }
  }
}

void ReadProperties(Utf16View answer) {
  CRecord<RobSymbolPropertiesEx> props;
  if (ReadSymbolPropertiesAnswer(answer, props)) Check(props->pProps != nullptr);
}

// The type comes back twice, in the record and through the separate output, and the two must
// agree. The output starts as RobSymbolType_NoSymbol, so a reader that accepts without setting it
// traps unless the record holds that same value.
void ReadProperties2(Utf16View answer) {
  CRecord<RobSymbolPropertiesEx2> props;
  RobSymbolType type = RobSymbolType_NoSymbol;
  if (ReadSymbolProperties2Answer(answer, props, &type)) Check(props->pProps != nullptr && props->type == type);
}

const char* const kSearchSeeds[] = {
    "0;12;0;1;",
    "7;0;2;0;a;/T/M/a;VAR;b;/T/M/b;LAB;",
    "15;0;1;1;#2;p;/T/M/r/p;PAR;1;0;/KORVO/num;num;1;1;0;1;0;0;",
    "15;3;3;1;#1;v;/T/v;VAR;1;0;1;/KORVO/num;num;2;0;0;16;4;5;c;/T/c;CON;0;1;;num;1;0;0;3;"
    "m;/T/m;MOD;0;0;1;0;0;0;m.mod;1700000000;1;42;",
    "13;0;2;0;#0;t;TSK;0;a;b;c;1;f;FUN;1;0;1;/KORVO/num;num;2;100;1;",
    "12;0;1;-5;#1;TSK;0;7;",
    "7;0;4294967295;1;a;/a;VAR;",
    "9;0;1;0;a;0;",
    "7;0;1;0;#x;a;/a;VAR;",
    "7;0;",
    nullptr,
};
// Both property rows use this list, so each text reaches the two readers; either may refuse it
// without tripping a check.
const char* const kPropertiesSeeds[] = {
    "#1;TSK;0;5;",
    "TSK;0;a;b;c;5;",
    "#2;VAR;1;0;1;/KORVO/num;num;1;0;0;16;5;1;",
    "#1;PER;1;0;1;1;/KORVO/robtarget;robtarget;2;0;1;0;10;3;4;",
    "ATM;0;8;1;/KORVO/num;num;2;2;17;",
    "REC;0;1;24;1;3;0;1;7175;",
    "ALI;1;0;0;/KORVO/num;num;0;2;5;",
    "RCP;0;0;/KORVO/num;num;2;8;",
    "#0;MOD;0;0;1;0;0;0;m.mod;1700000000;1;x;42;",
    "PRC;1;1;3;0;TRP;0;2;0;LAB;0;",
    "#x",
    "XYZ;0;",
    nullptr,
};

const CReaderRow kRows[] = {
    {"symbol search", &ReadSearch, kSearchSeeds},
    {"symbol properties", &ReadProperties, kPropertiesSeeds},
    {"symbol properties 2", &ReadProperties2, kPropertiesSeeds},
};

}  // namespace

CReaderRows SymbolReaderRows() { return RowsOf(kRows); }
