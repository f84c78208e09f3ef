#pragma once
// The object base of every COM object of the component and the stand-ins:
// one reference count over the interfaces (or the classes that implement
// them) an object derives from. An object starts with one reference, its
// creator's, and Derived is deleted with the last one (through Derived's own
// operator delete, when it has one). Derived keeps its destructor private
// and befriends this base, so nothing else can end it. QueryInterface stays
// with Derived: a table for QueryFrom (QueryTable.h), or the coclass's
// versioned interface table.
//
//   class CThing final : public ComObject<CThing, IThing> { ... friend ComObject; };
//   CThing* made = new (std::nothrow) CThing();   // one reference
//   ComPtr<IThing> thing = ComPtr<IThing>::Adopt(made);
#include <windows.h>

#include <utility>

#include "base/com/RefCount.h"

template <class Derived, class... Bases>
class ComObject : public Bases... {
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
  // Every base is made from the same arguments (an implementation class
  // that needs them, beside interfaces that take none).
  template <class... Args>
  explicit ComObject(Args&&... args) : Bases(std::forward<Args>(args)...)... {}
  ~ComObject() = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

 private:
  CRefCount m_refs{1};
};
