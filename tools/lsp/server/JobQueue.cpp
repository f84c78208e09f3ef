#include "tools/lsp/server/JobQueue.h"

namespace lsp {

void JobQueue::Post(Lane lane, std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    (lane == Lane::Background ? m_background : m_interactive).push_back(std::move(job));
  }
  m_ready.notify_one();
}

void JobQueue::Close() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = true;
  }
  m_ready.notify_one();
}

void JobQueue::Run() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_ready.wait(lock, [this] { return m_closed || !m_interactive.empty() || !m_background.empty(); });
      auto& lane = m_interactive.empty() ? m_background : m_interactive;
      if (lane.empty()) return;  // closed, and nothing left
      job = std::move(lane.front());
      lane.pop_front();
    }
    try {
      job();
    } catch (...) {  // the method table answers for its jobs; nothing may end the worker
    }
  }
}

}  // namespace lsp
