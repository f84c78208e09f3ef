// The editing-rules operations under the out-of-memory sweep (operator new
// and, in the Linux build, the COM allocators), synchronous and asynchronous.
#include <string>
#include <vector>

#include "tests/support/SweepCases.h"
#include "tests/rules/RulesFixture.h"

namespace {

using namespace oom_sweep;

// Version 2 with select 3 and two elements of ten fields each, which is why the template cases
// expect "2 select 3".
const char* const kTemplate =
    "[2]3 {2} {0} {1} #{{1} {TRUE} {A} {FALSE} {x} {5} {mytype} {Data} {0} {0}} "
    "#{{2} {FALSE} {B} {TRUE} {y} {6} {num} {Data} {1} {0}}";

class RulesOomSweepTest : public RulesTest {
 protected:
  // Binding comes before the switch to asynchronous answers. The switch stays on for both tests,
  // and the form of each call is chosen by the last argument of Sweep.
  void SetUp() override {
    RulesTest::SetUp();
    Bind();
    ctl.SetAsync(true);
  }

  // Runs before each attempt. Without the releases a list left by an earlier successful run would
  // be counted as the result of a failed one. The 9 in select is neither the preset 0 nor the 3 of
  // the answer, so it shows that nothing has written there. The count must go back to -1 because a
  // successful unpack overwrites it and the template requests need it.
  void ResetTemplate() {
    args.Release();
    args2.Release();
    cc = 0;
    select = 9;
    retrieval = RobRetrievalParams{0, {}, -1, 0};
  }

  // The functions in the cases capture the fixture by pointer and work on its members, so the
  // vector must not outlive the test object. The texts are string literals and stay valid after
  // the return.
  std::vector<OpCase> Cases() {
    // The select parameter is set by the unpack, before a later failure.
    const char* templateFailed = "<no enum> select 9|<no enum> select 0|<no enum> select 3";
    // Of the allowed failure texts, select 9 means that the unpack was not reached, 0 that it had
    // set its preset, and 3 that it had read the select number before a later allocation failed.
    // No list may be handed out in these three.
    return {
        {"GenerateInstructionTemplate", kTemplate, [&] { ResetTemplate(); },
         [&](RobInParams* rip) {
           return rules->GenerateInstructionTemplate(rip, name.Get(), 2, 1, RobPos{12, 4}, &retrieval, args.Out(),
                                                     &select, &cc);
         },
         [&](VARIANT* v) { return rules->UnpackInstructionTemplate(v, &retrieval, args.Out(), &select, &cc); },
         [&] { return Count(args.Get()) + " select " + std::to_string(select); }, "2 select 3", templateFailed},
        {"GenerateInstructionTemplate2", kTemplate, [&] { ResetTemplate(); },
         [&](RobInParams* rip) {
           return rules->GenerateInstructionTemplate2(rip, name.Get(), 0, 0, RobPos{12, 4}, &retrieval, args2.Out(),
                                                      &select, &cc);
         },
         [&](VARIANT* v) { return rules->UnpackInstructionTemplate2(v, &retrieval, args2.Out(), &select, &cc); },
         [&] { return Count(args2.Get()) + " select " + std::to_string(select); }, "2 select 3", templateFailed},
        {"GenerateDataTypeTemplate", kTemplate, [&] { ResetTemplate(); },
         [&](RobInParams* rip) {
           // The data-type form takes the same version 2 answer but has no select parameter, so
           // only the element count is shown and a single failure text is enough.
           return rules->GenerateDataTypeTemplate(rip, name.Get(), RobPos{12, 4}, &retrieval, args.Out(), &cc);
         },
         [&](VARIANT* v) { return rules->UnpackDataTypeTemplate(v, &retrieval, args.Out(), &cc); },
         [&] { return Count(args.Get()); }, "2", "<no enum>"},
        {"ValidateData", "ok: 12 fits", [&] { component.Free(); },
         [&](RobInParams* rip) { return rules->ValidateData(rip, type.Get(), value.Get(), component.Out()); },
         [&](VARIANT* v) { return rules->UnpackValidateData(v, component.Out()); },
         [&] { return Narrow(component.Get()); }, "ok: 12 fits", "<null>"},
        {"GetPreferableDataTypes", "-noelts,all,mark,cc 2,1,0,7 -name a -type t1 -name b -type t2",
         [&] {
           types.Release();
           // This request is given a count of 10, where the template requests need -1. It is set
           // again each time because the unpack replaces it with the count of the answer.
           retrieval = RobRetrievalParams{0, {}, 10, 0};
         },
         [&](RobInParams* rip) {
           return rules->GetPreferableDataTypes(rip, name.Get(), param.Get(), &retrieval, types.Out());
         },
         [&](VARIANT* v) { return rules->UnpackPreferableDataTypes(v, &retrieval, types.Out()); },
         [&] { return Count(types.Get()); }, "2", "<no enum>"},
    };
  }

  // Members rather than locals: the input strings are allocated before a sweep starts, and the out
  // values are still there when an asynchronous answer is unpacked after the request has returned.
  CBstr name = Bstr("MyInstr");
  CBstr type = Bstr("mytype");
  CBstr value = Bstr("12");
  CBstr param = Bstr("P1");
  RobRetrievalParams retrieval{};
  ComPtr<IEnumRobRulesArg> args;
  ComPtr<IEnumRobRulesArg2> args2;
  ComPtr<IEnumRobPreferableDataTypes> types;
  CBstr component;
  ULONG cc = 0;
  int select = 9;
  // Shared by all cases, as Sweep resets it before each run. The asynchronous sweep then expects
  // exactly one answer.
  SweepCallback sweepCallback;
};

TEST_F(RulesOomSweepTest, SynchronousOperationsEndInOutOfMemoryOrSucceed) {
  for (const OpCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    Sweep(ctl, sweepCallback, c, false);
  }
}

// The allocations of the unpack count too, since the answer is unpacked within the swept run.
TEST_F(RulesOomSweepTest, AsynchronousOperationsAndTheirUnpacksEndInOutOfMemoryOrSucceed) {
  for (const OpCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    Sweep(ctl, sweepCallback, c, true);
  }
}

}  // namespace
