// Live offsets: the coordinate system's code, the twelve offsets, and the
// unpack that reads nothing.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "tests/modpos/ModPosFixture.h"

namespace {

// Checks the exact request text that the offset calls produce, and the result, error text and cc
// of calls that are refused. A test binds the helper, queues an answer on ctl, calls through trim
// and then reads the request back with OnlyRequest. Refusals go through ExpectDelivered, which
// also checks that nothing was sent and that the callback received the same failure. The answer
// has to be queued before the call, and the calls made before Bind are there to show the checks on
// an unbound helper.
constexpr RobPosExt kTarget{{12, 10}, {12, 40}};
// These values are exact in binary floating point, so their six-decimal text has no rounding in
// it.
const RobTargetDelta kDelta{{1.5f, 0.0f, -2.0f}, {0.0f, 0.0f, 0.25f}};
// The leading space belongs to the text: it separates this option from the one before it at the
// end of a request.
const char kZeroAxes[] = " -OffsExtAxis 0.000000,0.000000,0.000000,0.000000,0.000000,0.000000";

// The caller's raw 32-bit value, converted at the call.
RobCoordSystem System(LONG value) { return static_cast<RobCoordSystem>(value); }

class LiveTrimTest : public ModPosTest {};

TEST_F(LiveTrimTest, TheWorkedExample) {
  Bind();
  ctl.Answer(OLESTR("-CC 5"));
  ULONG cc = 0;
  EXPECT_EQ(S_OK, trim->OffsetRobTarget2(nullptr, kTarget, kDelta, RobCoordSystem_Tool, RobOffsetExtAxes{}, &cc));
  EXPECT_EQ(
      "SET LiveTrim -BegPos 12,10 -EndPos 12,40 -CoordSystem3 -OffsPos 1.500000,0.000000,-2.000000 "
      "-OffsOrient 0.000000,0.000000,0.250000 -OffsExtAxis 0.000000,0.000000,0.000000,0.000000,0.000000,0.000000",
      OnlyRequest());
  // The answer is not read.
  EXPECT_EQ(kNoCC, cc);
}

// The raw LONG lets a case hold values outside the enumeration, such as 5 and -1.
struct SystemCase {
  LONG coordsys;
  const char* code;  // nullptr: refused
};

TEST_F(LiveTrimTest, EachCoordinateSystemSendsItsCode) {
  Bind();
  const SystemCase cases[] = {
      {RobCoordSystem_World, "-CoordSystem1 "},
      {RobCoordSystem_Base, "-CoordSystem0 "},
      {RobCoordSystem_Tool, "-CoordSystem3 "},
      {RobCoordSystem_Wobj, "-CoordSystem2 "},
      {RobCoordSystem_Undefined, nullptr},
      {5, nullptr},
      {-1, nullptr},
  };
  for (const SystemCase& c : cases) {
    SCOPED_TRACE(c.coordsys);
    ULONG cc = 0;
    if (c.code == nullptr) {
      // Both versions report under the name OffsetRobTarget and show the raw number, for example
      // "Unknown coord system -1".
      const std::string error =
          "OffsetRobTarget - Unknown coord system " + std::to_string(c.coordsys) + ":RobKorvoModuleImpl[#]; ";
      ExpectDelivered(
          [&](RobInParams* r) { return trim->OffsetRobTarget(r, kTarget, kDelta, System(c.coordsys), &cc); },
          E_INVALIDARG, error);
      EXPECT_EQ(kNoCC, cc);
      ExpectDelivered(
          [&](RobInParams* r) {
            return trim->OffsetRobTarget2(r, kTarget, kDelta, System(c.coordsys), RobOffsetExtAxes{}, &cc);
          },
          E_INVALIDARG, error);
      // A refused case sends no request, so no answer may be queued for it.
      continue;
    }
    // The first version sends six zero axes: the same request as the second's.
    ctl.Answer(OLESTR(""));
    ctl.Answer(OLESTR(""));
    EXPECT_EQ(S_OK, trim->OffsetRobTarget(nullptr, kTarget, kDelta, System(c.coordsys), &cc));
    // Taken before the second call, because OnlyRequest expects a single request.
    const std::string first = OnlyRequest();
    EXPECT_EQ(S_OK, trim->OffsetRobTarget2(nullptr, kTarget, kDelta, System(c.coordsys), RobOffsetExtAxes{}, &cc));
    EXPECT_EQ(first, OnlyRequest());
    // The neighbouring options are part of the search text, so the code must also stand in its
    // place: for Tool, " -EndPos 12,40 -CoordSystem3 -OffsPos ".
    EXPECT_NE(std::string::npos, first.find(std::string(" -EndPos 12,40 ") + c.code + "-OffsPos ")) << first;
    // The last match starts exactly one text length before the end, so the request ends with the
    // six zero axes.
    EXPECT_EQ(first.size() - std::strlen(kZeroAxes), first.rfind(kZeroAxes));
  }
}

TEST_F(LiveTrimTest, TheExternalAxesAndSignsGoOutAsWritten) {
  Bind();
  ctl.Answer(OLESTR(""));
  const RobTargetDelta delta{{-0.0f, 100.125f, -999999.0f}, {-0.1f, 0.0f, 3.0f}};
  // Six decimals cannot show 1e-7, so it goes out as 0.000000, while -1e-7 keeps its sign as
  // -0.000000, just as the negative zero in the position offset does.
  const RobOffsetExtAxes axes{1.0f, -2.5f, 0.5f, 1e-7f, -1e-7f, 90.0f};
  ULONG cc = 0;
  // The unsigned row 0xFFFFFFFF is written as a signed number, hence -1 in the request.
  EXPECT_EQ(S_OK, trim->OffsetRobTarget2(nullptr, RobPosExt{{0xFFFFFFFFu, 1}, {2, 3}}, delta, RobCoordSystem_Wobj, axes,
                                         &cc));
  EXPECT_EQ(
      "SET LiveTrim -BegPos -1,1 -EndPos 2,3 -CoordSystem2 -OffsPos -0.000000,100.125000,-999999.000000 "
      "-OffsOrient -0.100000,0.000000,3.000000 -OffsExtAxis 1.000000,-2.500000,0.500000,0.000000,-0.000000,90.000000",
      OnlyRequest());
}

TEST_F(LiveTrimTest, OffsetsThatAreNotNumbersOrTooLongAreRefused) {
  Bind();
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // As text this is 31 digits, a point and six decimals, 38 characters. Twelve of them make 456;
  // the three option names, the commas and the spaces add 46, which gives the 502 in the error
  // text.
  const float big = 1e30f;
  // The expected error names both the option and the component, so each row shows that the check
  // points at the right value.
  struct Refused {
    RobTargetDelta delta;
    RobOffsetExtAxes axes;
    const char* error;
  };
  const Refused cases[] = {
      {{{nan, 0, 0}, {0, 0, 0}},
       {},
       "OffsetRobTarget - Offset OffsPos x is not a finite number:RobKorvoModuleImpl[#]; "},
      {{{0, 0, 0}, {0, -inf, 0}},
       {},
       "OffsetRobTarget - Offset OffsOrient y is not a finite number:RobKorvoModuleImpl[#]; "},
      {{},
       {0, 0, inf, 0, 0, 0},
       "OffsetRobTarget - Offset OffsExtAxis ax3 is not a finite number:RobKorvoModuleImpl[#]; "},
      // Twelve values of 10^30: 12 x 38 characters.
      {{{big, big, big}, {big, big, big}},
       {big, big, big, big, big, big},
       "OffsetRobTarget - Offset text too long (502 characters, at most 299):RobKorvoModuleImpl[#]; "},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.error);
    ULONG cc = 0;
    ExpectDelivered(
        [&](RobInParams* r) { return trim->OffsetRobTarget2(r, kTarget, c.delta, RobCoordSystem_World, c.axes, &cc); },
        E_INVALIDARG, c.error);
    EXPECT_EQ(kNoCC, cc);
  }
  // The coordinate system is checked first.
  ULONG cc = 0;
  // cases[0] also holds a NaN, so two checks could refuse this call; the error text shows which
  // one comes first.
  ExpectDelivered(
      [&](RobInParams* r) {
        return trim->OffsetRobTarget2(r, kTarget, cases[0].delta, RobCoordSystem_Undefined, RobOffsetExtAxes{}, &cc);
      },
      E_INVALIDARG, "OffsetRobTarget - Unknown coord system 0:RobKorvoModuleImpl[#]; ");
}

TEST_F(LiveTrimTest, TheSkeletonAroundTheOffset) {
  ULONG cc = 0;
  // The helper is not bound yet, but a null cc is reported as E_POINTER and not as E_ABORT, so the
  // pointer check comes before the binding check.
  ExpectDelivered(
      [&](RobInParams* r) { return trim->OffsetRobTarget(r, kTarget, kDelta, RobCoordSystem_World, nullptr); },
      E_POINTER, ":RobKorvoModuleImpl[#]; ");
  ExpectDelivered(
      [&](RobInParams* r) {
        return trim->OffsetRobTarget2(r, kTarget, kDelta, RobCoordSystem_World, RobOffsetExtAxes{}, nullptr);
      },
      E_POINTER, ":RobKorvoModuleImpl[#]; ");
  ExpectDelivered([&](RobInParams* r) { return trim->OffsetRobTarget(r, kTarget, kDelta, RobCoordSystem_World, &cc); },
                  E_ABORT, "Helper used before Initialized:RobKorvoModuleImpl[#]; ");
  // The cc is set to its preset even when the call is refused for want of binding.
  EXPECT_EQ(kNoCC, cc);

  Bind();
  const HRESULT refused = static_cast<HRESULT>(0xC0048402);
  ctl.Answer(OLESTR("Target not tunable"), refused);
  // The failure code of the answer is returned unchanged, and the answer's text becomes the start
  // of the error text.
  EXPECT_EQ(refused, trim->OffsetRobTarget(nullptr, kTarget, kDelta, RobCoordSystem_World, &cc));
  EXPECT_EQ("Target not tunableRobKorvoModuleImpl[#]; ", Error());
  ctl.Answer(OLESTR(""), S_FALSE);
  // S_FALSE is a success code and must reach the caller as it is, not be turned into S_OK.
  EXPECT_EQ(S_FALSE, trim->OffsetRobTarget(nullptr, kTarget, kDelta, RobCoordSystem_World, &cc));

  ctl.SetAsync(true);
  // Cleared so that entry 0 below can only come from this call.
  callback.Answers().clear();
  RobInParams rip = callback.InParams(RobCallType_Async, 4);
  ctl.Answer(OLESTR("-CC 9"));
  // S_OK here says only that the request was accepted; the answer arrives at the callback later
  // with the caller's userDef of 4.
  EXPECT_EQ(S_OK, trim->OffsetRobTarget(&rip, kTarget, kDelta, RobCoordSystem_World, &cc));
  EXPECT_EQ(kNoCC, cc);
  // The test waits for the controller and then for the callback, since reading Answers earlier
  // could find it empty.
  ASSERT_TRUE(ctl.WaitIdle());
  ASSERT_TRUE(callback.WaitForAnswers(1));
  EXPECT_EQ(4u, callback.Answers()[0].userDef);
}

TEST_F(LiveTrimTest, UnpackOffsetRobTargetReadsNothing) {
  CAnswerVariant answer("-CC 9");
  ULONG cc = 0;
  // The checks run in a fixed order: the null cc first, then the missing binding, and only a bound
  // helper reaches E_NOTIMPL.
  EXPECT_EQ(E_POINTER, trim->UnpackOffsetRobTarget(answer.Get(), nullptr));
  EXPECT_EQ(":RobKorvoModuleImpl[#]; ", Error());
  EXPECT_EQ(E_ABORT, trim->UnpackOffsetRobTarget(answer.Get(), &cc));
  EXPECT_EQ("Helper used before Initialized:RobKorvoModuleImpl[#]; ", Error());
  EXPECT_EQ(kNoCC, cc);
  Bind();
  CAnswerVariant number(nullptr);
  // A null VARIANT pointer gives the same result as a filled one, so the answer is not even
  // checked.
  for (VARIANT* any : {answer.Get(), number.Get(), static_cast<VARIANT*>(nullptr)}) {
    // Reset in every round, so that kNoCC proves this call wrote it.
    cc = 0;
    EXPECT_EQ(E_NOTIMPL, trim->UnpackOffsetRobTarget(any, &cc));
    EXPECT_EQ(kNoCC, cc);
    EXPECT_EQ(":RobKorvoModuleImpl[#]; ", Error());
  }
}

}  // namespace
