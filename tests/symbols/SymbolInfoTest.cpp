// Symbol information: a symbol's properties, a routine's parameters and a
// record type's components.
#include <cstring>
#include <functional>
#include <string>

#include "tests/symbols/SymbolSearchFixture.h"

namespace {

using symtest::DescribeProps;

class SymbolInfoTest : public SymbolTest {};

TEST_F(SymbolInfoTest, GetRoutineParametersSendsABlockSearchAndReadsTheParameters) {
  Bind();
  ctl.Answer(OLESTR("15;0;1;1;#2;speed;/T/M/MoveTo/speed;PAR;1;0;/KORVO/num;num;1;1;0;1;0;0;"));
  CBstr url = Bstr("abc");
  RobRetrievalParams retrieval{0, {}, 20, 0};
  ComPtr<IEnumRobSymbol> symbols;
  ULONG cc = 0;
  EXPECT_EQ(S_OK, info->GetRoutineParameters(nullptr, url.Get(), &retrieval, symbols.Out(), &cc));
  EXPECT_EQ("Get SearchSymbols 0 20 -URL abc -Output 15 -SymTyp 128", OnlyRequest());
  EXPECT_EQ(
      "'speed'|'/T/M/MoveTo/speed'|PAR|1|{linked=0 typurl='/KORVO/num' dattyp='num' required=1 mode=1 ndim=0 "
      "parnum=1 altnum=0 heap=0 refcount=0}",
      Elements(symbols.Get()));
  EXPECT_EQ("0,1,1", Retrieval(retrieval));
  EXPECT_EQ(kNoCC, cc);
}

TEST_F(SymbolInfoTest, GetRecordComponentsSendsABlockSearch) {
  Bind();
  ctl.Answer(OLESTR("15;4;2;0;x;/T/M/pt/x;RCP;0;0;/KORVO/num;num;1;0;y;/T/M/pt/y;RCP;0;0;/KORVO/num;num;2;8;"));
  CBstr url = Bstr("abc");
  RobRetrievalParams retrieval{0, {}, -1, 1};
  ComPtr<IEnumRobSymbol> symbols;
  ULONG cc = 0;
  EXPECT_EQ(S_OK, info->GetRecordComponents(nullptr, url.Get(), &retrieval, symbols.Out(), &cc));
  EXPECT_EQ("Get SearchSymbols 0 -1 -URL abc -Output 15 -SymTyp 8", OnlyRequest());
  EXPECT_EQ(
      "'x'|'/T/M/pt/x'|RCP|0|{linked=0 typurl='/KORVO/num' dattyp='num' comnum=1 offset=0 refcount=0} / "
      "'y'|'/T/M/pt/y'|RCP|0|{linked=0 typurl='/KORVO/num' dattyp='num' comnum=2 offset=8 refcount=0}",
      Elements(symbols.Get()));
  EXPECT_EQ("4,2,0", Retrieval(retrieval));
}

// Puts entry points with different out parameters behind one signature. Each call checks its own
// out values, and the test checks what they share: the result, the error text and the callback.
struct EmptyUrlCase {
  const char* what;
  std::function<HRESULT(IRobKorvoSymbolInfo2*, RobInParams*, BSTR)> call;
  const char* message;
};

TEST_F(SymbolInfoTest, AnEmptySymbolUrlIsRefusedAndHeard) {
  Bind();
  const EmptyUrlCase cases[] = {
      {"properties",
       [](IRobKorvoSymbolInfo2* i, RobInParams* rip, BSTR url) {
         // Filled with a recognisable type, to show that the refusal leaves the caller's record
         // alone although cc is already preset.
         RobSymbolPropertiesEx props{RobSymbolType_Task, 3, nullptr};
         ULONG cc = 0;
         const HRESULT hr = i->GetSymbolProperties(rip, url, &props, &cc);
         EXPECT_EQ(kNoCC, cc);
         EXPECT_EQ(RobSymbolType_Task, props.type);
         return hr;
       },
       "GetSymbolProperties(). Empty symbol URL"},
      {"properties 2",
       [](IRobKorvoSymbolInfo2* i, RobInParams* rip, BSTR url) {
         // The second version reports its error under the name of the first, so both cases expect
         // the same message.
         RobSymbolPropertiesEx2 props{RobSymbolType_Task, 3, nullptr};
         ULONG cc = 0;
         const HRESULT hr = i->GetSymbolProperties2(rip, url, &props, &cc);
         EXPECT_EQ(kNoCC, cc);
         return hr;
       },
       "GetSymbolProperties(). Empty symbol URL"},
      {"parameters",
       [](IRobKorvoSymbolInfo2* i, RobInParams* rip, BSTR url) {
         RobRetrievalParams retrieval{0, {}, 1, 0};
         // Not a real object: a non-null start value proves that the call itself clears the
         // pointer before it refuses the URL.
         IEnumRobSymbol* symbols = reinterpret_cast<IEnumRobSymbol*>(8);
         ULONG cc = 0;
         const HRESULT hr = i->GetRoutineParameters(rip, url, &retrieval, &symbols, &cc);
         EXPECT_EQ(nullptr, symbols);
         EXPECT_EQ(kNoCC, cc);
         return hr;
       },
       "GetRoutineParameters. Empty symbol url"},
      {"components",
       [](IRobKorvoSymbolInfo2* i, RobInParams* rip, BSTR url) {
         RobRetrievalParams retrieval{0, {}, 1, 0};
         IEnumRobSymbol* symbols = nullptr;
         ULONG cc = 0;
         return i->GetRecordComponents(rip, url, &retrieval, &symbols, &cc);
       },
       "GetRecordComponents. Empty symbol URL"},
  };
  CBstr empty = Bstr("");
  for (const EmptyUrlCase& c : cases) {
    // A null BSTR and one of length zero both mean an empty string in COM, so both have to be
    // refused alike.
    for (BSTR url : {static_cast<BSTR>(nullptr), empty.Get()}) {
      SCOPED_TRACE(std::string(c.what) + (url == nullptr ? " null" : " empty"));
      // Cleared for each round, because exactly one answer is expected per refused call.
      callback.Answers().clear();
      RobInParams rip = callback.InParams(RobCallType_Sync, 31);
      EXPECT_EQ(E_INVALIDARG, c.call(info.Get(), &rip, url));
      EXPECT_EQ(std::string(c.message) + ":RobSymbolSearchImpl[#]; ", Error());
      // The refusal reaches the callback as well as the return value, even for a synchronous call,
      // and carries the caller's userDef of 31.
      ASSERT_EQ(1u, callback.Answers().size());
      EXPECT_EQ(E_INVALIDARG, callback.Answers()[0].result);
      EXPECT_EQ(31u, callback.Answers()[0].userDef);
      EXPECT_EQ("", OnlyRequest());
    }
  }
}

// Bind is left out on purpose: the binding is the last check, and it can only be seen failing on a
// helper that is not bound. Each step removes the fault that stopped the step before, so the
// result shows which check comes first.
TEST_F(SymbolInfoTest, TheChecksComeInTheirOrder) {
  RobInParams rip = callback.InParams(RobCallType_Sync, 4);
  // Makes the callback identity wrong. The next two calls then have two faults at once, and
  // E_POINTER shows that the out pointers are looked at first.
  rip.riid = &IID_IUnknown;
  CBstr url = Bstr("/T/M/x");
  RobSymbolPropertiesEx props{};
  RobSymbolPropertiesEx2 props2{};
  ULONG cc = 0;
  // The property requests check their out pointers before the callback identity.
  EXPECT_EQ(E_POINTER, info->GetSymbolProperties(&rip, url.Get(), &props, nullptr));
  EXPECT_EQ(E_POINTER, info->GetSymbolProperties2(&rip, url.Get(), nullptr, &cc));
  // A pointer error has no message text, only the trace item.
  EXPECT_EQ(":RobSymbolSearchImpl[#]; ", Error());
  ASSERT_EQ(2u, callback.Answers().size());
  EXPECT_EQ(E_POINTER, callback.Answers()[0].result);
  // Then the identity: refused, not heard, nothing preset.
  EXPECT_EQ(E_INVALIDARG, info->GetSymbolProperties(&rip, url.Get(), &props, &cc));
  // Still 0 and not kNoCC, so the refusal came before the presets.
  EXPECT_EQ(0u, cc);
  RobRetrievalParams retrieval{0, {}, 1, 0};
  IEnumRobSymbol* symbols = reinterpret_cast<IEnumRobSymbol*>(8);
  // Here too both faults are present, but the list request reports the identity, the reverse of
  // the property requests. The count of answers stays at two because this refusal is not
  // delivered.
  EXPECT_EQ(E_INVALIDARG, info->GetRoutineParameters(&rip, url.Get(), &retrieval, nullptr, &cc));
  EXPECT_EQ(2u, callback.Answers().size());
  // The list requests: identity, out pointers, then the binding.
  rip.riid = &IID__IRobCallback;
  EXPECT_EQ(E_POINTER, info->GetRecordComponents(&rip, url.Get(), nullptr, &symbols, &cc));
  // Nothing is wrong with the arguments any more, so the missing binding decides. The presets are
  // already done by then: symbols goes from 8 to null and cc to kNoCC.
  EXPECT_EQ(E_ABORT, info->GetRecordComponents(&rip, url.Get(), &retrieval, &symbols, &cc));
  EXPECT_EQ("Helper used before initialized.:RobSymbolSearchImpl[#]; ", Error());
  EXPECT_EQ(nullptr, symbols);
  EXPECT_EQ(kNoCC, cc);
  // The call before left kNoCC here; without the reset the check below would pass even if this
  // call never set it.
  cc = 0;
  EXPECT_EQ(E_ABORT, info->GetSymbolProperties2(&rip, url.Get(), &props2, &cc));
  EXPECT_EQ("Helper used before initialized.:RobSymbolSearchImpl[#]; ", Error());
  EXPECT_EQ(kNoCC, cc);
  // The two pointer errors from the start, then one more pointer error and two binding errors.
  EXPECT_EQ(5u, callback.Answers().size());
  EXPECT_TRUE(ctl.Requests().empty());
}

TEST_F(SymbolInfoTest, GetSymbolPropertiesSendsTheUrlAndFillsTheRecord) {
  Bind();
  const char* const kVar = "#2;VAR;1;0;1;/KORVO/num;num;1;0;0;16;5;1;";
  ctl.Answer(W(kVar));
  CBstr url = Bstr("/ctrl1/KORVO/T_ROB1/MainModule/reg1 -x \"y\"");
  RobSymbolPropertiesEx props{};
  ULONG cc = 0;
  EXPECT_EQ(S_OK, info->GetSymbolProperties(nullptr, url.Get(), &props, &cc));
  EXPECT_EQ("Get SymbolProperties /ctrl1/KORVO/T_ROB1/MainModule/reg1 -x \"y\"", OnlyRequest());
  EXPECT_EQ(
      "VAR|1|{linked=0 local=1 typurl='/KORVO/num' dattyp='num' ndim=1 dim0=5 dim1=0 dim2=0 ro=0 storage=0 "
      "heap=16 refcount=0}",
      DescribeProps(props));
  EXPECT_EQ(kNoCC, cc);
  CRecord<RobSymbolPropertiesEx> held;
  held.Attach(&props);

  ctl.Answer(W(kVar));
  RobSymbolPropertiesEx2 props2{};
  EXPECT_EQ(S_OK, info->GetSymbolProperties2(nullptr, url.Get(), &props2, &cc));
  EXPECT_EQ("Get SymbolProperties /ctrl1/KORVO/T_ROB1/MainModule/reg1 -x \"y\"", OnlyRequest());
  EXPECT_EQ(
      "VAR|1|{linked=0 local=1 typurl='/KORVO/num' dattyp='num' ndim=1 dim0=5 dim1=0 dim2=0 ro=0 storage=0 "
      "heap=16 refcount=0 taskvar=1}",
      DescribeProps(props2));
  CRecord<RobSymbolPropertiesEx2> held2;
  held2.Attach(&props2);

  // A malformed answer inside the request gains the request's item.
  ctl.Answer(OLESTR("XYZ;0;"));
  RobSymbolPropertiesEx kept{RobSymbolType_Label, 7, nullptr};
  EXPECT_EQ(E_FAIL, info->GetSymbolProperties(nullptr, url.Get(), &kept, &cc));
  EXPECT_EQ("UnpackSymbolProperties. ParseSymbol failed:RobSymbolSearchImpl[#]; RobSymbolSearchImpl[#]; ", Error());
  EXPECT_EQ(RobSymbolType_Label, kept.type);
  EXPECT_EQ(7, kept.named);
}

// One answer with the outcome of both unpacks. The result and the error text are shared; the
// records are listed separately because they can differ in the taskvar field and in what a failure
// leaves behind.
struct PropertiesCase {
  const char* answer;  // nullptr: not a BSTR
  HRESULT hr;
  const char* props;   // UnpackSymbolProperties; the caller's LAB|7|- stays on failure
  const char* props2;  // UnpackSymbolProperties2
  const char* error;
};

TEST(SymbolPropertiesAnswerTest, BothUnpacksReadOneRecordOfTypeAndProperties) {
  // Read on a helper that is not bound: the unpacks do not ask.
  ComPtr<IRobKorvoModule> module = CreateHelper();
  ComPtr<IRobKorvoSymbolInfo2> info = As<IRobKorvoSymbolInfo2>(module.Get(), IID_IRobKorvoSymbolInfo2);
  const std::string parseFailed = "UnpackSymbolProperties. ParseSymbol failed:RobSymbolSearchImpl[#]; ";
  const std::string invalid = "UnpackSymbolProperties. Invalid data:RobSymbolSearchImpl[#]; ";
  const PropertiesCase cases[] = {
      {"#1;TSK;0;5;", S_OK, "TSK|0|{change_count=5}", "TSK|0|{change_count=5}", "<null>"},
      {"TSK;0;a;b;c;5;rest is ignored", S_OK, "TSK|0|{change_count=5}", "TSK|0|{change_count=5}", "<null>"},
      {"#2;VAR;1;0;1;;num;0;1;0;16;3;next", S_OK,
       "VAR|1|{linked=0 local=1 typurl='' dattyp='num' ndim=0 dim0=0 dim1=0 dim2=0 ro=1 storage=0 heap=16 refcount=0}",
       "VAR|1|{linked=0 local=1 typurl='' dattyp='num' ndim=0 dim0=0 dim1=0 dim2=0 ro=1 storage=0 heap=16 refcount=0 "
       "taskvar=3}",
       "<null>"},
      {"#1;VAR;1;0;1;/t;num;0;1;0;16;", S_OK,
       "VAR|1|{linked=0 local=1 typurl='/t' dattyp='num' ndim=0 dim0=0 dim1=0 dim2=0 ro=1 storage=0 heap=16 "
       "refcount=0}",
       "VAR|1|{linked=0 local=1 typurl='/t' dattyp='num' ndim=0 dim0=0 dim1=0 dim2=0 ro=1 storage=0 heap=16 "
       "refcount=0 taskvar=0}",
       "<null>"},
      {"LAB;0;", S_OK, "LAB|0|{}", "LAB|0|{}", "<null>"},
      {"#x", E_FAIL, "LAB|7|-", "LAB|7|-", invalid.c_str()},
      {"#;TSK;0;5;", E_FAIL, "LAB|7|-", "LAB|7|-", invalid.c_str()},
      {"XYZ;0;", E_FAIL, "LAB|7|-", "LAB|7|-", parseFailed.c_str()},
      {"", E_FAIL, "LAB|7|-", "LAB|7|-", parseFailed.c_str()},
      // The type was read before the properties failed: the second unpack keeps it.
      {"#1;TSK;0;x;", E_FAIL, "LAB|7|-", "TSK|7|-", parseFailed.c_str()},
      {"#2;VAR;1;0;1;/t;num;0;1;0;16;", E_FAIL, "LAB|7|-", "VAR|7|-", parseFailed.c_str()},
      {nullptr, E_FAIL, "LAB|7|-", "LAB|7|-", "UnpackSymbolProperties. Empty variant:RobSymbolSearchImpl[#]; "},
  };
  for (const PropertiesCase& c : cases) {
    SCOPED_TRACE(c.answer != nullptr ? c.answer : "(not a BSTR)");
    {
      CSymbolAnswer answer(c.answer);
      RobSymbolPropertiesEx props{RobSymbolType_Label, 7, nullptr};
      ULONG cc = 0;
      EXPECT_EQ(c.hr, info->UnpackSymbolProperties(answer.Get(), &props, &cc));
      EXPECT_EQ(c.props, DescribeProps(props));
      EXPECT_EQ(kNoCC, cc);
      EXPECT_EQ(c.error, LastError(module.Get()));
      CRecord<RobSymbolPropertiesEx> held;
      held.Attach(&props);
    }
    {
      CSymbolAnswer answer(c.answer);
      RobSymbolPropertiesEx2 props{RobSymbolType_Label, 7, nullptr};
      ULONG cc = 0;
      EXPECT_EQ(c.hr, info->UnpackSymbolProperties2(answer.Get(), &props, &cc));
      EXPECT_EQ(c.props2, DescribeProps(props));
      EXPECT_EQ(kNoCC, cc);
      EXPECT_EQ(c.error, LastError(module.Get()));
      CRecord<RobSymbolPropertiesEx2> held;
      held.Attach(&props);
    }
  }
  CSymbolAnswer answer("TSK;0;a;b;c;5;");
  RobSymbolPropertiesEx props{};
  ULONG cc = 0;
  EXPECT_EQ(E_POINTER, info->UnpackSymbolProperties(answer.Get(), nullptr, &cc));
  EXPECT_EQ(E_POINTER, info->UnpackSymbolProperties(answer.Get(), &props, nullptr));
  EXPECT_EQ(":RobSymbolSearchImpl[#]; ", LastError(module.Get()));
}

TEST_F(SymbolInfoTest, ParametersAndComponentsShareTheSearchUnpack) {
  // The mask 7 stands for records that stop after name, URL and type. The symbol is therefore
  // expected with 0 and no property block, where a mask of 15 would need the property fields too.
  const char* const kAnswer = "7;2;1;1;a;/T/M/a;RCP;";
  for (int which = 0; which < 2; ++which) {
    SCOPED_TRACE(which);
    CSymbolAnswer answer(kAnswer);
    RobRetrievalParams retrieval{};
    ComPtr<IEnumRobSymbol> symbols;
    ULONG cc = 0;
    const HRESULT hr = which == 0 ? info->UnpackRoutineParameters(answer.Get(), &retrieval, symbols.Out(), &cc)
                                  : info->UnpackRecordComponents(answer.Get(), &retrieval, symbols.Out(), &cc);
    EXPECT_EQ(S_OK, hr);
    EXPECT_EQ("'a'|'/T/M/a'|RCP|0|-", Elements(symbols.Get()));
    EXPECT_EQ("2,1,1", Retrieval(retrieval));
    // The header stops after two of its four numbers, so it is rejected before any symbol is read.
    CSymbolAnswer bad("7;0;");
    EXPECT_EQ(E_FAIL, which == 0 ? info->UnpackRoutineParameters(bad.Get(), &retrieval, symbols.Out(), &cc)
                                 : info->UnpackRecordComponents(bad.Get(), &retrieval, symbols.Out(), &cc));
    // Both unpacks report under the name of the search unpack.
    EXPECT_EQ("UnpackSearchSymbols. Invalid data:RobSymbolSearchImpl[#]; ", Error());
  }
}

}  // namespace
