#pragma once
// The out-of-memory sweep of one operation, for every family: the 1st, 2nd,
// 3rd ... allocation failing, once and from there on persistently, operator
// new as well as (in the Linux build) the COM allocators. Each run ends in
// E_OUTOFMEMORY with the out values at one of the allowed failure states, or
// exactly as without a failure. Synchronous calls pass a callback, so that
// delivering a failure runs under the sweep; asynchronous ones wait for the
// answer and unpack it, and every asynchronous request is answered once.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "connection/scripted/ScriptedController.h"
#include "tests/support/FailingAllocations.h"
#include "tests/support/SweepCallback.h"
#include "tests/support/TestText.h"

struct CSweptOperation {
  const char* answer = nullptr;  // queued for each run that needs one; null: none
  std::function<void()> reset;   // the out values to "untouched", anything the run needs planted
  std::function<HRESULT(RobInParams*)> request;
  std::function<HRESULT(VARIANT*)> unpack;
  std::function<std::string()> show;  // the out values, read without allocating
  std::string succeeded;
  // The out values a failed run may show, alternatives separated by '|';
  // stage is where the run ended ("request", "delivery" or "unpack").
  std::function<std::string(const std::string& stage)> failed;
  std::function<void()> afterEachRun;  // optional checks of the family's own
};

// A family's table row as a swept operation: the row holds answer,
// request(ops, rip, outs), unpack(ops, answer, outs), show(outs), succeeded
// and failed (one failure state whatever the stage).
template <class Row, class Ops, class Outs>
CSweptOperation SweptRow(const Row& row, const Ops& ops, Outs& outs) {
  return CSweptOperation{row.answer,
                         [&outs] { outs.Reset(); },
                         [&row, &ops, &outs](RobInParams* rip) { return row.request(ops, rip, outs); },
                         [&row, &ops, &outs](VARIANT* answer) { return row.unpack(ops, answer, outs); },
                         [&row, &outs] { return row.show(outs); },
                         row.succeeded,
                         [&row](const std::string&) { return std::string(row.failed); },
                         {}};
}

inline void SweepOperation(ScriptedController& ctl, SweepCallback& callback, const CSweptOperation& op, bool async) {
  namespace fa = failing_allocations;
  HRESULT hr = S_OK;
  std::string stage;
  const ULONG failedRuns = fa::ForEachFailure(
      [&] {
        ctl.ClearRecords();
        callback.Reset();
        op.reset();
        // A run that failed before sending left its answer queued.
        if (op.answer != nullptr && ctl.UnusedAnswers() == 0) ctl.Answer(W(op.answer));
      },
      [&] { hr = RunSwept(ctl, callback, async, op.request, op.unpack, &stage); },
      [&](fa::Mode mode, ULONG nth, bool failed) {
        SCOPED_TRACE(std::string("allocation ") + std::to_string(nth) + " failing " + fa::ModeName(mode) +
                     ", outcome from the " + stage);
        const std::string shown = op.show();
        if (!failed) {
          EXPECT_EQ(S_OK, hr);
          EXPECT_EQ(op.succeeded, shown);
        } else if (!(SUCCEEDED(hr) && shown == op.succeeded)) {
          EXPECT_EQ(E_OUTOFMEMORY, hr);
          const std::string allowed = "|" + op.failed(stage) + "|";
          EXPECT_NE(std::string::npos, allowed.find("|" + shown + "|")) << shown << " is not one of " << allowed;
        }
        if (async) {
          EXPECT_EQ(1, callback.answers);
        }
        if (op.afterEachRun) op.afterEachRun();
      });
  // Under Windows only operator new fails, which an operation may not use.
  if (fa::CountsComAllocators()) {
    EXPECT_GT(failedRuns, 0u);
  }
}
