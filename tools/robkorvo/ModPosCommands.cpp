// Position modification (IModifyPosition2), target offsets (IRobLiveTrim2)
// and tuned data (ITunedData) at a range the user gives.
#include <windows.h>
#include <oleauto.h>

#include <cmath>

#include "base/com/ComPtr.h"
#include "tools/robkorvo/CommandCommon.h"
#include "tools/robkorvo/CommandOptions.h"
#include "tools/robkorvo/Commands.h"

namespace {

// Checks the options of the position commands, then runs each as one session call over the range
// in run.args.span. The prepare steps echo the options into report["asked"]; the run steps read
// them again from run.args and turn them into the interface's enums and structs. Queries pass an
// unpack lambda that fills the same locals as the direct call, while modify, offset and commit
// pass NothingToUnpack and report just a success flag. A failed call returns false before that
// flag or any result is written.
const char* const kCoordSystems[] = {"world", "base", "tool", "wobj"};

// An answer that carries nothing to read: its unpack answers E_NOTIMPL by
// design, so there is nothing to unpack.
HRESULT NothingToUnpack(VARIANT*) { return S_OK; }

}  // namespace

void ModifyOptions(CLI::App& sub, CArgs& args) {
  RangeOptionPair(sub, args);
  sub.add_flag("--no-limit-check", args.noLimitCheck, "do not check the limits");
  sub.add_flag("--only-if-active", args.onlyIfActive, "only if the mechanical unit is active");
  sub.add_flag("--allow-deact", args.allowDeact, "allow deactivated axes");
}

void OffsetOptions(CLI::App& sub, CArgs& args) {
  RangeOptionPair(sub, args);
  // The expected counts matter to RunOffset, which reads pos and orient at 0 to 2 and axes at 0 to
  // 5 without checking sizes. They apply to options that are typed, so the defaults in CArgs need
  // the same lengths.
  sub.add_option("--pos", args.pos, "X Y Z in mm")->expected(3);
  sub.add_option("--orient", args.orient, "X Y Z rotation")->expected(3);
  sub.add_option("--axes", args.axes, "six external axis offsets")->expected(6);
  sub.add_option("--coords", args.coords, "coordinate system: world, base, tool, wobj")->check(OneOf(kCoordSystems));
}

bool PrepareModify(const CLI::App& sub, CArgs& args, Report& report, std::string& why) {
  if (!PrepareRangePair(sub, args, report, why)) return false;
  // Reported in the positive sense, the reverse of the flag: with --no-limit-check given,
  // limit_check is false.
  report["asked"]["limit_check"] = !args.noLimitCheck;
  report["asked"]["only_if_active"] = args.onlyIfActive;
  report["asked"]["allow_deact"] = args.allowDeact;
  return true;
}

bool PrepareOffset(const CLI::App& sub, CArgs& args, Report& report, std::string& why) {
  if (!PrepareRangePair(sub, args, report, why)) return false;
  // Text such as "nan" or "inf" can parse as a float, so the number parser alone does not keep it
  // out. The first such value in any of the three lists ends the step, before the offsets reach
  // the report or the controller.
  for (const auto* values : {&args.pos, &args.orient, &args.axes}) {
    for (float v : *values) {
      if (!std::isfinite(v)) {
        why = "offsets must be finite numbers";
        return false;
      }
    }
  }
  report["asked"]["coords"] = args.coords;
  report["asked"]["pos"] = args.pos;
  report["asked"]["orient"] = args.orient;
  report["asked"]["axes"] = args.axes;
  return true;
}

bool RunModPossible(CRun& run) {
  auto* mod = FaceOf<IModifyPosition>(run);
  const RobPosExt span = run.args.span;
  LONG possible = 0;
  ULONG cc = kNoChangeCount;
  if (!run.session.Call(
          "IsModPossible", [&](RobInParams* rip) { return mod->IsModPossible(rip, span, &possible, &cc); },
          [&](VARIANT* answer) { return mod->UnpackIsModPossible(answer, &possible, &cc); })) {
    return false;
  }
  // The answer is a LONG, so any nonzero value counts as true.
  run.report["possible"] = possible != 0;
  return true;
}

bool RunModPlaces(CRun& run) {
  auto* mod = FaceOf<IModifyPosition>(run);
  const RobPosExt span = run.args.span;
  RobRetrievalParams params{};
  params.noOfElts = -1;  // the places come in one answer
  ComPtr<IEnumRobPosExt> list;
  ULONG cc = kNoChangeCount;
  if (!run.session.Call(
          "GetModPossible", [&](RobInParams* rip) { return mod->GetModPossible(rip, span, &params, list.Out(), &cc); },
          [&](VARIANT* answer) { return mod->UnpackModPossible(answer, &params, list.Out(), &cc); })) {
    return false;
  }
  Report places = Report::array();
  // With no places the report still gets an empty array; a failure while reading the enumerator
  // leaves "places" out altogether.
  if (!ReadElements<IEnumRobPosExt, RobPosExt>(
          list.Get(), [&](RobPosExt& r) { places.push_back(RangeJson(r)); }, run.report)) {
    return false;
  }
  run.report["places"] = places;
  return true;
}

bool RunModify(CRun& run) {
  auto* mod = FaceOf<IModifyPosition2>(run);
  const CArgs& a = run.args;
  // Without flags the limits are checked, the mechanical unit is not, and deactivated axes are not
  // allowed; each flag changes one of these on its own.
  const RobModPosLimitCheck limit = a.noLimitCheck ? RobModPosLimit_NoCheck : RobModPosLimit_Check;
  const RobModPosMecUnitCheck unit = a.onlyIfActive ? MecUnitActiveCheck_OnlyIfActive : MecUnitActiveCheck_None;
  ULONG cc = kNoChangeCount;
  if (!run.session.Call(
          "ModifyPosition2",
          [&](RobInParams* rip) { return mod->ModifyPosition2(rip, a.span, limit, unit, a.allowDeact ? 1 : 0, &cc); },
          NothingToUnpack)) {
    return false;
  }
  run.report["modified"] = true;
  return true;
}

bool RunOffset(CRun& run) {
  auto* trim = FaceOf<IRobLiveTrim2>(run);
  const CArgs& a = run.args;
  // The order is fixed by position: three translations, then three rotations, with the six
  // external axes in a struct of their own.
  RobTargetDelta delta{{a.pos[0], a.pos[1], a.pos[2]}, {a.orient[0], a.orient[1], a.orient[2]}};
  RobOffsetExtAxes axes{a.axes[0], a.axes[1], a.axes[2], a.axes[3], a.axes[4], a.axes[5]};
  const int system = IndexOf(kCoordSystems, std::size(kCoordSystems), a.coords);
  // The enum value is the place in kCoordSystems plus one, so "world" at 0 gives 1 and "wobj" at 3
  // gives 4. Reordering that table would send another system without any error. A name that is not
  // found gives a negative index and falls back to tool.
  const RobCoordSystem coords = system < 0 ? RobCoordSystem_Tool : static_cast<RobCoordSystem>(system + 1);
  ULONG cc = kNoChangeCount;
  if (!run.session.Call(
          "OffsetRobTarget2",
          [&](RobInParams* rip) { return trim->OffsetRobTarget2(rip, a.span, delta, coords, axes, &cc); },
          NothingToUnpack)) {
    return false;
  }
  run.report["offset"] = true;
  return true;
}

bool RunCommit(CRun& run) {
  auto* tuned = FaceOf<ITunedData>(run);
  const RobPosExt span = run.args.span;
  // This call has no change count to hand back, so the report carries none, unlike restore and
  // original.
  if (!run.session.Call(
          "CommitToCurrent", [&](RobInParams* rip) { return tuned->CommitToCurrent(rip, span); }, NothingToUnpack)) {
    return false;
  }
  run.report["committed"] = true;
  return true;
}

bool RunRestore(CRun& run) {
  auto* tuned = FaceOf<ITunedData>(run);
  const RobPosExt span = run.args.span;
  ULONG cc = kNoChangeCount;
  // Unlike commit, restore does have an answer to unpack: the change count, which either lambda
  // writes to cc.
  if (!run.session.Call(
          "RestoreToOriginal", [&](RobInParams* rip) { return tuned->RestoreToOriginal(rip, span, &cc); },
          [&](VARIANT* answer) { return tuned->UnpackRestoreToOriginal(answer, &cc); })) {
    return false;
  }
  run.report["restored"] = true;
  run.report["change_count"] = CountJson(cc);
  return true;
}

bool RunOriginal(CRun& run) {
  auto* tuned = FaceOf<ITunedData>(run);
  const RobPosExt span = run.args.span;
  CBstr value;
  ULONG cc = kNoChangeCount;
  if (!run.session.Call(
          "GetOriginalValue", [&](RobInParams* rip) { return tuned->GetOriginalValue(rip, span, value.Out(), &cc); },
          [&](VARIANT* answer) { return tuned->UnpackOriginalValue(answer, value.Out(), &cc); })) {
    return false;
  }
  // A null string is reported as null, not as an empty value.
  run.report["original_value"] = NullableText(value.Get());
  run.report["change_count"] = CountJson(cc);
  return true;
}
