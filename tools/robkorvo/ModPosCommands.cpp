// Position modification (IModifyPosition2), target offsets (IRobLiveTrim2)
// and tuned data (ITunedData) at a range the user gives.
#include "tools/robkorvo/FamilyCommands.h"

#include <oleauto.h>

#include <cmath>
#include <memory>

#include "base/com/Bstr.h"
#include "base/com/ComPtr.h"
#include "connection/common/Utf8.h"

namespace {

// One object of this type serves the commands below, so the --from and --to of each command write
// the same two strings. The defaults matter: an offset option left out means zero on its axes, and
// each vector starts with the number of elements the parser demands, so indexing holds with or
// without the option.
struct CModPosOptions {
  std::string from, to;
  RobPosExt range{};
  bool noLimitCheck = false, onlyIfActive = false, allowDeact = false;
  std::vector<float> pos{0, 0, 0}, orient{0, 0, 0}, axes{0, 0, 0, 0, 0, 0};
  std::string coords = "tool";
};

// The order carries meaning: the offset command sends a name's index plus one as the
// RobCoordSystem value. Moving a name, or adding one without raising the loop's bound of 4, would
// change or lose the system that is sent.
const char* const kCoordSystems[] = {"world", "base", "tool", "wobj"};

}  // namespace

void AddModPosCommands(const AddSubcommand& add, std::vector<CFamilyCommand>& commands) {
  // The parser writes into these fields through references and the stored lambdas read them later,
  // both after this function has returned. Each lambda therefore holds its own copy of the shared
  // pointer, which keeps the fields alive.
  auto o = std::make_shared<CModPosOptions>();
  // Capturing add by reference is enough here, because ranged is called only while
  // AddModPosCommands runs. The lambdas stored in commands outlive that call and must not capture
  // it.
  auto ranged = [o, &add](const char* name, const char* what) {
    CLI::App* sub = add(name, what);
    sub->add_option("--from", o->from, "first LINE,COLUMN")->required();
    sub->add_option("--to", o->to, "last LINE,COLUMN")->required();
    return sub;
  };
  // Parses the two strings into o->range, which the run lambdas read, so prepare has to succeed
  // before run. It assigns report["asked"] as a whole, with the text as typed, before the check; a
  // command that adds its own keys must do so after this call or lose them.
  auto rangePrepare = [o](Report& report, std::string& why) {
    report["asked"] = {{"from", o->from}, {"to", o->to}};
    return RangeOption(o->from, o->to, o->range, why);
  };

  commands.push_back({ranged("modpossible", "whether the position data in a range can be modified (IModifyPosition)"),
                      rangePrepare, [o](CSession& session, Report& report) {
                        ComPtr<IModifyPosition> mod;
                        if (!session.Query(IID_IModifyPosition, "IModifyPosition", mod.OutVoid())) return false;
                        LONG possible = 0;
                        ULONG cc = 0xFFFFFFFF;
                        if (!session.Call(
                                "IsModPossible",
                                [&](RobInParams* rip) { return mod->IsModPossible(rip, o->range, &possible, &cc); },
                                [&](VARIANT* answer) { return mod->UnpackIsModPossible(answer, &possible, &cc); })) {
                          return false;
                        }
                        // A range that cannot be modified is an answer and not a failure: the
                        // command still returns true, with possible false.
                        report["possible"] = possible != 0;
                        return true;
                      }});

  commands.push_back(
      {ranged("modplaces", "the places in a range whose position can be modified (IModifyPosition)"), rangePrepare,
       [o](CSession& session, Report& report) {
         ComPtr<IModifyPosition> mod;
         if (!session.Query(IID_IModifyPosition, "IModifyPosition", mod.OutVoid())) return false;
         RobRetrievalParams params{};
         params.noOfElts = -1;  // the places come in one answer
         ComPtr<IEnumRobPosExt> list;
         ULONG cc = 0xFFFFFFFF;
         if (!session.Call(
                 "GetModPossible",
                 [&](RobInParams* rip) { return mod->GetModPossible(rip, o->range, &params, list.Out(), &cc); },
                 [&](VARIANT* answer) { return mod->UnpackModPossible(answer, &params, list.Out(), &cc); })) {
           return false;
         }
         Report places = Report::array();
         // The extra parentheses are needed because FAILED is a macro, and the comma between the
         // template arguments would otherwise split its argument in two. A null enumerator counts
         // as success and leaves places an empty array. The elements are plain positions, so the
         // release lambda has nothing to free. With 20 places, a first read can bring 16 and the
         // next the last 4.
         if (FAILED((ReadAll<IEnumRobPosExt, RobPosExt>(
                 list.Get(), [&](RobPosExt& r) { places.push_back(RangeJson(r)); }, [](RobPosExt&) {})))) {
           report["error"] = "the list could not be read from its enumerator";
           return false;
         }
         report["places"] = places;
         return true;
       }});

  // Kept in a variable, unlike the plain range commands, because the flags have to be added to the
  // subcommand after ranged has made it.
  CLI::App* modify = ranged("modify", "modify the position data in a range to the robot's position (IModifyPosition2)");
  modify->add_flag("--no-limit-check", o->noLimitCheck, "do not check the limits");
  modify->add_flag("--only-if-active", o->onlyIfActive, "only if the mechanical unit is active");
  modify->add_flag("--allow-deact", o->allowDeact, "allow deactivated axes");
  commands.push_back({modify,
                      [o, rangePrepare](Report& report, std::string& why) {
                        if (!rangePrepare(report, why)) return false;
                        // The report states the check itself and not the flag, so --no-limit-check
                        // shows as limit_check false.
                        report["asked"]["limit_check"] = !o->noLimitCheck;
                        report["asked"]["only_if_active"] = o->onlyIfActive;
                        report["asked"]["allow_deact"] = o->allowDeact;
                        return true;
                      },
                      [o](CSession& session, Report& report) {
                        ComPtr<IModifyPosition2> mod;
                        if (!session.Query(IID_IModifyPosition2, "IModifyPosition2", mod.OutVoid())) return false;
                        const RobModPosLimitCheck limit =
                            o->noLimitCheck ? RobModPosLimit_NoCheck : RobModPosLimit_Check;
                        const RobModPosMecUnitCheck unit =
                            o->onlyIfActive ? MecUnitActiveCheck_OnlyIfActive : MecUnitActiveCheck_None;
                        ULONG cc = 0xFFFFFFFF;
                        if (!session.Call(
                                "ModifyPosition2",
                                [&](RobInParams* rip) {
                                  return mod->ModifyPosition2(rip, o->range, limit, unit, o->allowDeact ? 1 : 0, &cc);
                                },
                                // The answer carries nothing to read: its unpack
                                // answers E_NOTIMPL by design.
                                [&](VARIANT*) { return S_OK; })) {
                          return false;
                        }
                        report["modified"] = true;
                        return true;
                      }});

  CLI::App* offset = ranged("offset", "offset the robot target in a range (IRobLiveTrim2)");
  offset->add_option("--pos", o->pos, "X Y Z in mm")->expected(3);
  offset->add_option("--orient", o->orient, "X Y Z rotation")->expected(3);
  offset->add_option("--axes", o->axes, "six external axis offsets")->expected(6);
  // The match is exact, case included, so "Tool" is refused while parsing. The comparison in the
  // run lambda relies on this: a name that got past here is found in the list.
  offset->add_option("--coords", o->coords, "coordinate system: world, base, tool, wobj")
      ->check(CLI::IsMember(std::vector<std::string>(std::begin(kCoordSystems), std::end(kCoordSystems))));
  commands.push_back(
      {offset,
       [o, rangePrepare](Report& report, std::string& why) {
         if (!rangePrepare(report, why)) return false;
         // Text such as "nan" or "inf" can be read as a float, so the parser alone does not keep
         // it out. The check runs over all twelve values before they enter the report, since JSON
         // has no way to write such a number, and before anything is sent to the controller. The
         // loop goes over pointers, so the vectors are not copied.
         for (const auto* values : {&o->pos, &o->orient, &o->axes}) {
           for (float v : *values) {
             if (!std::isfinite(v)) {
               why = "offsets must be finite numbers";
               return false;
             }
           }
         }
         report["asked"]["coords"] = o->coords;
         report["asked"]["pos"] = o->pos;
         report["asked"]["orient"] = o->orient;
         report["asked"]["axes"] = o->axes;
         return true;
       },
       [o](CSession& session, Report& report) {
         ComPtr<IRobLiveTrim2> trim;
         if (!session.Query(IID_IRobLiveTrim2, "IRobLiveTrim2", trim.OutVoid())) return false;
         RobTargetDelta delta{{o->pos[0], o->pos[1], o->pos[2]}, {o->orient[0], o->orient[1], o->orient[2]}};
         RobOffsetExtAxes axes{o->axes[0], o->axes[1], o->axes[2], o->axes[3], o->axes[4], o->axes[5]};
         // The loop replaces this start value by the position in the list: "world" at index 0 is
         // sent as 1, and "wobj" at index 3 as 4.
         RobCoordSystem coords = RobCoordSystem_Tool;
         for (int i = 0; i < 4; ++i) {
           if (o->coords == kCoordSystems[i]) coords = static_cast<RobCoordSystem>(i + 1);
         }
         ULONG cc = 0xFFFFFFFF;
         if (!session.Call(
                 "OffsetRobTarget2",
                 [&](RobInParams* rip) { return trim->OffsetRobTarget2(rip, o->range, delta, coords, axes, &cc); },
                 // As for modify: nothing to read, the unpack answers E_NOTIMPL.
                 [&](VARIANT*) { return S_OK; })) {
           return false;
         }
         report["offset"] = true;
         return true;
       }});

  commands.push_back({ranged("commit", "make the tuned value in a range the current one (ITunedData)"), rangePrepare,
                      [o](CSession& session, Report& report) {
                        ComPtr<ITunedData> tuned;
                        if (!session.Query(IID_ITunedData, "ITunedData", tuned.OutVoid())) return false;
                        // CommitToCurrent hands back no values, not even a change count, so an
                        // answer needs no unpacking and the report says only that it was
                        // committed.
                        if (!session.Call(
                                "CommitToCurrent",
                                [&](RobInParams* rip) { return tuned->CommitToCurrent(rip, o->range); },
                                [&](VARIANT*) { return S_OK; })) {
                          return false;
                        }
                        report["committed"] = true;
                        return true;
                      }});

  commands.push_back({ranged("restore", "restore the original value in a range (ITunedData)"), rangePrepare,
                      [o](CSession& session, Report& report) {
                        ComPtr<ITunedData> tuned;
                        if (!session.Query(IID_ITunedData, "ITunedData", tuned.OutVoid())) return false;
                        // Starts as "none", so the report shows null for the change count unless
                        // the call or the unpacked answer fills it in.
                        ULONG cc = 0xFFFFFFFF;
                        if (!session.Call(
                                "RestoreToOriginal",
                                [&](RobInParams* rip) { return tuned->RestoreToOriginal(rip, o->range, &cc); },
                                [&](VARIANT* answer) { return tuned->UnpackRestoreToOriginal(answer, &cc); })) {
                          return false;
                        }
                        report["restored"] = true;
                        report["change_count"] = CountJson(cc);
                        return true;
                      }});

  commands.push_back({ranged("original", "the original value of the tuned data in a range (ITunedData)"),
                      rangePrepare, [o](CSession& session, Report& report) {
                        ComPtr<ITunedData> tuned;
                        if (!session.Query(IID_ITunedData, "ITunedData", tuned.OutVoid())) return false;
                        // Both lambdas write to this one string and count, so the report below
                        // reads the same variables whether the value came from the call itself or
                        // out of an answer.
                        CBstr value;
                        ULONG cc = 0xFFFFFFFF;
                        if (!session.Call(
                                "GetOriginalValue",
                                [&](RobInParams* rip) {
                                  return tuned->GetOriginalValue(rip, o->range, value.Out(), &cc);
                                },
                                [&](VARIANT* answer) {
                                  return tuned->UnpackOriginalValue(answer, value.Out(), &cc);
                                })) {
                          return false;
                        }
                        // A null string is reported as null and an empty one as "", so the reader
                        // can tell no value from an empty value.
                        report["original_value"] = NullableText(value.Get());
                        report["change_count"] = CountJson(cc);
                        return true;
                      }});
}
