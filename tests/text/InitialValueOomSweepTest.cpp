// The initial-value operations under the out-of-memory sweep (operator new
// and, in the Linux build, the COM allocators), synchronous and asynchronous.
#include <string>

#include "base/records/RecordOwners.h"
#include "tests/support/SweepCases.h"
#include "tests/text/TextFixture.h"

namespace {

using namespace oom_sweep;

// Puts reading a page of values, reading one value and setting one through Sweep, with both
// synchronous and asynchronous calls. Each case pairs a scripted answer with a reset, a request,
// an unpack and a printer, followed by the texts expected after success and after failure. Their
// lambdas work on the fixture's own members, so the reset has to undo whatever the previous run
// left there, and the cases must not outlive the fixture.
class InitialValueOomSweepTest : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    Bind();
    ctl.SetAsync(true);
  }

  std::vector<OpCase> Cases() {
    return {
        {"GetInitialValues", "-noelts,all,mark,cc 2,1,2,7 {3,10,3,11} {1} 1 1 2 12;{3,13,3,14} {2} 2 1 2 34",
         [&] {
           // An enumerator left from the previous run would be counted as this run's result.
           values.Release();
           cc = 0;
           // The answer's header overwrites the page request: after a success mark is 2, and the
           // next request would no longer ask for the first page.
           retrieval = RobRetrievalParams{0, {}, 10, 0};
         },
         [&](RobInParams* rip) {
           return text->GetInitialValues(rip, url.Get(), index.Get(), &retrieval, values.Out(), &cc);
         },
         [&](VARIANT* v) { return text->UnpackInitialValues(v, &retrieval, values.Out(), &cc); },
         [&] { return Count(values.Get()) + " cc " + ShowCount(cc); }, "2 cc 7",
         // The header's values stay once read.
         "<no enum> cc none|<no enum> cc 7"},
        {"GetInitialValue", "-Head {3,10,3,16} {1} 1 1 9 5 [1,2,3]",
         [&] {
           // The record owns its strings, so they are freed before the assignment below drops the
           // pointers.
           CRecordTraits<RobInitValue>::Free(record);
           record = RobInitValue{};
           cc = 0;
         },
         [&](RobInParams* rip) { return text->GetInitialValue(rip, url.Get(), index.Get(), &record, &cc); },
         [&](VARIANT* v) { return text->UnpackInitialValue(v, &record, &cc); },
         [&] { return Narrow(record.value) + " " + Narrow(record.index) + " cc " + ShowCount(cc); }, "[1,2,3] {1} cc 9",
         "<null> <null> cc none"},
        {"SetInitialValue", "-CC 8", [&] { cc = 0; },
         [&](RobInParams* rip) { return text->SetInitialValue(rip, url.Get(), index.Get(), value.Get(), &cc); },
         [&](VARIANT* v) { return text->UnpackSetInitialValue(v, &cc); }, [&] { return "cc " + ShowCount(cc); }, "cc 8",
         "cc none"},
    };
  }
  void TearDown() override {
    // Frees what the last run fetched, since no reset follows it.
    CRecordTraits<RobInitValue>::Free(record);
    values.Release();
    TextTest::TearDown();
  }

  CBstr url = Bstr("/ctrl1/KORVO/T_ROB1/MainModule/reg");
  CBstr index = Bstr("{2}");
  CBstr value = Bstr("[1,2,3]");
  RobRetrievalParams retrieval{};
  ComPtr<IEnumRobInitValue> values;
  RobInitValue record{};
  ULONG cc = 0;
  SweepCallback sweepCallback;
};

TEST_F(InitialValueOomSweepTest, SynchronousOperationsEndInOutOfMemoryOrSucceed) {
  for (const OpCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    Sweep(ctl, sweepCallback, c, false);
  }
}

TEST_F(InitialValueOomSweepTest, AsynchronousOperationsAndTheirUnpacksEndInOutOfMemoryOrSucceed) {
  for (const OpCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    Sweep(ctl, sweepCallback, c, true);
  }
}

}  // namespace
