// Modify position: whether a position can be modified, and the order to
// modify it with its keywords.
#include <cstring>
#include <string>

#include "tests/modpos/ModPosFixture.h"

namespace {

class ModifyPositionTest : public ModPosTest {};

// One answer to IsModPossible with the result, the flag and the error text it must lead to.
struct PossibleCase {
  const char* answer;
  HRESULT hr;
  LONG possible;  // 9: left as the caller set it
  const char* error;
};

TEST_F(ModifyPositionTest, IsModPossibleAsksForTheRangeAndReadsAYesOrNo) {
  Bind();
  // Only the leading number counts: blanks before it are skipped, text after it is ignored, and
  // any value other than zero, such as 5 or -3, becomes 1. Without a number the unpack step fails,
  // and the request adds a second trace item to its message.
  const PossibleCase cases[] = {
      {"5", S_OK, 1, "<null>"},
      {"0", S_OK, 0, "<null>"},
      {"-3", S_OK, 1, "<null>"},
      {" \t1 and more", S_OK, 1, "<null>"},
      {"00", S_OK, 0, "<null>"},
      {"yes", E_FAIL, 9, "UnpackIsModPossible. Invalid variant:RobKorvoModuleImpl[#]; RobKorvoModuleImpl[#]; "},
      {"", E_FAIL, 9, "UnpackIsModPossible. Invalid variant:RobKorvoModuleImpl[#]; RobKorvoModuleImpl[#]; "},
  };
  for (const PossibleCase& c : cases) {
    SCOPED_TRACE(c.answer);
    ClearError();
    ctl.Answer(W(c.answer));
    // The preset 9 is neither of the two values the method writes, so a 9 afterwards means that
    // the flag was not touched.
    LONG possible = 9;
    ULONG cc = 0;
    EXPECT_EQ(c.hr, modify->IsModPossible(nullptr, kRange, &possible, &cc));
    EXPECT_EQ(c.possible, possible);
    EXPECT_EQ(kNoCC, cc);
    EXPECT_EQ(c.error, Error());
    // The request goes out in the same form for each row, including those whose answer turns out
    // to be unreadable.
    EXPECT_EQ("GET Modpossible -BegPos 7,4 -EndPos 7,30", OnlyRequest());
  }
  // Lines and columns go out as signed numbers.
  ctl.Answer(OLESTR("1"));
  LONG possible = 0;
  ULONG cc = 0;
  // The same 32 bits are read as signed: 0xFFFFFFFF becomes -1 and 0x80000000 becomes -2147483648.
  EXPECT_EQ(S_OK, modify->IsModPossible(nullptr, RobPosExt{{0xFFFFFFFFu, 0}, {0x80000000u, 2}}, &possible, &cc));
  EXPECT_EQ("GET Modpossible -BegPos -1,0 -EndPos -2147483648,2", OnlyRequest());
}

TEST_F(ModifyPositionTest, UnpackIsModPossibleNeedsATextAndABoundHelper) {
  LONG possible = 9;
  ULONG cc = 0;
  CAnswerVariant five("5");
  // Without a binding this call could also fail with E_ABORT; E_POINTER shows that null out
  // pointers are tested first.
  EXPECT_EQ(E_POINTER, modify->UnpackIsModPossible(five.Get(), nullptr, &cc));
  EXPECT_EQ(":RobKorvoModuleImpl[#]; ", Error());
  EXPECT_EQ(E_POINTER, modify->UnpackIsModPossible(five.Get(), &possible, nullptr));
  EXPECT_EQ(E_ABORT, modify->UnpackIsModPossible(five.Get(), &possible, &cc));
  EXPECT_EQ("Helper used before Initialized:RobKorvoModuleImpl[#]; ", Error());
  // The count is preset before the binding is tested, whereas the flag keeps the caller's 9.
  EXPECT_EQ(kNoCC, cc);
  EXPECT_EQ(9, possible);

  Bind();
  CAnswerVariant number(nullptr);
  // A BSTR variant may hold a null pointer. It is refused as an empty variant, unlike a text of
  // length zero, which reaches the number scan and is refused there as invalid.
  VARIANT nullText;
  V_VT(&nullText) = VT_BSTR;
  V_BSTR(&nullText) = nullptr;
  for (VARIANT* answer : {number.Get(), &nullText, static_cast<VARIANT*>(nullptr)}) {
    // Reset on each round, so that kNoCC must come from this call and not from the one before.
    cc = 0;
    EXPECT_EQ(E_FAIL, modify->UnpackIsModPossible(answer, &possible, &cc));
    EXPECT_EQ("UnpackIsModPossible. Empty variant:RobKorvoModuleImpl[#]; ", Error());
    EXPECT_EQ(kNoCC, cc);
  }
  // The answer carries no change count, even when it shows one.
  CAnswerVariant withCount("0 -CC 12");
  // Back to 9, so that the 0 below is known to have been written by the unpacking.
  possible = 9;
  EXPECT_EQ(S_OK, modify->UnpackIsModPossible(withCount.Get(), &possible, &cc));
  EXPECT_EQ(0, possible);
  EXPECT_EQ(kNoCC, cc);
}

TEST_F(ModifyPositionTest, EveryRequestMethodDeliversItsEarlyFailures) {
  LONG possible = 0;
  ULONG cc = 0;
  RobRetrievalParams retrieval{};
  // The accepted mode is set, so the GetModPossible calls below cannot fail because of the
  // retrieval record.
  retrieval.noOfElts = -1;
  IEnumRobPosExt* places = nullptr;
  const RobModPosLimitCheck check = RobModPosLimit_Check;
  const RobModPosMecUnitCheck none = MecUnitActiveCheck_None;
  // One call with a single null out pointer and the error text it must give.
  struct NullCase {
    const char* name;
    Call call;
    const char* error;
  };
  // Each row nulls one out pointer and leaves the others valid. The texts differ by method:
  // IsModPossible names itself, while the other methods give only the trace item after a bare
  // colon.
  const NullCase nulls[] = {
      {"IsModPossible modPossible", [&](RobInParams* r) { return modify->IsModPossible(r, kRange, nullptr, &cc); },
       "IsModPossible - NULL inparam:RobKorvoModuleImpl[#]; "},
      {"IsModPossible pCC", [&](RobInParams* r) { return modify->IsModPossible(r, kRange, &possible, nullptr); },
       "IsModPossible - NULL inparam:RobKorvoModuleImpl[#]; "},
      {"GetModPossible pRetPar",
       [&](RobInParams* r) { return modify->GetModPossible(r, kRange, nullptr, &places, &cc); },
       ":RobKorvoModuleImpl[#]; "},
      {"GetModPossible ppEnum",
       [&](RobInParams* r) { return modify->GetModPossible(r, kRange, &retrieval, nullptr, &cc); },
       ":RobKorvoModuleImpl[#]; "},
      {"GetModPossible pCC",
       [&](RobInParams* r) { return modify->GetModPossible(r, kRange, &retrieval, &places, nullptr); },
       ":RobKorvoModuleImpl[#]; "},
      {"ModifyPosition", [&](RobInParams* r) { return modify->ModifyPosition(r, kRange, check, none, nullptr); },
       ":RobKorvoModuleImpl[#]; "},
      {"ModifyPosition2", [&](RobInParams* r) { return modify->ModifyPosition2(r, kRange, check, none, 1, nullptr); },
       ":RobKorvoModuleImpl[#]; "},
  };
  // Null out pointers come first, bound or not.
  for (const NullCase& c : nulls) {
    SCOPED_TRACE(c.name);
    // Nothing is bound at this point, so E_POINTER instead of E_ABORT proves that the pointers are
    // tested first.
    ExpectDelivered(c.call, E_POINTER, c.error);
  }
  // The same methods with valid pointers throughout, which leaves the missing binding as the only
  // reason to fail.
  const Call unbound[] = {
      [&](RobInParams* r) { return modify->IsModPossible(r, kRange, &possible, &cc); },
      [&](RobInParams* r) { return modify->GetModPossible(r, kRange, &retrieval, &places, &cc); },
      [&](RobInParams* r) { return modify->ModifyPosition(r, kRange, check, none, &cc); },
      [&](RobInParams* r) { return modify->ModifyPosition2(r, kRange, check, none, 0, &cc); },
  };
  for (const Call& call : unbound) {
    cc = 0;
    ExpectDelivered(call, E_ABORT, "Helper used before Initialized:RobKorvoModuleImpl[#]; ");
    // The count was zeroed before the call, so the method presets it before it finds that it is
    // not bound.
    EXPECT_EQ(kNoCC, cc);
  }
  EXPECT_EQ(nullptr, places);

  // A callback named under another interface: refused, not delivered.
  Bind();
  // Drops what the deliveries above left behind, so that an empty list at the end speaks for the
  // two calls below.
  callback.Answers().clear();
  RobInParams rip = callback.InParams(RobCallType_Sync, 1);
  // The callback pointer itself stays valid; only the interface it is announced under is wrong.
  rip.riid = &IID_IUnknown;
  cc = 0;
  EXPECT_EQ(E_INVALIDARG, modify->IsModPossible(&rip, kRange, &possible, &cc));
  EXPECT_EQ(E_INVALIDARG, modify->ModifyPosition2(&rip, kRange, check, none, 0, &cc));
  // The count is still 0 and not kNoCC, so this refusal comes before the outputs are preset. A
  // caller must not read the count after it.
  EXPECT_EQ(0u, cc);
  EXPECT_TRUE(callback.Answers().empty());
  EXPECT_TRUE(ctl.Requests().empty());
}

// One set of arguments for the modify order. The last field is the request that was sent when hr
// is S_OK and the error text otherwise. Limit and active are plain numbers because some rows hold
// values outside the enumerations.
struct ModifyCase {
  LONG limit;
  LONG active;
  LONG allowDeact;
  HRESULT hr;
  const char* sentOrError;
};

TEST_F(ModifyPositionTest, ModifyPositionWritesItsKeywordsInOrder) {
  Bind();
  // The keywords follow the range in a fixed order. A limit of 0 writes -LimitCheck and 1 leaves
  // it out, while an active value of 1 writes -CheckDeActAxes and 0 leaves it out. Any allowDeact
  // other than zero, even -5, writes -AllowDeact. In the row with limit 2 and active 7 both are
  // unknown, but only the limit is reported.
  const ModifyCase cases[] = {
      {0, 1, 1, S_OK, "SET Modpos -BegPos 7,4 -EndPos 7,30 -LimitCheck -CheckDeActAxes -AllowDeact"},
      {1, 0, 0, S_OK, "SET Modpos -BegPos 7,4 -EndPos 7,30"},
      {0, 0, 0, S_OK, "SET Modpos -BegPos 7,4 -EndPos 7,30 -LimitCheck"},
      {1, 1, 0, S_OK, "SET Modpos -BegPos 7,4 -EndPos 7,30 -CheckDeActAxes"},
      {1, 0, -5, S_OK, "SET Modpos -BegPos 7,4 -EndPos 7,30 -AllowDeact"},
      // The limit value is tested first.
      {2, 7, 0, E_INVALIDARG, "Modify position. Unknown LimitCheck 2:RobKorvoModuleImpl[#]; "},
      {-1, 0, 0, E_INVALIDARG, "Modify position. Unknown LimitCheck -1:RobKorvoModuleImpl[#]; "},
      {1, 2, 1, E_INVALIDARG, "Modify position. Unknown ActiveCheck 2:RobKorvoModuleImpl[#]; "},
      {0, -2147483647 - 1, 0, E_INVALIDARG, "Modify position. Unknown ActiveCheck -2147483648:RobKorvoModuleImpl[#]; "},
  };
  for (const ModifyCase& c : cases) {
    SCOPED_TRACE(c.sentOrError);
    // The caller's raw 32-bit values, converted at each call, never held in an enum variable.
    const auto limit = [&c] { return static_cast<RobModPosLimitCheck>(c.limit); };
    const auto active = [&c] { return static_cast<RobModPosMecUnitCheck>(c.active); };
    if (c.hr == S_OK) {
      // The answer is not read: the count stays at its preset.
      ctl.Answer(OLESTR("-CC 12"));
      ULONG cc = 0;
      EXPECT_EQ(S_OK, modify->ModifyPosition2(nullptr, kRange, limit(), active(), c.allowDeact, &cc));
      EXPECT_EQ(kNoCC, cc);
      EXPECT_EQ(c.sentOrError, OnlyRequest());
      // ModifyPosition has no allowDeact argument and sends the text that ModifyPosition2 sends
      // for 0, so only the rows with 0 can be repeated with it.
      if (c.allowDeact == 0) {
        ctl.Answer(OLESTR("-CC 13"));
        cc = 0;
        EXPECT_EQ(S_OK, modify->ModifyPosition(nullptr, kRange, limit(), active(), &cc));
        EXPECT_EQ(kNoCC, cc);
        EXPECT_EQ(c.sentOrError, OnlyRequest());
      }
    } else {
      ULONG cc = 0;
      ExpectDelivered([&](RobInParams* r) { return modify->ModifyPosition2(r, kRange, limit(), active(), 1, &cc); },
                      c.hr, c.sentOrError);
      // An unknown value is found after the count has been preset, so the caller sees kNoCC here
      // as well.
      EXPECT_EQ(kNoCC, cc);
      ExpectDelivered([&](RobInParams* r) { return modify->ModifyPosition(r, kRange, limit(), active(), &cc); }, c.hr,
                      c.sentOrError);
    }
  }
}

TEST_F(ModifyPositionTest, TheControllersVerdictIsTheResult) {
  Bind();
  ULONG cc = 0;
  ctl.Answer(OLESTR("-CC 3"), S_FALSE);
  // S_FALSE is a success code and is handed on as it is, not turned into S_OK. The count in the
  // answer is still not read.
  EXPECT_EQ(S_FALSE, modify->ModifyPosition(nullptr, kRange, RobModPosLimit_NoCheck, MecUnitActiveCheck_None, &cc));
  EXPECT_EQ(kNoCC, cc);
  // The top bit is set, which makes this a failure code. The cast is needed because the literal is
  // unsigned and HRESULT is signed.
  const HRESULT refused = static_cast<HRESULT>(0xC0048401);
  ctl.Answer(OLESTR("Position out of reach"), refused);
  EXPECT_EQ(refused, modify->ModifyPosition2(nullptr, kRange, RobModPosLimit_Check, MecUnitActiveCheck_None, 0, &cc));
  // The text of a refusing answer becomes the error text, and the trace item follows it without
  // any separator.
  EXPECT_EQ("Position out of reachRobKorvoModuleImpl[#]; ", Error());
  // A refused IsModPossible is not read.
  ctl.Answer(OLESTR("not here"), refused);
  LONG possible = 9;
  EXPECT_EQ(refused, modify->IsModPossible(nullptr, kRange, &possible, &cc));
  // A refusal ends the call before unpacking, so the flag stays at 9 and the error is the answer's
  // own text, not a complaint about a missing number.
  EXPECT_EQ(9, possible);
  EXPECT_EQ("not hereRobKorvoModuleImpl[#]; ", Error());
  // A connection that fails: its text, delivered to the callback.
  ctl.FailSend(E_UNEXPECTED, OLESTR("link down"));
  RobInParams rip = callback.InParams(RobCallType_Sync, 5);
  EXPECT_EQ(E_UNEXPECTED, modify->ModifyPosition(&rip, kRange, RobModPosLimit_Check, MecUnitActiveCheck_None, &cc));
  EXPECT_EQ("link downRobKorvoModuleImpl[#]; ", Error());
  // The failure reaches the callback exactly once, with the same result that the call returns.
  ASSERT_EQ(1u, callback.Answers().size());
  EXPECT_EQ(E_UNEXPECTED, callback.Answers()[0].result);
}

TEST_F(ModifyPositionTest, AsynchronousRequestsReturnAtOnce) {
  Bind();
  ctl.SetAsync(true);
  RobInParams rip = callback.InParams(RobCallType_Async, 8);
  // The two answers are queued in the order of the requests: "7" for IsModPossible, then the empty
  // text for ModifyPosition2.
  ctl.Answer(OLESTR("7"));
  ctl.Answer(OLESTR(""));
  LONG possible = 9;
  ULONG cc = 0;
  EXPECT_EQ(S_OK, modify->IsModPossible(&rip, kRange, &possible, &cc));
  // The flag cannot be known yet, so the caller's 9 stays. Only the count has been preset.
  EXPECT_EQ(9, possible);
  EXPECT_EQ(kNoCC, cc);
  EXPECT_EQ(S_OK, modify->ModifyPosition2(&rip, kRange, RobModPosLimit_Check, MecUnitActiveCheck_None, 1, &cc));
  ASSERT_TRUE(ctl.WaitIdle());
  // Both requests share one callback record, so the test waits for two answers before it reads the
  // first.
  ASSERT_TRUE(callback.WaitForAnswers(2));
  CAnswerVariant received(Utf16String(callback.Answers()[0].raw.Get(), callback.Answers()[0].raw.Length()));
  // Answer 0 belongs to the first request. Its 7 is turned into 1 here, by the caller's own unpack
  // call.
  EXPECT_EQ(S_OK, modify->UnpackIsModPossible(received.Get(), &possible, &cc));
  EXPECT_EQ(1, possible);
}

TEST_F(ModifyPositionTest, ModifyPositionAdvAndItsUnpackAreNotImplemented) {
  // Not even bound, with every pointer null: refused at once, nothing touched.
  ULONG cc = 77;
  RobInParams rip = callback.InParams(RobCallType_Sync, 2);
  CBstr tool = Bstr("tool0");
  // Neither the missing binding nor the null argument changes the result: E_NOTIMPL comes before
  // either test, and the count keeps its 77 instead of being preset.
  EXPECT_EQ(E_NOTIMPL, modify->ModifyPositionAdv(&rip, kRange, tool.Get(), nullptr, RobModPosLimit_Check,
                                                 MecUnitActiveCheck_None, &cc));
  EXPECT_EQ(77u, cc);
  EXPECT_EQ(":RobKorvoModuleImpl[#]; ", Error());
  // Even a null count pointer gives E_NOTIMPL and not E_POINTER.
  EXPECT_EQ(E_NOTIMPL, modify->ModifyPositionAdv(nullptr, kRange, nullptr, nullptr, RobModPosLimit_Check,
                                                 MecUnitActiveCheck_None, nullptr));
  CAnswerVariant answer("-CC 4");
  EXPECT_EQ(E_NOTIMPL, modify->UnpackModifyPosition(answer.Get(), &cc));
  EXPECT_EQ(E_NOTIMPL, modify->UnpackModifyPosition(nullptr, nullptr));
  EXPECT_EQ(77u, cc);
  Bind();
  ctl.ClearRecords();
  EXPECT_EQ(E_NOTIMPL, modify->ModifyPositionAdv(&rip, kRange, tool.Get(), tool.Get(), RobModPosLimit_NoCheck,
                                                 MecUnitActiveCheck_OnlyIfActive, &cc));
  EXPECT_EQ(77u, cc);
  EXPECT_TRUE(ctl.Requests().empty());
  // A callback was passed in, but unlike the early failures of the other request methods this
  // refusal is only returned, not delivered.
  EXPECT_TRUE(callback.Answers().empty());
}

}  // namespace
