// The symbol and the routine at a position: the request, the presets that
// differ (GetRoutine presets its count to 0), the version tag and the symbol
// record read through ParseSymbol.
#include <string>

#include "core/wire/SymbolRecord.h"
#include "tests/structure/StructureFixture.h"

namespace {

// These tests drive GetSymbol, GetRoutine and their two unpack operations against the scripted
// controller: an answer is queued, the call is made, then the request text, the symbol, the change
// count and the error text are compared. Most checks run for both variants, which share the record
// format and the error wording but differ in the verb sent and in the count preset. Counts start
// at a value the call should not leave behind, so a match shows who wrote them.
constexpr const char* kProcedure = "Path3;/ctrl1/KORVO/T_ROB1/MainModule/Path3;PRC;1;1;3;0;2;";

// Goes through pProps only for a procedure that has one, so a zeroed symbol is still printable, as
// "<null> <null> t0". The type is shown as its raw integer: kProcedure gives "t2048 npar 3".
std::string ShowSymbol(const RobSymbol& s) {
  std::string out = Narrow(s.name) + " " + Narrow(s.symbolURL) + " t" + std::to_string(Raw(s.props.type));
  if (s.props.pProps != nullptr && s.props.type == RobSymbolType_Procedure) {
    out += " npar " + std::to_string(s.props.pProps->Procedure.npar);
  }
  return out;
}

class SymbolAtPositionTest : public StructureTest {};

TEST_F(SymbolAtPositionTest, SymbolAndRoutineSendThePositionAndReadOneRecord) {
  Bind();
  for (const bool routine : {false, true}) {
    SCOPED_TRACE(routine ? "GetRoutine" : "GetSymbol");
    // The "#2;" tag and the fields after the record must leave the symbol unchanged.
    ctl.Answer(W((std::string("#2;") + kProcedure + "rest;is;ignored").c_str()));
    RobSymbol s{};
    ULONG cc = 0;
    const HRESULT hr = routine ? object->GetRoutine(nullptr, RobPos{8, 14}, &s, &cc)
                               : object->GetSymbol(nullptr, RobPos{8, 14}, &s, &cc);
    EXPECT_EQ(S_OK, hr);
    EXPECT_EQ(routine ? "Get Routine -Pos 8,14" : "Get Symbol -Pos 8,14", OnlyRequest());
    EXPECT_EQ("Path3 /ctrl1/KORVO/T_ROB1/MainModule/Path3 t2048 npar 3", ShowSymbol(s));
    EXPECT_EQ(kNoCC, cc);
    FreeRobSymbol(&s);
  }
  ctl.Answer(W(kProcedure));
  RobSymbol s{};
  ULONG cc = 0;
  // Positions are unsigned but travel as signed decimals, so 0xFFFFFFFF is sent as -1.
  EXPECT_EQ(S_OK, object->GetSymbol(nullptr, RobPos{0xFFFFFFFFu, 0}, &s, &cc));
  EXPECT_EQ("Get Symbol -Pos -1,0", OnlyRequest());
  FreeRobSymbol(&s);
}

TEST_F(SymbolAtPositionTest, AnAsynchronousRoutineLeavesItsCountAtZero) {
  Bind();
  ctl.SetAsync(true);
  RobInParams rip = callback.InParams(RobCallType_Async, 2);
  RobSymbol s{};
  ctl.Answer(W(kProcedure));
  // 5 is neither preset, so the 0 and the kNoCC below must both come from the calls.
  ULONG cc = 5;
  EXPECT_EQ(S_OK, object->GetRoutine(&rip, RobPos{1, 1}, &s, &cc));
  EXPECT_EQ(0u, cc);
  ctl.Answer(W(kProcedure));
  EXPECT_EQ(S_OK, object->GetSymbol(&rip, RobPos{1, 1}, &s, &cc));
  EXPECT_EQ(kNoCC, cc);
  EXPECT_EQ(nullptr, s.name);
  // Answers() hands out the vector without taking the callback's lock, so both answers must have
  // arrived before it is read.
  ASSERT_TRUE(ctl.WaitIdle());
  ASSERT_TRUE(callback.WaitForAnswers(2));
  // Uses the raw copy because the text member has its trace lines masked.
  CAnswerVariant received(Utf16String(callback.Answers()[0].raw.Get(), callback.Answers()[0].raw.Length()));
  cc = 0;
  EXPECT_EQ(S_OK, object->UnpackRoutine(received.Get(), &s, &cc));
  EXPECT_EQ("Path3 /ctrl1/KORVO/T_ROB1/MainModule/Path3 t2048 npar 3", ShowSymbol(s));
  EXPECT_EQ(kNoCC, cc);
  FreeRobSymbol(&s);
}

// Bind() is left out on purpose: calls with valid pointers then fail with E_ABORT.
TEST_F(SymbolAtPositionTest, RequestFailuresReachTheCallback) {
  RobInParams rip = callback.InParams(RobCallType_Sync, 2);
  RobSymbol s{};
  ULONG cc = 5;
  // A null out pointer is refused before the preset is written, so cc is still 5 after both calls.
  EXPECT_EQ(E_POINTER, object->GetSymbol(&rip, RobPos{1, 1}, nullptr, &cc));
  EXPECT_EQ(E_POINTER, object->GetRoutine(&rip, RobPos{1, 1}, &s, nullptr));
  EXPECT_EQ(5u, cc);
  // Here the preset comes before the binding check: the aborted call still sets 0, and GetSymbol
  // below sets kNoCC.
  EXPECT_EQ(E_ABORT, object->GetRoutine(&rip, RobPos{1, 1}, &s, &cc));
  EXPECT_EQ(0u, cc);
  EXPECT_EQ(E_ABORT, object->GetSymbol(&rip, RobPos{1, 1}, &s, &cc));
  EXPECT_EQ(kNoCC, cc);
  EXPECT_EQ("Helper used before Initialized:RobKorvoModuleImpl[#]; ", Error());
  // One entry per failed call, in call order: E_POINTER twice, then E_ABORT twice.
  EXPECT_EQ("80004003,80004003,80004004,80004004", Heard());
}

struct SymbolCase {
  const char* answer;  // nullptr: not a BSTR
  HRESULT hr;
  const char* symbol;
  const char* error;
};

TEST_F(SymbolAtPositionTest, UnpackSymbolReadsTheTagAndTheRecord) {
  Bind();
  // The table keeps c_str() pointers into these two strings, so they must be named locals that
  // outlive it.
  const std::string tagless = kProcedure;
  const std::string v2 = std::string("#2;") + kProcedure;
  const char* const kUntouched = "<null> <null> t0";
  const SymbolCase cases[] = {
      {tagless.c_str(), S_OK, "Path3 /ctrl1/KORVO/T_ROB1/MainModule/Path3 t2048 npar 3", "<null>"},
      {v2.c_str(), S_OK, "Path3 /ctrl1/KORVO/T_ROB1/MainModule/Path3 t2048 npar 3", "<null>"},
      {"#x;Path3;u;PRC;1;1;3;0;2;", E_FAIL, kUntouched, "UnpackSymbol. Invalid data:RobKorvoModuleImpl[#]; "},
      {"#2", E_FAIL, kUntouched, "UnpackSymbol. Invalid data:RobKorvoModuleImpl[#]; "},
      // Refused by ParseSymbol: E_INVALIDARG becomes E_FAIL. Nothing read
      // half-way stays with the caller.
      {"Path3;/u/Path3;XYZ;1;", E_FAIL, kUntouched, "UnpackSymbol. ParseSymbol failed:RobKorvoModuleImpl[#]; "},
      {"Path3;/u/Path3;PRC;1;1;", E_FAIL, kUntouched, "UnpackSymbol. ParseSymbol failed:RobKorvoModuleImpl[#]; "},
      {"", E_FAIL, kUntouched, "UnpackSymbol. ParseSymbol failed:RobKorvoModuleImpl[#]; "},
      {nullptr, E_FAIL, kUntouched, "UnpackSymbol. Empty variant:RobKorvoModuleImpl[#]; "},
  };
  for (const SymbolCase& c : cases) {
    SCOPED_TRACE(c.answer != nullptr ? c.answer : "(not a BSTR)");
    for (const bool routine : {false, true}) {
      // Without this, a succeeding row that expects "<null>" would see the error text of an
      // earlier failure.
      ClearError();
      CAnswerVariant answer(c.answer);
      RobSymbol s{};
      ULONG cc = 5;
      EXPECT_EQ(c.hr,
                routine ? object->UnpackRoutine(answer.Get(), &s, &cc) : object->UnpackSymbol(answer.Get(), &s, &cc));
      EXPECT_EQ(c.symbol, ShowSymbol(s));
      // Both variants are held to the same text, so a failing UnpackRoutine also reports
      // "UnpackSymbol".
      EXPECT_EQ(c.error, Error());
      // An answer that is not a BSTR is refused before the count is touched and leaves 5; the
      // other rows, failing ones included, end at kNoCC.
      EXPECT_EQ(c.answer == nullptr ? 5u : kNoCC, cc);
      FreeRobSymbol(&s);
    }
  }
  // Inside the request the failure gains the request's trace item.
  ctl.Answer(OLESTR("#x;"));
  RobSymbol s{};
  ULONG cc = 0;
  EXPECT_EQ(E_FAIL, object->GetRoutine(nullptr, RobPos{1, 1}, &s, &cc));
  EXPECT_EQ("UnpackSymbol. Invalid data:RobKorvoModuleImpl[#]; RobKorvoModuleImpl[#]; ", Error());
  // The preset of GetRoutine is 0, so kNoCC shows that the unpack step had already set the count
  // when it failed.
  EXPECT_EQ(kNoCC, cc);
}

// The helper is unbound throughout, yet the first two calls report E_POINTER, which fixes the
// order of the checks. Unlike the requests, an unpack that fails on the binding leaves the count
// at 5.
TEST_F(SymbolAtPositionTest, UnpackChecksPointersThenTheBinding) {
  CAnswerVariant answer(kProcedure);
  RobSymbol s{};
  ULONG cc = 5;
  EXPECT_EQ(E_POINTER, object->UnpackRoutine(answer.Get(), nullptr, &cc));
  EXPECT_EQ(E_POINTER, object->UnpackSymbol(answer.Get(), &s, nullptr));
  EXPECT_EQ(E_ABORT, object->UnpackSymbol(answer.Get(), &s, &cc));
  EXPECT_EQ("Helper used before Initialized:RobKorvoModuleImpl[#]; ", Error());
  EXPECT_EQ(5u, cc);
}

}  // namespace
