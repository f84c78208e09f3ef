#pragma once
// The COM-allocator sweep: one operation with each allocation of the Linux
// layer's COM allocators failing in turn (robcom_testing.h), operator new
// left alone (the full sweep of both is OperationSweep.h): every run ends in
// E_OUTOFMEMORY with the out values shown as failedOuts, or, where nothing
// failed, as succeeded.
// errors, when given, collects the last error text of every failed run.
#include <robcom_testing.h>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "connection/scripted/ScriptedController.h"
#include "tests/support/TestText.h"

// answer: queued before each run that needs one (null: none); op shows its
// out values in *outs; lastError reads the helper's last error text.
inline void SweepComAllocations(ScriptedController& ctl, const char* answer,
                                const std::function<HRESULT(std::string*)>& op, const std::string& succeeded,
                                const std::string& failedOuts, ULONG moreRunsThan,
                                const std::function<std::string()>& lastError = {},
                                std::set<std::string>* errors = nullptr) {
  std::string outs;
  const ULONG runs = RobComForEachAllocationFailure(
      [&] {
        // A run that failed before sending left its answer queued.
        if (answer != nullptr && ctl.UnusedAnswers() == 0) ctl.Answer(W(answer));
        return op(&outs);
      },
      [&](HRESULT hr, bool failed) {
        EXPECT_EQ(failed ? E_OUTOFMEMORY : S_OK, hr);
        EXPECT_EQ(failed ? failedOuts : succeeded, outs);
        if (failed && errors != nullptr) errors->insert(lastError());
      });
  EXPECT_GT(runs, moreRunsThan);
}
