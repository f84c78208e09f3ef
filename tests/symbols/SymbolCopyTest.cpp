// Copy, release and the owners of symbol records. Leaks and shared strings
// show up under the sanitizer and valgrind runs of these tests.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/records/RecordOwners.h"
#include "core/wire/SymbolRecord.h"
#include "tests/symbols/SymbolText.h"

namespace {

using symtest::Describe;

// One full record (mask 15, version 2) of every type.
const char* const kEveryType[] = {
    "a;/t/a;ATM;1;8;1;/t/num;num;2;2;77;",
    "b;/t/b;REC;0;1;24;3;5;0;6;-4;",
    "c;/t/c;ALI;1;1;0;/t/num;num;1;2;9;",
    "d;/t/d;RCP;0;0;/t/pos;pos;2;12;",
    "e;/t/e;CON;1;0;1;/t/num;num;2;1;0;3;4;",
    "f;/t/f;VAR;1;0;1;/t/num;num;1;1;0;16;7;5;",
    "g;/t/g;PER;0;1;1;1;/t/num;num;1;0;1;0;6;",
    "h;/t/h;PAR;0;0;/t/num;num;1;2;1;3;1;0;",
    "i;/t/i;LAB;0;",
    "j;/t/j;FOR;0;",
    "k;/t/k;FUN;0;1;0;/t/num;num;2;100;1;",
    "l;/t/l;PRC;0;1;3;0;2;",
    "m;/t/m;TRP;0;0;5;1;",
    "n;/t/n;MOD;0;0;1;0;0;0;1;n.mod;1700000000;1;42;",
    "o;/t/o;TSK;1;17;",
};

void Parse(const char* record, RobSymbol* symbol) {
  const Utf16String text = W(record);
  WireCursor<OLECHAR> cursor(text.data(), text.data() + text.size());
  ASSERT_EQ(ParseSymbol(15, 2, cursor, symbol).Hr(), S_OK) << record;
}

TEST(CopyRobSymbol, EveryTypeIsCopiedDeepAndOutlivesItsSource) {
  for (const char* record : kEveryType) {
    CRecord<RobSymbol> source;
    Parse(record, source.Get());
    const std::string before = Describe(*source.Get());
    CRecord<RobSymbol> copy;
    ASSERT_EQ(CopyRobSymbol(copy.Get(), source.Get()), S_OK) << record;
    EXPECT_NE(copy->name, source->name);
    EXPECT_NE(copy->symbolURL, source->symbolURL);
    EXPECT_NE(copy->props.pProps, source->props.pProps);
    // Freeing the source first: a string the copy shared would be read after free.
    source.Clear();
    EXPECT_EQ(Describe(*copy.Get()), before) << record;
  }
}

TEST(CopyRobSymbol, NullsStayNullAndByteLengthsSurvive) {
  RobSymbol empty = {};
  empty.props.type = RobSymbolType_Label;
  empty.props.named = 3;
  CRecord<RobSymbol> copy;
  ASSERT_EQ(CopyRobSymbol(copy.Get(), &empty), S_OK);
  EXPECT_EQ(Describe(*copy.Get()), "~|~|LAB|3|-");

  // A name of three bytes: the copy keeps the odd byte length.
  CRecord<RobSymbol> odd;
  odd->name = SysAllocStringByteLen("abc", 3);
  ASSERT_EQ(CopyRobSymbol(copy.Get(), odd.Get()), S_OK);
  ASSERT_NE(copy->name, nullptr);
  EXPECT_EQ(SysStringByteLen(copy->name), 3u);
  EXPECT_EQ(std::memcmp(copy->name, "abc", 3), 0);

  EXPECT_EQ(CopyRobSymbol(nullptr, &empty), E_POINTER);
  EXPECT_EQ(CopyRobSymbol(copy.Get(), nullptr), E_POINTER);
}

TEST(FreeRobSymbol, LeavesStringsAndBlockNullAndTheRestAsItWas) {
  RobSymbol symbol;
  Parse("n;/u;CON;1;0;1;/t/num;num;2;1;0;3;4;", &symbol);
  FreeRobSymbol(&symbol);
  EXPECT_EQ(Describe(symbol), "~|~|CON|1|-");
  FreeRobSymbol(&symbol);  // a second release finds nothing to free
  FreeRobSymbol(nullptr);

  // A block whose type is no record type is freed without looking inside.
  RobSymbol odd = {};
  odd.props.type = RobSymbolType_Routine;
  odd.props.pProps = static_cast<RobSymbolProperties*>(CoTaskMemAlloc(sizeof(RobSymbolProperties)));
  std::memset(odd.props.pProps, 0xCD, sizeof(RobSymbolProperties));
  FreeRobSymbol(&odd);
  EXPECT_EQ(odd.props.pProps, nullptr);
}

TEST(SymbolOwners, AttachTakesAndZeroesTheSourceDetachReleasesTheDestination) {
  CRecord<RobSymbol> holder;
  RobSymbol first;
  Parse("a;/a;VAR;1;0;1;/t/num;num;0;1;0;16;5;", &first);
  holder.Attach(&first);
  EXPECT_EQ(Describe(first), "~|~|NONE|0|-");
  RobSymbol second;
  Parse("b;/b;TSK;0;9;", &second);
  holder.Attach(&second);  // the first record is released here
  EXPECT_EQ(Describe(*holder.Get()), "'b'|'/b'|TSK|0|{change_count=9}");

  RobSymbol out;
  Parse("c;/c;MOD;0;0;1;0;0;0;1;c.mod;1;1;2;", &out);
  holder.Detach(&out);  // what `out` held is released, the held record moves
  EXPECT_EQ(Describe(out), "'b'|'/b'|TSK|0|{change_count=9}");
  EXPECT_EQ(Describe(*holder.Get()), "~|~|NONE|0|-");

  // An [out] parameter holds whatever the caller left there: GiveTo writes
  // over it without freeing it.
  holder.Attach(&out);
  RobSymbol caller;
  std::memset(&caller, 0xA5, sizeof(caller));
  holder.GiveTo(&caller);
  EXPECT_EQ(Describe(caller), "'b'|'/b'|TSK|0|{change_count=9}");
  EXPECT_EQ(Describe(*holder.Get()), "~|~|NONE|0|-");
  FreeRobSymbol(&caller);
}

template <class Ex, class Read>
void CheckPropertiesOwner(Read read) {
  CRecord<Ex> holder;
  Ex first = {};
  first.type = RobSymbolType_Atomic;
  read(W("1;8;1;/t/num;num;2;2;77;"), &first);
  ASSERT_NE(first.pProps, nullptr);
  holder.Attach(&first);
  EXPECT_EQ(first.pProps, nullptr);
  EXPECT_EQ(first.type, RobSymbolType_NoSymbol);

  Ex out = {};
  out.type = RobSymbolType_Module;
  read(W("0;0;1;0;0;0;1;m.mod;1;1;2;"), &out);
  holder.Detach(&out);  // the module block and its file name are released
  EXPECT_EQ(out.type, RobSymbolType_Atomic);
  EXPECT_EQ(symtest::DescribeProps(out),
            "ATM|1|{size=8 valtyp=1 typurl='/t/num' dattyp='num' storage=2 arltyp=2 key=77 refcount=0}");
  EXPECT_EQ(holder->pProps, nullptr);

  // A half-read block still owns the strings read before the failure.
  CRecord<Ex> half;
  half->type = RobSymbolType_Alias;
  read(W("0;1;0;/t/num;num;x;"), half.Get());
  EXPECT_NE(half->pProps, nullptr);
  holder.Attach(&out);
}

TEST(SymbolOwners, PropertiesOwnersReleaseTheBlockWithItsStrings) {
  CheckPropertiesOwner<RobSymbolPropertiesEx>([](const Utf16String& text, RobSymbolPropertiesEx* props) {
    WireCursor<OLECHAR> cursor(text.data(), text.data() + text.size());
    RobSymbol scratch = {};
    scratch.props = *props;
    ParseSymbolProperties(8, 1, cursor, &scratch).Hr();
    *props = scratch.props;
  });
  CheckPropertiesOwner<RobSymbolPropertiesEx2>([](const Utf16String& text, RobSymbolPropertiesEx2* props) {
    WireCursor<OLECHAR> cursor(text.data(), text.data() + text.size());
    ParseSymbolProperties2(8, 1, cursor, props).Hr();
  });
}

}  // namespace
