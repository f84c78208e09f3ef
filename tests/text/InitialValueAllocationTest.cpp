// Every allocation of the initial-value operations failing in turn:
// E_OUTOFMEMORY with the out values at their presets and nothing leaked (the
// sanitizer and valgrind runs see leaks). Uses the Linux COM layer's hooks.
#include <robcom_testing.h>

#include <functional>
#include <string>

#include "base/records/RecordOwners.h"
#include "RobKorvoInternal.h"
#include "tests/text/TextFixture.h"
#include "tests/support/ComAllocationSweep.h"

namespace {

std::string ShowCC(ULONG cc) { return cc == kNoCC ? "none" : std::to_string(cc); }

class InitialValueAllocationTest : public TextTest {
 protected:
  void EveryFailure(const char* answer, const std::function<HRESULT(std::string*)>& op, const std::string& succeeded,
                    const std::string& failedOuts) {
    SweepComAllocations(ctl, answer, op, succeeded, failedOuts, 3);
  }
};

TEST_F(InitialValueAllocationTest, EveryOperationSurfacesOutOfMemory) {
  Bind();
  CBstr url = Bstr("/ctrl1/KORVO/T_ROB1/MainModule/reg");
  CBstr index = Bstr("{2}");
  CBstr value = Bstr("[1,2,3]");
  EveryFailure(
      "-noelts,all,mark,cc 2,1,2,7 {3,10,3,11} {1} 1 1 2 12;{3,13,3,14} {2} 2 1 2 34",
      [&](std::string* outs) {
        RobRetrievalParams retrieval{0, {}, 10, 0};
        ComPtr<IEnumRobInitValue> values;
        ULONG cc = 0;
        const HRESULT hr = text->GetInitialValues(nullptr, url.Get(), index.Get(), &retrieval, values.Out(), &cc);
        // The header's count stays set when a later step fails.
        *outs = Count(values.Get()) + (cc == 7 || cc == kNoCC ? "" : " bad count");
        return hr;
      },
      "2", "<no enum>");
  // Failing once the header is read leaves its count with the caller.
  CAnswerVariant answer("-noelts,all,mark,cc 1,1,1,7 {3,10,3,11} {1} 1 1 2 12");
  EveryFailure(
      nullptr,
      [&](std::string* outs) {
        RobRetrievalParams retrieval{};
        ComPtr<IEnumRobInitValue> values;
        ULONG cc = 0;
        const HRESULT hr = text->UnpackInitialValues(answer.Get(), &retrieval, values.Out(), &cc);
        *outs = Count(values.Get()) + " " + std::to_string(retrieval.noOfElts) + " " + ShowCC(cc);
        return hr;
      },
      "1 1 7", "<no enum> 1 7");
  EveryFailure(
      "-Head {3,10,3,16} {1} 1 1 9 5 [1,2,3]",
      [&](std::string* outs) {
        RobInitValue got{};
        ULONG cc = 0;
        const HRESULT hr = text->GetInitialValue(nullptr, url.Get(), index.Get(), &got, &cc);
        *outs = Text(got.value) + " " + Text(got.index) + " " + ShowCC(cc);
        CRecordTraits<RobInitValue>::Free(got);
        return hr;
      },
      "[1,2,3] {1} 9", "<null> <null> none");
  EveryFailure(
      "-CC 8",
      [&](std::string* outs) {
        ULONG cc = 0;
        const HRESULT hr = text->SetInitialValue(nullptr, url.Get(), index.Get(), value.Get(), &cc);
        *outs = ShowCC(cc);
        return hr;
      },
      "8", "none");
}

}  // namespace
