#pragma once
// Reference counting for a COM object that implements Interfaces. An object
// starts with one reference, its creator's, and Derived is deleted with the
// last one. Derived keeps its destructor private and befriends this base, so
// nothing else can end it.
#include <windows.h>

#include "base/com/RefCount.h"

template <class Derived, class... Interfaces>
class ComObject : public Interfaces... {
 public:
  // One overrider serves the IUnknown of every interface.
  ULONG STDMETHODCALLTYPE AddRef() override { return m_refs.AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = m_refs.Release();
    if (left == 0) delete static_cast<Derived*>(this);
    return left;
  }

 protected:
  ComObject() = default;
  ~ComObject() = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

 private:
  CRefCount m_refs{1};
};
