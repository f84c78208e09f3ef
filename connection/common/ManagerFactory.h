#pragma once
// The class object of a stand-in: each CreateInstance makes a new Manager
// over the state the stand-in shares between its objects.
#include <windows.h>

#include <memory>
#include <new>
#include <utility>

#include "base/com/ComObject.h"
#include "base/com/ComPtr.h"
#include "base/com/QueryTable.h"

namespace rob_connection {

template <class Manager, class State>
class ManagerFactory final : public ComObject<ManagerFactory<Manager, State>, IClassFactory> {
  using Base = ComObject<ManagerFactory<Manager, State>, IClassFactory>;

 public:
  explicit ManagerFactory(std::shared_ptr<State> state) : m_state(std::move(state)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    return QueryFrom(riid, ppv, {{IID_IClassFactory, static_cast<IClassFactory*>(this)}});
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    const ComPtr<Manager> manager = ComPtr<Manager>::Adopt(new (std::nothrow) Manager(m_state));
    if (!manager) return E_OUTOFMEMORY;
    return manager->QueryInterface(riid, ppv);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

 private:
  friend Base;
  ~ManagerFactory() = default;
  std::shared_ptr<State> m_state;
};

}  // namespace rob_connection
