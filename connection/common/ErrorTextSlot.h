#pragma once
// What a connection's IRobErrorText says: the reason of its last failed call,
// set and read from any thread.
#include <windows.h>

#include <mutex>

#include "connection/common/BstrText.h"

namespace rob_connection {

template <class Text>
class ErrorTextSlot {
 public:
  void Set(const Text& text) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_text = text;
  }
  // GetErrorText: a copy the caller frees.
  HRESULT Get(BSTR* pErrorText) {
    if (pErrorText == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> hold(m_lock);
    *pErrorText = ToBstr(m_text);
    return *pErrorText != nullptr ? S_OK : E_OUTOFMEMORY;
  }

 private:
  std::mutex m_lock;
  Text m_text;
};

}  // namespace rob_connection
