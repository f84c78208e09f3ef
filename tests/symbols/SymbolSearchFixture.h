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
