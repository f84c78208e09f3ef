// Every allocation of the record readers and of the copy failing in turn:
// E_OUTOFMEMORY, nothing half-delivered, nothing leaked (the sanitizer and
// valgrind runs see leaks). Uses the Linux COM layer's allocation hooks.
#include <gtest/gtest.h>

#include <robcom_testing.h>

#include <string>

#include "base/records/RecordOwners.h"
#include "core/wire/SymbolRecord.h"
#include "tests/symbols/SymbolText.h"

namespace {

using symtest::Describe;

// Records with the most allocations: name, URL, block and two or one texts.
const char* const kRecords[] = {
    "f;/t/f;VAR;1;0;1;/t/num;num;1;1;0;16;7;5;",
    "n;/t/n;MOD;0;0;1;0;0;0;1;n.mod;1700000000;1;42;",
    "i;/t/i;LAB;0;",
};

TEST(SymbolAllocationFailure, CopyRobSymbolDeliversNothing) {
  for (const char* record : kRecords) {
    const Utf16String text = W(record);
    WireCursor<OLECHAR> cursor(text.data(), text.data() + text.size());
    CRecord<RobSymbol> source;
    ASSERT_EQ(ParseSymbol(15, 2, cursor, source.Get()).Hr(), S_OK);
    const std::string expected = Describe(*source.Get());

    RobSymbol copy;
    const ULONG runs = RobComForEachAllocationFailure([&] { return CopyRobSymbol(&copy, source.Get()); },
                                                      [&](HRESULT hr, bool failed) {
                                                        if (failed) {
                                                          EXPECT_EQ(hr, E_OUTOFMEMORY) << record;
                                                          EXPECT_EQ(copy.name, nullptr);
                                                          EXPECT_EQ(copy.symbolURL, nullptr);
                                                          EXPECT_EQ(copy.props.pProps, nullptr);
                                                        } else {
                                                          EXPECT_EQ(hr, S_OK);
                                                          EXPECT_EQ(Describe(copy), expected);
                                                        }
                                                        FreeRobSymbol(&copy);
                                                      });
    EXPECT_GE(runs, 3u) << record;
  }
}

TEST(SymbolAllocationFailure, ParseSymbolReportsEveryFailedAllocation) {
  for (const char* record : kRecords) {
    const Utf16String text = W(record);
    std::string expected;
    {
      WireCursor<OLECHAR> cursor(text.data(), text.data() + text.size());
      CRecord<RobSymbol> whole;
      ASSERT_EQ(ParseSymbol(15, 2, cursor, whole.Get()).Hr(), S_OK);
      expected = Describe(*whole.Get());
    }
    CRecord<RobSymbol> symbol;
    RobComForEachAllocationFailure(
        [&] {
          symbol.Clear();
          WireCursor<OLECHAR> cursor(text.data(), text.data() + text.size());
          return ParseSymbol(15, 2, cursor, symbol.Get()).Hr();
        },
        [&](HRESULT hr, bool failed) {
          // A text field of the block that could not be made is a failure
          // too, never a record with a silent null.
          EXPECT_EQ(hr, failed ? E_OUTOFMEMORY : S_OK) << record;
          if (!failed) {
            EXPECT_EQ(Describe(*symbol.Get()), expected);
          }
        });
  }
}

}  // namespace
