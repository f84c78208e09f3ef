#pragma once
// ComPtr<T>: holds one reference on a COM interface and releases it.
//
// Made from a raw pointer it takes a reference of its own (AddRef), as every
// COM programmer expects; taking over a reference someone already holds is
// spelled out: ComPtr<T>::Adopt(p) or Attach(p).
#include <windows.h>
#include <unknwn.h>

template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  explicit ComPtr(T* shared) : m_p(shared) {
    if (m_p != nullptr) m_p->AddRef();
  }
  static ComPtr Adopt(T* addRefed) {
    ComPtr out;
    out.m_p = addRefed;
    return out;
  }
  ComPtr(const ComPtr& other) : ComPtr(other.m_p) {}
  ComPtr& operator=(const ComPtr& other) {
    if (this != &other) ComPtr(other).Swap(*this);
    return *this;
  }
  ComPtr(ComPtr&& other) noexcept : m_p(other.Detach()) {}
  ComPtr& operator=(ComPtr&& other) noexcept {
    if (this != &other) Attach(other.Detach());
    return *this;
  }
  ~ComPtr() { Release(); }

  // Takes over a reference the caller holds.
  void Attach(T* addRefed) {
    T* old = m_p;
    m_p = addRefed;
    if (old != nullptr) old->Release();
  }
  T* Detach() {
    T* p = m_p;
    m_p = nullptr;
    return p;
  }
  void Release() { Attach(nullptr); }
  void Swap(ComPtr& other) noexcept {
    T* p = m_p;
    m_p = other.m_p;
    other.m_p = p;
  }

  // Out parameter for calls that return an AddRef'ed pointer.
  T** Out() {
    Release();
    return &m_p;
  }
  void** OutVoid() { return reinterpret_cast<void**>(Out()); }

  // A new reference for an out parameter of the caller's.
  T* CopyOut() const {
    if (m_p != nullptr) m_p->AddRef();
    return m_p;
  }

  T* Get() const { return m_p; }
  T* operator->() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }

 private:
  T* m_p = nullptr;
};
