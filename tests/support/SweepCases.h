#pragma once
// Out-of-memory sweep cases kept as plain closures over a test's own out
// values (OpCase), for the sweeps whose operations share no out record: the
// initial values (tests/text) and the editing rules. Each case is swept by
// OperationSweep.h.
#include <windows.h>

#include <functional>
#include <string>

#include "RobConnection.h"
#include "RobKorvoInternal.h"
#include "base/com/ComPtr.h"
#include "connection/scripted/ScriptedController.h"
#include "tests/support/OperationSweep.h"
#include "tests/support/SweepCallback.h"
#include "tests/support/HelperFixture.h"
#include "tests/support/TestText.h"

#include <gtest/gtest.h>

namespace oom_sweep {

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
                 CSweptOperation{c.answer,
                                 c.reset,
                                 c.request,
                                 c.unpack,
                                 c.show,
                                 c.succeeded,
                                 [&](const std::string&) { return std::string(c.failed); },
                                 {}},
                 async);
}

}  // namespace oom_sweep
