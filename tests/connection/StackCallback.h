#pragma once
// The IUnknown side of a test's callback. It lives on the test's stack, so
// references are counted, for a test to check that a connection gave back
// every one it took, but nothing deletes it.
#include <windows.h>

#include <atomic>

#include "RobConnection.h"

namespace connection_test {

class StackCallback : public _IRobCallback {
 public:
  explicit StackCallback(ULONG refs) : m_refs(refs) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID__IRobCallback)) {
      *ppv = static_cast<_IRobCallback*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --m_refs; }

  ULONG Refs() const { return m_refs.load(); }

 private:
  std::atomic<ULONG> m_refs;
};

}  // namespace connection_test
