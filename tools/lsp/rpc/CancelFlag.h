#pragma once
// Set by the reader when the client cancels a request; the job answering it
// looks at it at every wait and between pages.
#include <atomic>

namespace lsp {

class CancelFlag {
 public:
  void Set() { m_set.store(true, std::memory_order_relaxed); }
  bool IsSet() const { return m_set.load(std::memory_order_relaxed); }

 private:
  std::atomic<bool> m_set{false};
};

}  // namespace lsp
