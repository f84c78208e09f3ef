#pragma once
// Set by the thread that reads the client's messages when a request is
// cancelled; read by the worker at every wait and between pages.
#include <atomic>

namespace lsp {

class CancelFlag {
 public:
  void Set() { m_set.store(true, std::memory_order_release); }
  bool IsSet() const { return m_set.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> m_set{false};
};

}  // namespace lsp
