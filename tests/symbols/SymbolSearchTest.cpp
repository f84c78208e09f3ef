// Symbol search: the argument strings of the seven variants, the rendering of
// the search properties, the order of the checks and the search answer.
#include <functional>
#include <string>

#include "RobKorvoInternal.h"
#include "tests/symbols/SymbolSearchFixture.h"

namespace {

// Calls the symbol search interface on a helper whose controller plays back queued answers, then
// compares the request text, the out values, the error trace and what the callback heard. A test
// that expects a request binds the helper and queues the answer before the call, since a
// synchronous search reads it before returning. The tests follow a search through its stages:
// rendering of properties and criteria, the argument checks in their order, and the reading of the
// answer, directly or through the caller's own unpack.
class SymbolSearchTest : public SymbolTest {
 protected:
  // The items the properties render, seen through a type search for 1.
  std::string Items(const RobSymbolSearchProperties& props) {
    // Level 0, mark 0, no elements, last 1: the shortest answer that counts as a success, so that
    // only the request matters here.
    ctl.Answer(OLESTR("0;0;0;1;"));
    // Mark 0 and 50 elements reappear as "0 50" at the head of the request.
    RobRetrievalParams retrieval{0, {}, 50, 0};
    ComPtr<IEnumRobSymbol> symbols;
    ULONG cc = 0;
    EXPECT_EQ(S_OK, search->SearchSymbolsBySymbolTypes(nullptr, props, 1, &retrieval, symbols.Out(), &cc));
    std::string sent = OnlyRequest();
    // The head and tail are the same for every set of properties; what stands between them is what
    // the properties rendered.
    const std::string head = "Get SearchSymbols 0 50 ";
    const std::string tail = "-SymTyp 1";
    EXPECT_EQ(0u, sent.find(head)) << sent;
    EXPECT_EQ(sent.size() - tail.size(), sent.rfind(tail)) << sent;
    // The expectations above do not end the function. Without this return a short request would
    // make the length computed below wrap around.
    if (sent.size() < head.size() + tail.size()) return "<bad request " + sent + ">";
    // Items keep their trailing space: "Get SearchSymbols 0 50 -Pos 0,3 -SymTyp 1" gives "-Pos 0,3
    // ".
    return sent.substr(head.size(), sent.size() - head.size() - tail.size());
  }
};

TEST_F(SymbolSearchTest, RegularExpressionSearchSendsTheWorkedExample) {
  Bind();
  RobSymbolSearchProperties props = DefaultSearchProps();
  props.searchMethod = RobSymbolSearchMethod_Scope;
  props.pos = RobPos{10, 5};
  props.recursive = 1;
  props.output = RobSymbolSearchOutput_All;
  CBstr regExp = Bstr("^reg");
  RobRetrievalParams retrieval{0, {}, 50, 0};
  ComPtr<IEnumRobSymbol> symbols;
  ULONG cc = 0;
  ctl.Answer(OLESTR("0;0;0;1;"));
  EXPECT_EQ(S_OK,
            search->SearchSymbolsByRegularExpression(nullptr, props, regExp.Get(), &retrieval, symbols.Out(), &cc));
  EXPECT_EQ("Get SearchSymbols 0 50 -View 2 -Pos 10,5 -Recursive -Output 15 -RegExp \"^reg\"", OnlyRequest());
}

// The change is applied to fresh default properties, so items lists only what differs from them. A
// std::function is used because some changes capture a string.
struct ItemsCase {
  const char* what;
  std::function<void(RobSymbolSearchProperties&)> change;
  const char* items;
};

TEST_F(SymbolSearchTest, PropertiesRenderInTheirOrder) {
  Bind();
  CBstr block = Bstr("/ctrl1/KORVO/T_ROB1/MainModule/main");
  CBstr empty = Bstr("");
  const ItemsCase cases[] = {
      {"defaults send nothing", [](RobSymbolSearchProperties&) {}, ""},
      {"every char field clear",
       [](RobSymbolSearchProperties& p) {
         p.readonly = p.readWrite = p.loopVariable = p.builtin = p.installed = 0;
         p.localVisibility = p.globalVisibility = 0;
       },
       "-PdfCat 0 -Visi 0 -PerTyp 0 -VarTyp 0 "},
      {"every item",
       [&](RobSymbolSearchProperties& p) {
         p.searchMethod = RobSymbolSearchMethod_Stack;
         p.pos = RobPos{1, 2};
         p.blockURL = block.Get();
         p.stackFrame = 4;
         p.recursive = p.aliasEqualToBase = p.equalInReferenceContext = p.onlyUsed = 1;
         p.output = RobSymbolSearchOutput_Props;
         p.builtin = 0;
         p.localVisibility = 0;
         p.readWrite = p.loopVariable = 0;
       },
       "-View 3 -Pos 1,2 -URL /ctrl1/KORVO/T_ROB1/MainModule/main -Stack 4 -Recursive -Output 13 -EqAli -EqRef "
       "-PdfCat 2 -Visi 2 -PerTyp 2 -VarTyp 2 -OnlyUsed "},
      {"a position with line 0",
       [](RobSymbolSearchProperties& p) {
         p.pos = RobPos{0, 3};
       },
       "-Pos 0,3 "},
      {"a position with column 0",
       [](RobSymbolSearchProperties& p) {
         p.pos = RobPos{7, 0};
       },
       "-Pos 7,0 "},
      {"an empty block URL", [&](RobSymbolSearchProperties& p) { p.blockURL = empty.Get(); }, ""},
      {"output 0", [](RobSymbolSearchProperties& p) { p.output = RobSymbolSearchOutput_None; }, "-Output 0 "},
      {"output 5, not named, is accepted", [](RobSymbolSearchProperties& p) { p.output = RobSymbolSearchOutput(5); },
       "-Output 5 "},
      {"output 15", [](RobSymbolSearchProperties& p) { p.output = RobSymbolSearchOutput_All; }, "-Output 15 "},
      {"any non-zero char acts like 1",
       [](RobSymbolSearchProperties& p) {
         p.readonly = p.builtin = p.localVisibility = 'x';
         p.readWrite = p.installed = p.globalVisibility = p.loopVariable = static_cast<char>(-128);
         p.recursive = 2;
       },
       "-Recursive "},
      {"stack frame 0 and search method block send nothing",
       [](RobSymbolSearchProperties& p) {
         p.stackFrame = 0;
         p.searchMethod = RobSymbolSearchMethod_Block;
       },
       ""},
  };
  for (const ItemsCase& c : cases) {
    SCOPED_TRACE(c.what);
    RobSymbolSearchProperties props = DefaultSearchProps();
    c.change(props);
    EXPECT_EQ(c.items, Items(props));
  }
}

// The four categories over every combination of their char fields: a
// category whose flags are all set is not sent, one whose flags are all clear
// is sent as 0.
TEST_F(SymbolSearchTest, CategoriesOverEveryCombinationOfTheirFlags) {
  Bind();
  // Index: 2 x installed + builtin.
  const char* const pdfCat[] = {"-PdfCat 0 ", "-PdfCat 1 ", "-PdfCat 2 ", ""};
  // Index: 2 x globalVisibility + localVisibility.
  const char* const visi[] = {"-Visi 0 ", "-Visi 1 ", "-Visi 2 ", ""};
  // Index: 4 x loopVariable + 2 x readonly + readWrite.
  const char* const access[] = {"-PerTyp 0 -VarTyp 0 ", "-PerTyp 1 -VarTyp 1 ", "-PerTyp 2 -VarTyp 2 ", "-VarTyp 3 ",
                                "-PerTyp 0 -VarTyp 4 ", "-PerTyp 1 -VarTyp 5 ", "-PerTyp 2 -VarTyp 6 ", ""};
  for (int p = 0; p < 4; ++p) {
    for (int v = 0; v < 4; ++v) {
      for (int a = 0; a < 8; ++a) {
        RobSymbolSearchProperties props = DefaultSearchProps();
        props.installed = (p & 2) != 0;
        props.builtin = (p & 1) != 0;
        props.globalVisibility = (v & 2) != 0;
        props.localVisibility = (v & 1) != 0;
        props.loopVariable = (a & 4) != 0;
        props.readonly = (a & 2) != 0;
        props.readWrite = (a & 1) != 0;
        const std::string expected = std::string(pdfCat[p]) + visi[v] + access[a];
        ASSERT_EQ(expected, Items(props)) << "PdfCat " << p << " Visi " << v << " access " << a;
      }
    }
  }
}

// The call is a function because the variants take different arguments; the out parameters at the
// end are common to them and are supplied by the loop.
struct CriteriaCase {
  const char* what;
  std::function<HRESULT(IRobKorvoSymbolSearch2*, RobRetrievalParams*, IEnumRobSymbol**, ULONG*)> call;
  const char* criteria;
};

// The string stays owned by owner, so the returned pointer is good only until owner is assigned
// again or goes away.
BSTR Keep(CBstr& owner, const char* text) {
  owner = Bstr(text);
  return owner.Get();
}

TEST_F(SymbolSearchTest, EachVariantSendsItsCriteria) {
  Bind();
  const RobSymbolSearchProperties props = DefaultSearchProps();
  CBstr url, name, lowerUrl, reg, withNull;
  const Utf16String nulled = W("ab") + Utf16String(1, 0) + W("cd");
  withNull.Assign(nulled.data(), static_cast<UINT>(nulled.size()));
  Keep(url, "KORVO/abc");
  Keep(lowerUrl, "korvo/abc");
  Keep(name, "mytype");
  Keep(reg, "^p\"[0-9]");
  const CriteriaCase cases[] = {
      {"types",
       [&](auto* s, auto* r, auto** e, auto* cc) {
         return s->SearchSymbolsBySymbolTypes(nullptr, props, 32767, r, e, cc);
       },
       "-SymTyp 32767"},
      {"regular expression, sent unescaped",
       [&](auto* s, auto* r, auto** e, auto* cc) {
         return s->SearchSymbolsByRegularExpression(nullptr, props, reg.Get(), r, e, cc);
       },
       "-RegExp \"^p\"[0-9]\""},
      {"null regular expression",
       [&](auto* s, auto* r, auto** e, auto* cc) {
         return s->SearchSymbolsByRegularExpression(nullptr, props, nullptr, r, e, cc);
       },
       "-RegExp \"\""},
      {"a regular expression ends at its first null",
       [&](auto* s, auto* r, auto** e, auto* cc) {
         return s->SearchSymbolsByRegularExpression(nullptr, props, withNull.Get(), r, e, cc);
       },
       "-RegExp \"ab\""},
      {"data type URL",
       [&](auto* s, auto* r, auto** e, auto* cc) {
         return s->SearchSymbolsByDataType(nullptr, props, url.Get(), r, e, cc);
       },
       "-SymTyp 1264 -TypURL \"KORVO/abc\""},
      {"the URL test is case-sensitive",
       [&](auto* s, auto* r, auto** e, auto* cc) {
         return s->SearchSymbolsByDataType(nullptr, props, lowerUrl.Get(), r, e, cc);
       },
       "-SymTyp 1264 -DatTyp \"korvo/abc\""},
      {"data type name",
       [&](auto* s, auto* r, auto** e, auto* cc) {
         return s->SearchSymbolsByDataType(nullptr, props, name.Get(), r, e, cc);
       },
       "-SymTyp 1264 -DatTyp \"mytype\""},
      {"null data type is an empty name",
       [&](auto* s, auto* r, auto** e, auto* cc) {
         return s->SearchSymbolsByDataType(nullptr, props, nullptr, r, e, cc);
       },
       "-SymTyp 1264 -DatTyp \"\""},
      {"data type URL and regular expression",
       [&](auto* s, auto* r, auto** e, auto* cc) {
         return s->SearchSymbolsByDataTypeAndRegExp(nullptr, props, url.Get(), reg.Get(), r, e, cc);
       },
       "-RegExp \"^p\"[0-9]\" -SymTyp 1264 -TypURL \"KORVO/abc\""},
      {"data type name and null regular expression",
       [&](auto* s, auto* r, auto** e, auto* cc) {
         return s->SearchSymbolsByDataTypeAndRegExp(nullptr, props, name.Get(), nullptr, r, e, cc);
       },
       "-RegExp \"\" -SymTyp 1264 -DatTyp \"mytype\""},
      {"classification key",
       [&](auto* s, auto* r, auto** e, auto* cc) {
         return s->SearchSymbolsByClassificationKey(nullptr, props, 42, r, e, cc);
       },
       "-SymTyp 7175 -Key 42"},
      {"a negative key goes as its unsigned value",
       [&](auto* s, auto* r, auto** e, auto* cc) {
         return s->SearchSymbolsByClassificationKey(nullptr, props, -1, r, e, cc);
       },
       "-SymTyp 7175 -Key 4294967295"},
      {"full search by name",
       [&](auto* s, auto* r, auto** e, auto* cc) {
         return s->SearchSymbols(nullptr, props, name.Get(), 96, reg.Get(), r, e, cc);
       },
       "-RegExp \"^p\"[0-9]\" -SymTyp 96 -DatTyp \"mytype\""},
      {"full search by URL",
       [&](auto* s, auto* r, auto** e, auto* cc) {
         return s->SearchSymbols(nullptr, props, url.Get(), 0, nullptr, r, e, cc);
       },
       "-RegExp \"\" -SymTyp 0 -TypURL \"KORVO/abc\""},
      {"SearchSymbols2 adds the block types, untested",
       [&](auto* s, auto* r, auto** e, auto* cc) {
         return s->SearchSymbols2(nullptr, props, name.Get(), 7168, reg.Get(), 0xFFFFFFFF, r, e, cc);
       },
       "-RegExp \"^p\"[0-9]\" -SymTyp 7168 -DatTyp \"mytype\" -Source -1"},
      {"SearchSymbols2 by URL",
       [&](auto* s, auto* r, auto** e, auto* cc) {
         return s->SearchSymbols2(nullptr, props, url.Get(), 1, nullptr, 6, r, e, cc);
       },
       "-RegExp \"\" -SymTyp 1 -TypURL \"KORVO/abc\" -Source 6"},
  };
  for (const CriteriaCase& c : cases) {
    SCOPED_TRACE(c.what);
    ctl.Answer(OLESTR("0;3;0;1;"));
    RobRetrievalParams retrieval{7, {}, -1, 0};
    ComPtr<IEnumRobSymbol> symbols;
    ULONG cc = 0;
    EXPECT_EQ(S_OK, c.call(search.Get(), &retrieval, symbols.Out(), &cc));
    EXPECT_EQ(std::string("Get SearchSymbols 7 -1 ") + c.criteria, OnlyRequest());
    EXPECT_EQ(kNoCC, cc);
    EXPECT_EQ("3,0,1", Retrieval(retrieval));
  }
}

// A block URL of 3000 characters and an expression of 5000 in one request. Any fixed limit on the
// way would cut the text and fail the comparison.
TEST_F(SymbolSearchTest, ALongCriteriaTextIsSentWhole) {
  Bind();
  const std::string longExp(5000, 'r');
  CBstr reg = Bstr(longExp.c_str());
  CBstr block = Bstr(std::string(3000, 'u').c_str());
  RobSymbolSearchProperties props = DefaultSearchProps();
  props.blockURL = block.Get();
  ctl.Answer(OLESTR("0;0;0;1;"));
  RobRetrievalParams retrieval{0, {}, 10, 0};
  ComPtr<IEnumRobSymbol> symbols;
  ULONG cc = 0;
  EXPECT_EQ(S_OK, search->SearchSymbolsByRegularExpression(nullptr, props, reg.Get(), &retrieval, symbols.Out(), &cc));
  EXPECT_EQ("Get SearchSymbols 0 10 -URL " + std::string(3000, 'u') + " -RegExp \"" + longExp + "\"", OnlyRequest());
}

TEST_F(SymbolSearchTest, TheTypeMaskIsCheckedBeforeEverythingElse) {
  // Not bound, a callback of the wrong identity and null out pointers: the
  // mask is refused first, and the caller's callback hears it.
  RobInParams rip = callback.InParams(RobCallType_Sync, 21);
  rip.riid = &IID_IUnknown;
  const RobSymbolSearchProperties props = DefaultSearchProps();
  EXPECT_EQ(E_INVALIDARG, search->SearchSymbolsBySymbolTypes(&rip, props, 32768, nullptr, nullptr, nullptr));
  EXPECT_EQ("SearchSymbolsBySymbolTypes. Unknown symbol type 32768:RobSymbolSearchImpl[#]; ", Error());
  EXPECT_EQ(E_INVALIDARG, search->SearchSymbols(&rip, props, nullptr, 0xFFFFFFFF, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ("CRobSymbolSearch::SearchSymbols. Unknown symbol type 4294967295:RobSymbolSearchImpl[#]; ", Error());
  EXPECT_EQ(E_INVALIDARG, search->SearchSymbols2(&rip, props, nullptr, 40000, nullptr, 0, nullptr, nullptr, nullptr));
  EXPECT_EQ("CRobSymbolSearch::SearchSymbols. Unknown symbol type 40000:RobSymbolSearchImpl[#]; ", Error());
  ASSERT_EQ(3u, callback.Answers().size());
  EXPECT_EQ(E_INVALIDARG, callback.Answers()[0].result);
  EXPECT_EQ(21u, callback.Answers()[0].userDef);
  EXPECT_EQ("SearchSymbolsBySymbolTypes. Unknown symbol type 32768:RobSymbolSearchImpl[#]; ",
            callback.Answers()[0].text);
  EXPECT_TRUE(ctl.Requests().empty());

  // 32767 passes the mask check and meets the next one.
  EXPECT_EQ(E_INVALIDARG, search->SearchSymbolsBySymbolTypes(&rip, props, 32767, nullptr, nullptr, nullptr));
  EXPECT_EQ(":RobSymbolSearchImpl[#]; RobSymbolSearchImpl[#]; ", Error());
  EXPECT_EQ(3u, callback.Answers().size());
}

TEST_F(SymbolSearchTest, TheBodyChecksComeInTheirOrderAndTheVariantAddsItsTrace) {
  RobInParams rip = callback.InParams(RobCallType_Sync, 5);
  RobSymbolSearchProperties bad = DefaultSearchProps();
  // An output value that would be refused. It is here to show that the earlier checks end the call
  // before the properties are examined.
  bad.output = RobSymbolSearchOutput(16);
  RobRetrievalParams retrieval{4, {}, 9, 1};
  // A marker that is never dereferenced. It shows whether the call sets the out pointer to null or
  // leaves it alone.
  IEnumRobSymbol* symbols = reinterpret_cast<IEnumRobSymbol*>(8);
  ULONG cc = 0;
  // Null out pointer: refused before the binding, heard by the callback.
  EXPECT_EQ(E_POINTER, search->SearchSymbolsBySymbolTypes(&rip, bad, 1, &retrieval, nullptr, &cc));
  EXPECT_EQ(":RobSymbolSearchImpl[#]; RobSymbolSearchImpl[#]; ", Error());
  // Still 0, so the null pointer is refused before the presets are made.
  EXPECT_EQ(0u, cc);
  // Not bound: the presets are made, the properties are not looked at yet.
  EXPECT_EQ(E_ABORT, search->SearchSymbolsBySymbolTypes(&rip, bad, 1, &retrieval, &symbols, &cc));
  EXPECT_EQ("Helper used before initialized.:RobSymbolSearchImpl[#]; RobSymbolSearchImpl[#]; ", Error());
  EXPECT_EQ(kNoCC, cc);
  EXPECT_EQ(nullptr, symbols);
  EXPECT_EQ("4,9,1", Retrieval(retrieval));
  // Both failures were delivered, the null pointer as well as the missing binding.
  ASSERT_EQ(2u, callback.Answers().size());
  // The callback hears the failure as the body saw it, before the variant's item.
  EXPECT_EQ("Helper used before initialized.:RobSymbolSearchImpl[#]; ", callback.Answers()[1].text);
  EXPECT_TRUE(ctl.Requests().empty());
}

// The change makes one or two properties invalid. Where there are two, message shows which of them
// is looked at first.
struct CheckCase {
  const char* what;
  std::function<void(RobSymbolSearchProperties&)> change;
  const char* message;
};

// The order is output, search method, stack frame. A single comparison as an unsigned number
// refuses outputs above 15 and negative ones alike, although the message prints -1.
TEST_F(SymbolSearchTest, SearchPropertiesAreCheckedInTheirOrder) {
  Bind();
  const CheckCase cases[] = {
      {"output 16", [](RobSymbolSearchProperties& p) { p.output = RobSymbolSearchOutput(16); },
       "CheckSymbolSearchProperties. Unknown desired search output 16"},
      {"output -1 compares unsigned", [](RobSymbolSearchProperties& p) { p.output = RobSymbolSearchOutput(-1); },
       "CheckSymbolSearchProperties. Unknown desired search output -1"},
      {"output before method",
       [](RobSymbolSearchProperties& p) {
         p.output = RobSymbolSearchOutput(99);
         p.searchMethod = RobSymbolSearchMethod(0);
       },
       "CheckSymbolSearchProperties. Unknown desired search output 99"},
      {"method 0", [](RobSymbolSearchProperties& p) { p.searchMethod = RobSymbolSearchMethod(0); },
       "CheckSymbolSearchProperties. Unknown search method: 0"},
      {"method 4 before the stack frame",
       [](RobSymbolSearchProperties& p) {
         p.searchMethod = RobSymbolSearchMethod(4);
         p.stackFrame = -1;
       },
       "CheckSymbolSearchProperties. Unknown search method: 4"},
      {"negative stack frame", [](RobSymbolSearchProperties& p) { p.stackFrame = -3; },
       "CRobSymbolSearch::CheckSymbolSearchProperties. Invalid stackFrame: -3"},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The callback is shared by the cases, so it is emptied to let each of them count its own
    // single answer.
    callback.Answers().clear();
    RobSymbolSearchProperties props = DefaultSearchProps();
    c.change(props);
    RobInParams rip = callback.InParams(RobCallType_Sync, 6);
    CBstr reg = Bstr("x");
    RobRetrievalParams retrieval{0, {}, 1, 0};
    ComPtr<IEnumRobSymbol> symbols;
    ULONG cc = 0;
    EXPECT_EQ(E_INVALIDARG,
              search->SearchSymbolsByRegularExpression(&rip, props, reg.Get(), &retrieval, symbols.Out(), &cc));
    // The check's item, the body's, the variant's.
    EXPECT_EQ(std::string(c.message) + ":RobSymbolSearchImpl[#]; RobSymbolSearchImpl[#]; RobSymbolSearchImpl[#]; ",
              Error());
    ASSERT_EQ(1u, callback.Answers().size());
    EXPECT_EQ(std::string(c.message) + ":RobSymbolSearchImpl[#]; RobSymbolSearchImpl[#]; ", callback.Answers()[0].text);
    // These checks come after the binding check and the presets, so cc is already written when
    // they refuse.
    EXPECT_EQ(kNoCC, cc);
    EXPECT_EQ("", OnlyRequest());
  }
}

TEST_F(SymbolSearchTest, AWrongCallbackIdentityIsRefusedWithoutDelivery) {
  Bind();
  RobInParams rip = callback.InParams(RobCallType_Sync, 5);
  // Without an identity the callback cannot be used, so the failure is reported only through the
  // result and the error text.
  rip.riid = nullptr;
  RobRetrievalParams retrieval{0, {}, 1, 0};
  IEnumRobSymbol* symbols = reinterpret_cast<IEnumRobSymbol*>(8);
  ULONG cc = 0;
  EXPECT_EQ(E_INVALIDARG,
            search->SearchSymbolsByClassificationKey(&rip, DefaultSearchProps(), 1, &retrieval, &symbols, &cc));
  EXPECT_EQ(":RobSymbolSearchImpl[#]; RobSymbolSearchImpl[#]; ", Error());
  // Both out values are untouched: the identity is checked before the presets, unlike the binding
  // and the properties.
  EXPECT_EQ(reinterpret_cast<IEnumRobSymbol*>(8), symbols);
  EXPECT_EQ(0u, cc);
  EXPECT_TRUE(callback.Answers().empty());
  EXPECT_EQ("", OnlyRequest());
}

TEST_F(SymbolSearchTest, ASynchronousSearchReadsTheAnswerIntoAnEnumerator) {
  Bind();
  ctl.Answer(OLESTR("7;40;2;0;#1;a;/T/M/a;VAR;b;/T/M/b;PRC;"));
  RobRetrievalParams retrieval{0, {}, 2, 1};
  ComPtr<IEnumRobSymbol> symbols;
  ULONG cc = 0;
  EXPECT_EQ(S_OK,
            search->SearchSymbolsBySymbolTypes(nullptr, DefaultSearchProps(), 2080, &retrieval, symbols.Out(), &cc));
  EXPECT_EQ("'a'|'/T/M/a'|VAR|0|- / 'b'|'/T/M/b'|PRC|0|-", Elements(symbols.Get()));
  EXPECT_EQ("40,2,0", Retrieval(retrieval));
  EXPECT_EQ(kNoCC, cc);

  // The controller's refusal: its text, the body's item and the variant's.
  ctl.Answer(OLESTR("no such block"), E_FAIL);
  symbols.Release();
  EXPECT_EQ(E_FAIL,
            search->SearchSymbolsBySymbolTypes(nullptr, DefaultSearchProps(), 1, &retrieval, symbols.Out(), &cc));
  EXPECT_EQ("no such blockRobSymbolSearchImpl[#]; RobSymbolSearchImpl[#]; ", Error());
  EXPECT_EQ(nullptr, symbols.Get());

  // A malformed answer: the unpack's item, the body's, the variant's.
  ctl.Answer(OLESTR("7;0;"));
  EXPECT_EQ(E_FAIL,
            search->SearchSymbolsBySymbolTypes(nullptr, DefaultSearchProps(), 1, &retrieval, symbols.Out(), &cc));
  EXPECT_EQ(
      "UnpackSearchSymbols. Invalid data:RobSymbolSearchImpl[#]; RobSymbolSearchImpl[#]; RobSymbolSearchImpl[#]; ",
      Error());
  EXPECT_EQ("40,2,0", Retrieval(retrieval));
}

TEST_F(SymbolSearchTest, AnAsynchronousSearchLeavesThePresetsForTheCallersUnpack) {
  Bind();
  ctl.SetAsync(true);
  RobInParams rip = callback.InParams(RobCallType_Async, 12);
  ctl.Answer(OLESTR("3;1;1;1;x;/T/M/x;"));
  RobRetrievalParams retrieval{0, {}, 1, 0};
  IEnumRobSymbol* symbols = reinterpret_cast<IEnumRobSymbol*>(8);
  ULONG cc = 0;
  CBstr reg = Bstr("x");
  EXPECT_EQ(S_OK,
            search->SearchSymbolsByRegularExpression(&rip, DefaultSearchProps(), reg.Get(), &retrieval, &symbols, &cc));
  EXPECT_EQ(nullptr, symbols);
  EXPECT_EQ(kNoCC, cc);
  ASSERT_TRUE(ctl.WaitIdle());
  ASSERT_TRUE(callback.WaitForAnswers(1));
  CSymbolAnswer received(CSymbolAnswer::kCopyOf, callback.Answers()[0].raw.Get());
  ComPtr<IEnumRobSymbol> got;
  EXPECT_EQ(S_OK, search->UnpackSearchSymbols(received.Get(), &retrieval, got.Out(), &cc));
  EXPECT_EQ("'x'|'/T/M/x'|NONE|0|-", Elements(got.Get()));
  EXPECT_EQ("1,1,1", Retrieval(retrieval));
}

// An answer text with everything the caller sees after the unpack: result, elements, retrieval
// values and error text.
struct AnswerCase {
  const char* answer;  // nullptr: not a BSTR
  HRESULT hr;
  const char* elements;
  const char* retrieval;  // the caller's 9,9,9 stays on failure
  const char* error;
};

TEST(SymbolSearchAnswerTest, UnpackSearchSymbolsReadsTheHeaderAndTheRecords) {
  // Read on a helper that is not bound: the unpack does not ask.
  ComPtr<IRobKorvoModule> module = CreateHelper();
  ComPtr<IRobKorvoSymbolSearch> search = As<IRobKorvoSymbolSearch>(module.Get(), IID_IRobKorvoSymbolSearch);
  const std::string invalid = "UnpackSearchSymbols. Invalid data:RobSymbolSearchImpl[#]; ";
  const std::string parseFailed = "UnpackSearchSymbols. ParseSymbol failed:RobSymbolSearchImpl[#]; ";
  const AnswerCase cases[] = {
      {"0;12;0;1;", S_OK, "<none>", "12,0,1", "<null>"},
      {"0;12;5;0;anything", S_OK, "<none>", "12,5,0", "<null>"},
      {"7;0;2;0;a;/T/M/a;VAR;b;/T/M/b;LAB;", S_OK, "'a'|'/T/M/a'|VAR|0|- / 'b'|'/T/M/b'|LAB|0|-", "0,2,0", "<null>"},
      {"1;3;0;1;", S_OK, "", "3,0,1", "<null>"},
      {"15;0;1;1;#2;p;/T/M/r/p;PAR;1;0;/KORVO/num;num;1;1;0;1;0;0;", S_OK,
       "'p'|'/T/M/r/p'|PAR|1|{linked=0 typurl='/KORVO/num' dattyp='num' required=1 mode=1 ndim=0 parnum=1 altnum=0 "
       "heap=0 refcount=0}",
       "0,1,1", "<null>"},
      // The answer's level is the part mask, whatever the request asked.
      {"12;0;1;-5;#1;TSK;0;7;", S_OK, "~|~|TSK|0|{change_count=7}", "0,1,1", "<null>"},
      {"1;0;1;0;#7;n;", S_OK, "'n'|~|NONE|0|-", "0,1,0", "<null>"},
      {"7;0;", E_FAIL, "<none>", "9,9,9", invalid.c_str()},
      {"7;0;1;0", E_FAIL, "<none>", "9,9,9", invalid.c_str()},
      {"x;0;1;0;", E_FAIL, "<none>", "9,9,9", invalid.c_str()},
      {"", E_FAIL, "<none>", "9,9,9", invalid.c_str()},
      {"7;0;1;0;#x;a;/a;VAR;", E_FAIL, "<none>", "9,9,9", invalid.c_str()},
      {"16;0;1;0;a;", E_FAIL, "<none>", "9,9,9", invalid.c_str()},
      {"-1;0;1;0;a;", E_FAIL, "<none>", "9,9,9", invalid.c_str()},
      // More records announced than the characters left can hold.
      {"7;0;4294967295;1;a;/a;VAR;", E_FAIL, "<none>", "9,9,9", invalid.c_str()},
      {"1;0;3;1;a;b;", E_FAIL, "<none>", "9,9,9", invalid.c_str()},
      {"7;0;2;0;a;/T/M/a;VAR;b;/b;XYZ;", E_FAIL, "<none>", "9,9,9", parseFailed.c_str()},
      {"7;0;1;0;a;/T/M/a;var;", E_FAIL, "<none>", "9,9,9", parseFailed.c_str()},
      // Properties without the type: the record reader refuses them.
      {"9;0;1;0;a;0;", E_FAIL, "<none>", "9,9,9", parseFailed.c_str()},
      // An empty name, URL or type code is the record's fault, as for one record.
      {"3;0;1;1;;u;", E_FAIL, "<none>", "9,9,9", parseFailed.c_str()},
      {"3;0;1;1;n;;", E_FAIL, "<none>", "9,9,9", parseFailed.c_str()},
      {"4;0;1;1;;", E_FAIL, "<none>", "9,9,9", parseFailed.c_str()},
      {"7;0;1;0;a;/a;", E_FAIL, "<none>", "9,9,9", parseFailed.c_str()},
      // The answer ends where the second record should begin.
      {"7;0;2;0;a;/T/M/a;VAR;", E_FAIL, "<none>", "9,9,9", invalid.c_str()},
      {nullptr, E_FAIL, "<none>", "9,9,9",
       "CRobSymbolSearch::UnpackSearchSymbols. Empty variant:RobSymbolSearchImpl[#]; "},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.answer != nullptr ? c.answer : "(not a BSTR)");
    CSymbolAnswer answer(c.answer);
    RobRetrievalParams retrieval{9, {}, 9, 9};
    IEnumRobSymbol* symbols = reinterpret_cast<IEnumRobSymbol*>(8);
    ULONG cc = 0;
    EXPECT_EQ(c.hr, search->UnpackSearchSymbols(answer.Get(), &retrieval, &symbols, &cc));
    ComPtr<IEnumRobSymbol> held;
    held.Attach(symbols);
    EXPECT_EQ(c.elements, Elements(held.Get()));
    EXPECT_EQ(c.retrieval, Retrieval(retrieval));
    EXPECT_EQ(kNoCC, cc);
    EXPECT_EQ(c.error, LastError(module.Get()));
    if (FAILED(c.hr)) {
      EXPECT_EQ(nullptr, symbols);
    }
  }
  CSymbolAnswer answer("0;0;0;0;");
  RobRetrievalParams retrieval{};
  ComPtr<IEnumRobSymbol> symbols;
  ULONG cc = 0;
  EXPECT_EQ(E_POINTER, search->UnpackSearchSymbols(answer.Get(), nullptr, symbols.Out(), &cc));
  EXPECT_EQ(E_POINTER, search->UnpackSearchSymbols(answer.Get(), &retrieval, nullptr, &cc));
  EXPECT_EQ(E_POINTER, search->UnpackSearchSymbols(answer.Get(), &retrieval, symbols.Out(), nullptr));
  EXPECT_EQ(":RobSymbolSearchImpl[#]; ", LastError(module.Get()));
}

// The records of a list are made as they are read: the enumerator keeps the
// answer's records, so the caller's answer can go at once, and skipping,
// cloning, sorting and the internal array behave as over made records.
TEST_F(SymbolSearchTest, AListReadsAsItsRecordsWhateverTheCallerDoesWithTheAnswer) {
  ComPtr<IEnumRobSymbol> symbols;
  {
    CSymbolAnswer answer("7;0;3;1;b;/T/b;VAR;a;/T/a2;PRC;a;/T/a1;FUN;");
    RobRetrievalParams retrieval{};
    ULONG cc = 0;
    ASSERT_EQ(S_OK, search->UnpackSearchSymbols(answer.Get(), &retrieval, symbols.Out(), &cc));
  }
  ComPtr<IRobEnumInternal> internal;
  ASSERT_EQ(S_OK, symbols->QueryInterface(IID_IRobEnumInternal, internal.OutVoid()));
  ULONG count = 0;
  EXPECT_EQ(S_OK, internal->GetArray(&count, nullptr));
  EXPECT_EQ(3u, count);

  EXPECT_EQ(S_OK, symbols->Skip(1));
  ComPtr<IEnumRobSymbol> clone;
  ASSERT_EQ(S_OK, symbols->Clone(clone.Out()));
  EXPECT_EQ("'a'|'/T/a2'|PRC|0|- / 'a'|'/T/a1'|FUN|0|-", Elements(clone.Get()));
  // Reading the clone moved only the clone.
  EXPECT_EQ(S_FALSE, symbols->Skip(5));
  EXPECT_EQ("", Elements(symbols.Get()));

  // Sort orders by name, then URL, and keeps the read position's index.
  ASSERT_EQ(S_OK, symbols->Reset());
  ASSERT_EQ(S_OK, symbols->Skip(1));
  ASSERT_EQ(S_OK, symbols->Sort(0));
  EXPECT_EQ("'a'|'/T/a2'|PRC|0|- / 'b'|'/T/b'|VAR|0|-", Elements(symbols.Get()));
  void* first = nullptr;
  EXPECT_EQ(S_OK, internal->GetArray(&count, &first));
  EXPECT_EQ(3u, count);
  ASSERT_NE(nullptr, first);
  EXPECT_EQ("'a'|'/T/a1'|FUN|0|-", symtest::Describe(static_cast<RobSymbol*>(first)[0]));

  // A clone outlives its source.
  ASSERT_EQ(S_OK, clone->Reset());
  internal.Release();
  symbols.Release();
  EXPECT_EQ("'b'|'/T/b'|VAR|0|- / 'a'|'/T/a2'|PRC|0|- / 'a'|'/T/a1'|FUN|0|-", Elements(clone.Get()));
}

}  // namespace
