#pragma once
// CComRef<T>: holds one reference on a COM interface and releases it.
#include <windows.h>
#include <unknwn.h>

template <class T>
class CComRef {
 public:
  CComRef() = default;
  explicit CComRef(T* addRefed) : m_p(addRefed) {}
  CComRef(const CComRef&) = delete;
  CComRef& operator=(const CComRef&) = delete;
  CComRef(CComRef&& other) noexcept : m_p(other.Detach()) {}
  CComRef& operator=(CComRef&& other) noexcept {
    if (this != &other) Attach(other.Detach());
    return *this;
  }
  ~CComRef() { Release(); }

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

  // Out parameter for calls that return an AddRef'ed pointer.
  T** Out() {
    Release();
    return &m_p;
  }
  void** OutVoid() { return reinterpret_cast<void**>(Out()); }

  T* Get() const { return m_p; }
  T* operator->() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }

 private:
  T* m_p = nullptr;
};
