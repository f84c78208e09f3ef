// Every operation of the family with the 1st, 2nd, 3rd ... allocation
// failing, once and from there on persistently, operator new as well as (in
// the Linux build) the COM allocators: each run ends in E_OUTOFMEMORY with the
// out values at their presets, or exactly as without a failure. An exception
// that escaped an interface method would end this program; leaks show in the
// sanitizer and valgrind runs.
//
// Synchronous calls pass a callback, so that delivering a failure runs under
// the sweep; asynchronous ones wait for the answer and unpack it.
#include <windows.h>

#include <string>

#include "tests/modpos/ModPosFixture.h"
#include "tests/support/FailingAllocations.h"
#include "tests/support/OperationSweep.h"
#include "tests/support/SweepCallback.h"

namespace {

namespace fa = failing_allocations;

constexpr ULONG kUntouched = 0xA5A5A5A5;

// The out values of any operation here, reset to "untouched" before each run.
struct Outs {
  LONG possible = static_cast<LONG>(kUntouched);
  ULONG cc = kUntouched;
  RobRetrievalParams retrieval{0, {0, 0, 0, 0}, -1, 0};
  ComPtr<IEnumRobPosExt> places;
  CBstr value;

  void Reset() {
    possible = static_cast<LONG>(kUntouched);
    cc = kUntouched;
    retrieval = RobRetrievalParams{0, {0, 0, 0, 0}, -1, 0};
    places.Release();
    value.Free();
  }
};

std::string Num(ULONG value) {
  if (value == kUntouched) return "untouched";
  if (value == kNoCC) return "none";
  return std::to_string(value);
}

std::string ShowCC(Outs& o) { return Num(o.cc); }
std::string ShowNone(Outs&) { return ""; }
std::string ShowPossible(Outs& o) { return Num(static_cast<ULONG>(o.possible)) + " cc " + Num(o.cc); }
std::string ShowValue(Outs& o) { return Narrow(o.value.Get()) + " cc " + Num(o.cc); }
std::string ShowPlaces(Outs& o) {
  std::string shown = "<null>";
  if (o.places) {
    fa::Pause bookkeeping;
    RobPosExt all[4];
    ULONG fetched = 0;
    o.places->RemNext(4, all, &fetched);
    shown = std::to_string(fetched) + " places";
  }
  return shown + " " + std::to_string(o.retrieval.mark) + "," + std::to_string(o.retrieval.noOfElts) + "," +
         std::to_string(o.retrieval.bLast) + " cc " + Num(o.cc);
}

struct Ops {
  IModifyPosition2* modify;
  IRobLiveTrim2* trim;
  ITunedData* tuned;
};

using Request = HRESULT (*)(const Ops&, RobInParams*, Outs&);
using Unpack = HRESULT (*)(const Ops&, VARIANT*, Outs&);
using Show = std::string (*)(Outs&);

const RobTargetDelta kDelta{{1.5f, 0.0f, -2.0f}, {0.0f, 0.0f, 0.25f}};

struct OpCase {
  const char* name;
  Request request;
  Unpack unpack;  // null: synchronous only
  const char* answer;
  Show show;
  const char* succeeded;
  const char* failed;
};

const OpCase kCases[] = {
    {"IsModPossible",
     [](const Ops& o, RobInParams* rip, Outs& out) {
       return o.modify->IsModPossible(rip, kRange, &out.possible, &out.cc);
     },
     [](const Ops& o, VARIANT* v, Outs& out) { return o.modify->UnpackIsModPossible(v, &out.possible, &out.cc); }, "5",
     ShowPossible, "1 cc none", "untouched cc none"},
    {"GetModPossible",
     [](const Ops& o, RobInParams* rip, Outs& out) {
       return o.modify->GetModPossible(rip, kRange, &out.retrieval, out.places.Out(), &out.cc);
     },
     [](const Ops& o, VARIANT* v, Outs& out) {
       return o.modify->UnpackModPossible(v, &out.retrieval, out.places.Out(), &out.cc);
     },
     "2 7 4 7 30 9 4 9 28", ShowPlaces, "2 places 0,2,1 cc none", "<null> 0,-1,0 cc none"},
    {"ModifyPosition",
     [](const Ops& o, RobInParams* rip, Outs& out) {
       return o.modify->ModifyPosition(rip, kRange, RobModPosLimit_Check, MecUnitActiveCheck_OnlyIfActive, &out.cc);
     },
     nullptr, "", ShowCC, "none", "none"},
    {"ModifyPosition2",
     [](const Ops& o, RobInParams* rip, Outs& out) {
       return o.modify->ModifyPosition2(rip, kRange, RobModPosLimit_NoCheck, MecUnitActiveCheck_None, 1, &out.cc);
     },
     nullptr, "", ShowCC, "none", "none"},
    {"OffsetRobTarget",
     [](const Ops& o, RobInParams* rip, Outs& out) {
       return o.trim->OffsetRobTarget(rip, kRange, kDelta, RobCoordSystem_Base, &out.cc);
     },
     nullptr, "", ShowCC, "none", "none"},
    {"OffsetRobTarget2",
     [](const Ops& o, RobInParams* rip, Outs& out) {
       return o.trim->OffsetRobTarget2(rip, kRange, kDelta, RobCoordSystem_Tool, RobOffsetExtAxes{1, 2, 3, 4, 5, 6},
                                       &out.cc);
     },
     nullptr, "", ShowCC, "none", "none"},
    {"CommitToCurrent", [](const Ops& o, RobInParams* rip, Outs&) { return o.tuned->CommitToCurrent(rip, kRange); },
     nullptr, "", ShowNone, "", ""},
    {"RestoreToOriginal",
     [](const Ops& o, RobInParams* rip, Outs& out) { return o.tuned->RestoreToOriginal(rip, kRange, &out.cc); },
     [](const Ops& o, VARIANT* v, Outs& out) { return o.tuned->UnpackRestoreToOriginal(v, &out.cc); }, "-CC 3", ShowCC,
     "none", "none"},
    {"GetOriginalValue",
     [](const Ops& o, RobInParams* rip, Outs& out) {
       return o.tuned->GetOriginalValue(rip, kRange, out.value.Out(), &out.cc);
     },
     [](const Ops& o, VARIANT* v, Outs& out) { return o.tuned->UnpackOriginalValue(v, out.value.Out(), &out.cc); },
     "[[500,0,400],[1,0,0,0]] -CC 31", ShowValue, "[[500,0,400],[1,0,0,0]] cc 31", "<null> cc none"},
};

class ModPosOomSweepTest : public ModPosTest {
 protected:
  void SetUp() override {
    ModPosTest::SetUp();
    Bind();
    ctl.SetAsync(true);
    ops = Ops{modify.Get(), trim.Get(), tuned.Get()};
  }

  // One operation swept; async asks for the asynchronous form.
  void Sweep(const OpCase& c, bool async) {
    Outs outs;
    SweepOperation(ctl, sweepCallback, SweptRow(c, ops, outs), async);
  }

  Ops ops{};
  SweepCallback sweepCallback;
};

TEST_F(ModPosOomSweepTest, SynchronousOperationsEndInOutOfMemoryOrSucceed) {
  for (const OpCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Sweep(c, false);
  }
}

TEST_F(ModPosOomSweepTest, AsynchronousOperationsAndTheirUnpacksEndInOutOfMemoryOrSucceed) {
  for (const OpCase& c : kCases) {
    if (c.unpack == nullptr) continue;
    SCOPED_TRACE(c.name);
    Sweep(c, true);
  }
}

}  // namespace
