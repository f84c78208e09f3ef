#pragma once
// One call of the component on the worker thread: asynchronous with its own
// counted waiter where the operation has an answer to unpack, synchronous
// otherwise. A wait ends at the answer, at the deadline or at a cancel; an
// answer that comes later finds a waiter no one waits on and is dropped.
#include <windows.h>

#include <functional>

#include "RobKorvoModule.h"
#include "base/com/ComPtr.h"
#include "tools/client/AnswerWaiter.h"
#include "tools/lsp/rpc/CancelFlag.h"
#include "tools/lsp/controller/ControllerTerms.h"

namespace lsp {

// Longer than the folder lock's 10 s, so a busy folder answers first.
constexpr DWORD kCallDeadlineMs = 15000;

// An asynchronous call sent, its answer not yet awaited. Dropped unawaited,
// its late answer finds a waiter no one waits on.
class SentCall {
 public:
  using Unpack = std::function<HRESULT(VARIANT*)>;

 private:
  friend class ControllerCall;
  const char* m_what = "";
  Status m_sent;  // not Ok: the call never went out
  ComPtr<CAnswerWaiter> m_waiter;
  Unpack m_unpack;
};

class ControllerCall {
 public:
  using Request = std::function<HRESULT(RobInParams*)>;
  using Unpack = SentCall::Unpack;

  // helper gives the component's last error text; cancel may be null.
  ControllerCall(IRobHelperBase* helper, const CancelFlag* cancel, DWORD deadlineMs)
      : m_helper(helper), m_cancel(cancel), m_deadlineMs(deadlineMs) {}

  // Send and Await in one.
  Status Async(const char* what, const Request& request, const Unpack& unpack) const;
  // Sends without waiting; Await then waits for that answer (its deadline
  // counted from there) and unpacks it. Calls sent together are answered by
  // the controller in the order sent.
  SentCall Send(const char* what, const Request& request, Unpack unpack) const;
  Status Await(SentCall& sent) const;
  Status Sync(const char* what, const Request& request) const;
  bool Cancelled() const { return m_cancel != nullptr && m_cancel->IsSet(); }
  const CancelFlag* Cancel() const { return m_cancel; }
  // The status of a cancel seen between calls or pages.
  Status CancelledStatus(const char* what) const;

 private:
  Status Failure(Outcome outcome, const char* what, HRESULT hr) const;
  std::string LastError() const;

  IRobHelperBase* m_helper;
  const CancelFlag* m_cancel;
  DWORD m_deadlineMs;
};

// The request ends here: cancelled, or out of time.
inline bool Interrupts(const Status& status) {
  return status.outcome == Outcome::Cancelled || status.outcome == Outcome::TimedOut;
}

// A failed query whose code says the controller has nothing there becomes
// Nothing; a busy folder, a fault of the link or memory stays Failed.
Status NothingWhereRefused(Status status);

}  // namespace lsp
