#pragma once
// The worker's jobs: interactive ones before background ones, each lane in
// the order it came. The worker is the one thread that will call the
// component.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "tools/lsp/rpc/MethodTable.h"

namespace lsp {

class JobQueue {
 public:
  void Post(Lane lane, std::function<void()> job);
  // Runs jobs until Close, then the ones still queued.
  void Run();
  void Close();

 private:
  std::mutex m_mutex;
  std::condition_variable m_ready;
  std::deque<std::function<void()>> m_interactive, m_background;
  bool m_closed = false;
};

}  // namespace lsp
