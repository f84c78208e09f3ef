/*
 * Keeps a window of sent calls and files each answer under the index its Add returned. A cancel or
 * timeout met while awaiting one call becomes the status of every call after it.
 */
#include "tools/lsp/controller/CallBatch.h"

namespace lsp {

size_t CallBatch::Add(const char* what, const ControllerCall::Request& request, ControllerCall::Unpack unpack) {
  const size_t index = m_statuses.size();
  m_statuses.emplace_back();
  if (m_out.size() >= kCallsInFlight) AwaitOldest();
  // The wait just above may have emptied m_out, so this call's slot takes the interruption unsent.
  if (!m_interruption.Ok()) {
    m_statuses[index] = m_interruption;
    m_oldest = index + 1;
    return index;
  }
  m_out.push_back(m_call.Send(what, request, std::move(unpack)));
  return index;
}

void CallBatch::Finish() {
  while (!m_out.empty()) AwaitOldest();
}

void CallBatch::AwaitOldest() {
  const Status status = m_call.Await(m_out.front());
  m_out.pop_front();
  m_statuses[m_oldest++] = status;
  if (!Interrupts(status)) return;
  m_interruption = status;
  for (; !m_out.empty(); m_out.pop_front()) m_statuses[m_oldest++] = status;
}

}  // namespace lsp
