#pragma once
// CRobElementSource<T>: elements an enumerator makes when the caller takes
// them, instead of holding them all made. An unpack operation that has
// checked its whole answer keeps what it needs to make each element again
// (a symbol list: its records, decoded) in a source, and the enumerator asks it
// for element i as RemNext reaches it; the memory a list holds is then its
// kept block, not one block per string of every element.
//
// A source is immutable once made and shared by an enumerator and its
// clones (reference counted, interlocked). Make never fails for any reason
// but memory: the answer was checked whole before the source was made.
#include <windows.h>

template <class T>
class CRobElementSource {
 public:
  CRobElementSource(const CRobElementSource&) = delete;
  CRobElementSource& operator=(const CRobElementSource&) = delete;

  void AddRef() { InterlockedIncrement(&m_refs); }
  void Release() {
    if (InterlockedDecrement(&m_refs) == 0) Destroy();
  }

  // The number of elements.
  virtual ULONG Count() const = 0;
  // Where element 0 begins, and where the element after the one at `at`
  // begins: an opaque place that only this source reads.
  virtual size_t First() const = 0;
  virtual size_t After(size_t at) const = 0;
  // Makes the element at `at` into `to`, which owns nothing, and returns
  // where the next begins; E_OUTOFMEMORY leaves `to` owning nothing.
  virtual HRESULT Make(size_t at, T& to, size_t* next) const = 0;

 protected:
  CRobElementSource() = default;
  virtual ~CRobElementSource() = default;
  // Frees the object with the allocator that made it.
  virtual void Destroy() = 0;

 private:
  LONG m_refs = 1;
};

// One reference on a source, let go on destruction (also when an exception
// passes), unless it was handed on with Detach.
template <class T>
class CRobSourceRef {
 public:
  CRobSourceRef() = default;
  explicit CRobSourceRef(CRobElementSource<T>* source) : m_source(source) {}
  CRobSourceRef(const CRobSourceRef&) = delete;
  CRobSourceRef& operator=(const CRobSourceRef&) = delete;
  ~CRobSourceRef() {
    if (m_source != nullptr) m_source->Release();
  }
  CRobElementSource<T>* Get() const { return m_source; }
  CRobElementSource<T>* Detach() {
    CRobElementSource<T>* source = m_source;
    m_source = nullptr;
    return source;
  }
  // Empty first; then the place a reader stores its new source.
  CRobElementSource<T>** Out() {
    if (m_source != nullptr) m_source->Release();
    m_source = nullptr;
    return &m_source;
  }

 private:
  CRobElementSource<T>* m_source = nullptr;
};
