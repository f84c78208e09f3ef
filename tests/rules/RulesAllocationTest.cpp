// Every allocation of the editing-rules operations failing in turn:
// E_OUTOFMEMORY with the out values at their presets, nothing leaked (the
// sanitizer and valgrind runs see leaks); and the debug lines of a missing
// unpack out pointer. Uses the Linux COM layer's test hooks.
#include <robcom_testing.h>

#include <functional>
#include <string>

#include "RobKorvoInternal.h"
#include "tests/rules/RulesFixture.h"
#include "tests/support/ComAllocationSweep.h"

namespace {

class RulesAllocationTest : public RulesTest {
 protected:
  // The operation is handed over as a function because it runs again for each failing allocation.
  // It must therefore create its out values afresh inside and describe them in the string it is
  // given. That text is compared with succeeded or failedOuts.
  void EveryFailure(const char* answer, const std::function<HRESULT(std::string*)>& op, const std::string& succeeded,
                    const std::string& failedOuts) {
    SweepComAllocations(ctl, answer, op, succeeded, failedOuts, 3);
  }
};

// The strings that go in are made once, outside the swept functions, so that only the operation's
// own allocations are made to fail.
TEST_F(RulesAllocationTest, EveryOperationSurfacesOutOfMemory) {
  Bind();
  CBstr name = Bstr("MyInstr");
  const char* v2 =
      "[2]3 {2} {0} {1} #{{1} {TRUE} {A} {FALSE} {x} {5} {mytype} {Data} {0} {0}} "
      "#{{2} {FALSE} {B} {TRUE} {y} {6} {num} {Data} {1} {0}}";
  EveryFailure(
      v2,
      [&](std::string* outs) {
        // A count of -1 and a mark of 0 are what the template requests accept. The -1 also serves
        // as the marker: "2 2" means two elements and a count overwritten with 2, "<no enum> -1"
        // means no list and a count left as it went in.
        RobRetrievalParams retrieval{0, {}, -1, 0};
        ComPtr<IEnumRobRulesArg> args;
        ULONG cc = 0;
        int select = 9;
        const HRESULT hr = rules->GenerateInstructionTemplate(nullptr, name.Get(), 2, 1, RobPos{12, 4}, &retrieval,
                                                              args.Out(), &select, &cc);
        *outs = Count(args.Get()) + " " + std::to_string(retrieval.noOfElts);
        return hr;
      },
      "2 2", "<no enum> -1");
  EveryFailure(
      v2,
      [&](std::string* outs) {
        RobRetrievalParams retrieval{0, {}, -1, 0};
        ComPtr<IEnumRobRulesArg2> args;
        ULONG cc = 0;
        int select = 9;
        const HRESULT hr = rules->GenerateInstructionTemplate2(nullptr, name.Get(), 0, 0, RobPos{12, 4}, &retrieval,
                                                               args.Out(), &select, &cc);
        *outs = Count(args.Get()) + " " + std::to_string(retrieval.noOfElts);
        return hr;
      },
      "2 2", "<no enum> -1");
  // An answer without a version prefix: the header announces one element, and that element has
  // nine fields, one fewer than in the answer above. The expected count is therefore 1.
  EveryFailure(
      "{1} {0} {1} #{{1} {TRUE} {A} {FALSE} {x} {5} {mytype} {Data} {0}}",
      [&](std::string* outs) {
        RobRetrievalParams retrieval{0, {}, -1, 0};
        ComPtr<IEnumRobRulesArg> args;
        ULONG cc = 0;
        const HRESULT hr =
            rules->GenerateDataTypeTemplate(nullptr, name.Get(), RobPos{12, 4}, &retrieval, args.Out(), &cc);
        *outs = Count(args.Get());
        return hr;
      },
      "1", "<no enum>");

  CBstr type = Bstr("mytype");
  CBstr value = Bstr("12");
  EveryFailure(
      "ok",
      [&](std::string* outs) {
        // Starts out null in each run, so "<null>" after a failure means that no string was handed
        // back.
        CBstr component;
        const HRESULT hr = rules->ValidateData(nullptr, type.Get(), value.Get(), component.Out());
        *outs = Text(component.Get());
        return hr;
      },
      "ok", "<null>");

  CBstr param = Bstr("P1");
  EveryFailure(
      "-noelts,all,mark,cc 2,1,0,7 -name a -type t1 -name b -type t2",
      [&](std::string* outs) {
        RobRetrievalParams retrieval{0, {}, 10, 0};
        ComPtr<IEnumRobPreferableDataTypes> types;
        const HRESULT hr = rules->GetPreferableDataTypes(nullptr, name.Get(), param.Get(), &retrieval, types.Out());
        *outs = Count(types.Get());
        return hr;
      },
      "2", "<no enum>");
}

// Appends instead of assigning, so a message that arrives in several calls is collected whole. The
// context must point to a std::string that lives as long as the sink is set. Narrowing each
// character by a cast is enough for the plain ASCII text compared here.
void CollectDebugText(LPCWSTR text, void* context) {
  std::string& all = *static_cast<std::string*>(context);
  for (const OLECHAR* p = text; *p != 0; ++p) all.push_back(static_cast<char>(*p));
}

TEST_F(RulesAllocationTest, AMissingUnpackOutPointerWritesADebugLine) {
  Bind();
  CAnswerVariant answer("{0} {0} {1}");
  RobRetrievalParams retrieval{};
  ComPtr<IEnumRobRulesArg> args;
  ComPtr<IEnumRobPreferableDataTypes> types;
  ULONG cc = 0;
  // The line is the end of the expected debug output, not all of it.
  struct Case {
    std::function<HRESULT()> call;
    const char* line;
  };
  // One pointer is missing in each call, the select parameter in the first and the retrieval
  // parameters in the second. Everything else is valid, so nothing but the null pointer can cause
  // the refusal.
  const Case cases[] = {
      {[&] { return rules->UnpackInstructionTemplate(answer.Get(), &retrieval, args.Out(), nullptr, &cc); },
       "Error: CRobKorvoModuleImpl::UnpackRulesArgs. NULL inparam\n"},
      {[&] { return rules->UnpackPreferableDataTypes(answer.Get(), nullptr, types.Out()); },
       "Error: CRobKorvoModuleImpl::UnpackPreferableDataTypes. NULL inparam\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string lines;
    RobComSetDebugSink(&CollectDebugText, &lines);
    const HRESULT hr = c.call();
    // The sink holds the address of a string local to this pass of the loop. It is taken out
    // before the checks, because a failing ASSERT leaves the function at once and would otherwise
    // leave the sink pointing to a dead string.
    RobComSetDebugSink(nullptr, nullptr);
    EXPECT_EQ(E_POINTER, hr);
    // Position 0 means that the output begins with this text. What stands between it and the last
    // line is not compared.
    EXPECT_EQ(0u, lines.find("ReleaseErrorTrace: \nFile: ")) << lines;
    // Guards the subtraction in the next check: with output shorter than the line the unsigned
    // difference would wrap round and substr would throw.
    ASSERT_GE(lines.size(), std::string(c.line).size());
    EXPECT_EQ(c.line, lines.substr(lines.size() - std::string(c.line).size()));
  }
}

}  // namespace
