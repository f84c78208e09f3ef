#pragma once
// What the symbol search and information tests share: a helper seen through
// IRobKorvoSymbolSearch2 and IRobKorvoSymbolInfo2, search properties with the
// defaults that send nothing, and the enumerator's elements as one string.
#include <windows.h>

#include <string>

#include "RobKorvoModule.h"
#include "base/records/RecordOwners.h"
#include "tests/support/HelperFixture.h"
#include "tests/support/RecordingCallback.h"
#include "tests/symbols/SymbolText.h"

// Every category flag set, block search, no position, no URL: no items.
inline RobSymbolSearchProperties DefaultSearchProps() {
  RobSymbolSearchProperties p{};
  p.searchMethod = RobSymbolSearchMethod_Block;
  p.readonly = p.readWrite = p.loopVariable = 1;
  p.builtin = p.installed = 1;
  p.localVisibility = p.globalVisibility = 1;
  p.output = RobSymbolSearchOutput_NoProps;
  return p;
}

// "name|url|TYPE|named|{...}" per element, separated by " / "; "<none>"
// without an enumerator. The elements are read with RemNext and freed.
inline std::string Elements(IEnumRobSymbol* symbols) {
  if (symbols == nullptr) return "<none>";
  std::string out;
  for (;;) {
    CRecord<RobSymbol> one;
    ULONG fetched = 0;
    const HRESULT hr = symbols->RemNext(1, one.Get(), &fetched);
    if (fetched == 0) break;
    if (!out.empty()) out += " / ";
    out += symtest::Describe(*one.Get());
    if (hr != S_OK) break;
  }
  return out;
}

inline std::string Retrieval(const RobRetrievalParams& r) {
  return std::to_string(r.mark) + "," + std::to_string(r.noOfElts) + "," + std::to_string(r.bLast);
}

// An answer as a caller hands it to an unpack operation.
using CSymbolAnswer = CAnswerVariant;

// The allocation sweeps' search answer: two records with every part, names,
// URLs and texts in their blocks; how it reads (records, retrieval, change
// count) and what a failed run leaves.
inline const char* const kListAnswer =
    "15;3;2;1;#2;reg1;/T/M/reg1;VAR;1;0;1;/KORVO/num;num;1;0;0;16;5;1;"
    "speed;/T/M/r/speed;PAR;1;0;/KORVO/speeddata;speeddata;1;1;0;1;0;0;";
inline const char* const kListRead =
    "'reg1'|'/T/M/reg1'|VAR|1|{linked=0 local=1 typurl='/KORVO/num' dattyp='num' ndim=1 dim0=5 dim1=0 dim2=0 ro=0 "
    "storage=0 heap=16 refcount=0} / 'speed'|'/T/M/r/speed'|PAR|1|{linked=0 typurl='/KORVO/speeddata' "
    "dattyp='speeddata' required=1 mode=1 ndim=0 parnum=1 altnum=0 heap=0 refcount=0} 3,2,1 none";
inline const char* const kListFailed = "<none> 9,9,9 none";

class SymbolTest : public HelperTest {
 protected:
  void SetUp() override {
    HelperTest::SetUp();
    search = As<IRobKorvoSymbolSearch2>(module.Get(), IID_IRobKorvoSymbolSearch2);
    info = As<IRobKorvoSymbolInfo2>(module.Get(), IID_IRobKorvoSymbolInfo2);
  }

  ComPtr<IRobKorvoSymbolSearch2> search;
  ComPtr<IRobKorvoSymbolInfo2> info;
  RecordingCallback callback;
};
