#pragma once
// The out-of-memory sweep for one operation, as the text family's sweep runs
// it: the 1st, 2nd, 3rd ... allocation failing, once and from there on
// persistently, operator new as well as (in the Linux build) the COM
// allocators. Each run ends in E_OUTOFMEMORY with the out values at one of
// the allowed failure states, or exactly as without a failure. Synchronous
// calls pass a callback, so delivering a failure runs under the sweep;
// asynchronous ones wait for the answer and unpack it. Shared by the initial
// values (tests/text) and the editing rules.
#include <windows.h>

#include <functional>
#include <string>

#include "RobConnection.h"
#include "RobKorvoInternal.h"
#include "base/com/ComPtr.h"
#include "connection/scripted/ScriptedController.h"
#include "tests/support/FailingAllocations.h"
#include "tests/support/OperationSweep.h"
#include "tests/support/SweepCallback.h"
#include "tests/support/TestText.h"

#include <gtest/gtest.h>

namespace oom_sweep {

namespace fa = failing_allocations;

// The elements an enumerator holds, read without allocating.
template <class E>
std::string Count(E* elements) {
  if (elements == nullptr) return "<no enum>";
  ComPtr<IRobEnumInternal> internal;
  if (FAILED(elements->QueryInterface(IID_IRobEnumInternal, internal.OutVoid()))) return "<no internal>";
  ULONG count = 0;
  internal->GetArray(&count, nullptr);
  return std::to_string(count);
}

inline std::string ShowCount(ULONG cc) { return cc == 0xFFFFFFFF ? "none" : std::to_string(cc); }

struct OpCase {
  const char* name;
  const char* answer;
  std::function<void()> reset;                   // the out values to "untouched"
  std::function<HRESULT(RobInParams*)> request;  // the request, out values kept by the case
  std::function<HRESULT(VARIANT*)> unpack;       // its unpack
  std::function<std::string()> show;
  const char* succeeded;
  const char* failed;  // alternatives separated by '|'
};

// One operation swept; async asks for the asynchronous form.
inline void Sweep(ScriptedController& ctl, SweepCallback& callback, const OpCase& c, bool async) {
  SweepOperation(ctl, callback,
                 CSweptOperation{c.answer, c.reset, c.request, c.unpack, c.show, c.succeeded,
                                 [&](const std::string&) { return std::string(c.failed); }},
                 async);
}

}  // namespace oom_sweep
