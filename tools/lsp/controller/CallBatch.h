#pragma once
// Independent calls of one request sent together, so that a remote
// controller's round trips overlap: up to kCallsInFlight go out before the
// first wait, each later one once the oldest is answered. The controller
// answers them in the order sent (the virtual controller's worker runs them
// so); they are awaited and unpacked in that order. A cancel or the deadline
// ends the batch: the calls still out are abandoned, and the rest never go.
#include <cstddef>
#include <deque>
#include <vector>

#include "tools/lsp/controller/ControllerCall.h"

namespace lsp {

constexpr size_t kCallsInFlight = 32;

class CallBatch {
 public:
  explicit CallBatch(const ControllerCall& call) : m_call(call) {}
  CallBatch(const CallBatch&) = delete;
  CallBatch& operator=(const CallBatch&) = delete;

  // Sends one call; what unpack writes must live until Finish. The index is
  // the call's in At.
  size_t Add(const char* what, const ControllerCall::Request& request, ControllerCall::Unpack unpack);
  // Awaits every call still out.
  void Finish();
  // A call's status, once Finish returned: an interrupted batch gives its
  // cancel or deadline to every call not answered before it.
  const Status& At(size_t index) const { return m_statuses[index]; }

 private:
  void AwaitOldest();

  const ControllerCall& m_call;
  std::deque<SentCall> m_out;
  size_t m_oldest = 0;  // the index of m_out's first call
  std::vector<Status> m_statuses;
  Status m_interruption;
};

}  // namespace lsp
