// Every allocation of the family's operations failing in turn: E_OUTOFMEMORY
// with the out values at their presets and nothing leaked (the sanitizer and
// leak runs see leaks). Uses the Linux COM layer's test hooks.
#include <robcom_testing.h>

#include <functional>
#include <set>
#include <string>

#include "tests/modpos/ModPosFixture.h"
#include "tests/support/ComAllocationSweep.h"

namespace {

// Runs each operation under SweepComAllocations and compares its out values, rendered as one short
// text, with the text expected for success or for failure. Every operation is a lambda that
// declares fresh out values, makes one call and fills *outs before returning the HRESULT, so no
// run sees what an earlier one left behind. Request methods are given an answer to queue; unpack
// methods get nullptr and work on an answer variant built before the sweep starts.
class ModPosAllocationTest : public ModPosTest {
 protected:
  // answer: queued for a request (nullptr: op sends nothing). op returns its
  // HRESULT and shows its out values in *outs.
  void EveryFailure(const char* answer, const std::function<HRESULT(std::string*)>& op, const std::string& succeeded,
                    const std::string& failedOuts, std::set<std::string>* errors = nullptr) {
    // The lambda lets the sweep read the fixture's error text. A caller that passes a set can look
    // up afterwards which texts occurred.
    SweepComAllocations(
        ctl, answer, op, succeeded, failedOuts, 0, [&] { return Error(); }, errors);
  }
};

// Reading uses up the enumerator, so this is called once per run. Up to four places are read and
// only their number is shown: two places with mark 0, noOfElts 2 and bLast 1 give "enum2 0,2,1".
std::string ShowPlaces(IEnumRobPosExt* places, const RobRetrievalParams& r) {
  std::string shown = places == nullptr ? "<null>" : "enum";
  if (places != nullptr) {
    RobPosExt all[4];
    ULONG fetched = 0;
    places->RemNext(4, all, &fetched);
    shown += std::to_string(fetched);
  }
  return shown + " " + std::to_string(r.mark) + "," + std::to_string(r.noOfElts) + "," + std::to_string(r.bLast);
}

TEST_F(ModPosAllocationTest, ModifyPositionOperations) {
  Bind();
  EveryFailure(
      "5",
      [&](std::string* outs) {
        // A start value of 9 cannot be mistaken for the result 1, so "9 none" after a failure
        // shows that possible was left alone. The cc starts at 0, so "none" shows that it was set.
        LONG possible = 9;
        ULONG cc = 0;
        const HRESULT hr = modify->IsModPossible(nullptr, kRange, &possible, &cc);
        *outs = std::to_string(possible) + " " + Count(cc);
        return hr;
      },
      "1 none", "9 none");

  // A set keeps each text once, so a count of 1 below means the text occurred in at least one run.
  std::set<std::string> listErrors;
  EveryFailure(
      "2 7 4 7 30 9 4 9 28",
      [&](std::string* outs) {
        RobRetrievalParams retrieval{};
        // The -1 must survive a failed run; a successful one replaces it with the number of
        // places.
        retrieval.noOfElts = -1;
        // The pointer releases its enumerator at the end of each run, so whatever leaks comes from
        // the operation itself.
        ComPtr<IEnumRobPosExt> places;
        ULONG cc = 0;
        const HRESULT hr = modify->GetModPossible(nullptr, kRange, &retrieval, places.Out(), &cc);
        *outs = ShowPlaces(places.Get(), retrieval) + " " + Count(cc);
        return hr;
      },
      "enum2 0,2,1 none", "<null> 0,-1,0 none", &listErrors);
  // The enumerator's own steps name themselves.
  EXPECT_EQ(1u, listErrors.count(
                    "UnpackModPossible. Can't create enum object!:RobKorvoModuleImpl[#]; RobKorvoModuleImpl[#]; "));
  EXPECT_EQ(1u,
            listErrors.count(
                "UnpackModPossible. Can't allocate enum object data!:RobKorvoModuleImpl[#]; RobKorvoModuleImpl[#]; "));

  // One place in the answer, a count followed by four numbers, gives "enum1 0,1,1".
  CAnswerVariant list("1 3 0 3 12");
  EveryFailure(
      nullptr,
      [&](std::string* outs) {
        RobRetrievalParams retrieval{};
        retrieval.noOfElts = -1;
        ComPtr<IEnumRobPosExt> places;
        ULONG cc = 0;
        const HRESULT hr = modify->UnpackModPossible(list.Get(), &retrieval, places.Out(), &cc);
        *outs = ShowPlaces(places.Get(), retrieval) + " " + Count(cc);
        return hr;
      },
      "enum1 0,1,1 none", "<null> 0,-1,0 none");

  // The out text is "none" for success and failure alike, so only the HRESULT tells the two apart.
  EveryFailure(
      "",
      [&](std::string* outs) {
        ULONG cc = 0;
        const HRESULT hr =
            modify->ModifyPosition2(nullptr, kRange, RobModPosLimit_Check, MecUnitActiveCheck_OnlyIfActive, 1, &cc);
        *outs = Count(cc);
        return hr;
      },
      "none", "none");
}

TEST_F(ModPosAllocationTest, LiveTrimAndTunedDataOperations) {
  Bind();
  const RobTargetDelta delta{{1.5f, 0.0f, -2.0f}, {0.0f, 0.0f, 0.25f}};
  EveryFailure(
      "",
      [&](std::string* outs) {
        ULONG cc = 0;
        const HRESULT hr = trim->OffsetRobTarget2(nullptr, kRange, delta, RobCoordSystem_Tool,
                                                  RobOffsetExtAxes{1, 2, 3, 4, 5, 6}, &cc);
        *outs = Count(cc);
        return hr;
      },
      "none", "none");

  EveryFailure(
      "",
      [&](std::string* outs) {
        *outs = "-";
        // There is no out value to show, so a fixed "-" stands for both outcomes.
        return tuned->CommitToCurrent(nullptr, kRange);
      },
      "-", "-");

  // The answer carries a 3, but the expected cc is "none" even on success: this call does not read
  // it.
  EveryFailure(
      "-CC 3",
      [&](std::string* outs) {
        ULONG cc = 0;
        const HRESULT hr = tuned->RestoreToOriginal(nullptr, kRange, &cc);
        *outs = Count(cc);
        return hr;
      },
      "none", "none");

  // Here the answer is read: the text before -CC becomes the value and 31 becomes the cc. After a
  // failure both must be at their presets, never just one of them filled.
  EveryFailure(
      "[[500,0,400],[1,0,0,0]] -CC 31",
      [&](std::string* outs) {
        // Declared inside the lambda, so the string of a successful run is freed before the next
        // run.
        CBstr value;
        ULONG cc = 0;
        const HRESULT hr = tuned->GetOriginalValue(nullptr, kRange, value.Out(), &cc);
        *outs = Text(value.Get()) + " " + Count(cc);
        return hr;
      },
      "[[500,0,400],[1,0,0,0]] 31", "<null> none");

  // Unpacking splits this into the value 12.5 and the cc 4, by the same rule as the direct call
  // above.
  CAnswerVariant original("12.5 -CC 4");
  EveryFailure(
      nullptr,
      [&](std::string* outs) {
        CBstr value;
        ULONG cc = 0;
        const HRESULT hr = tuned->UnpackOriginalValue(original.Get(), value.Out(), &cc);
        *outs = Text(value.Get()) + " " + Count(cc);
        return hr;
      },
      "12.5 4", "<null> none");
}

}  // namespace
