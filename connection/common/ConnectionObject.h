#pragma once
// The shape every connection of a stand-in has: one object behind
// IRobConnection, IRobErrorText and IRobFile, so IUnknown identity holds
// across them, with the reserved slots of IRobConnection answering E_NOTIMPL.
#include <windows.h>

#include "RobConnection.h"
#include "base/com/ComObject.h"

namespace rob_connection {

template <class Derived>
class ConnectionObject : public ComObject<Derived, IRobConnection, IRobErrorText, IRobFile> {
 public:
  HRESULT STDMETHODCALLTYPE Reserved1() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved2() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved3() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved4() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved5() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved6() override { return E_NOTIMPL; }

 protected:
  ConnectionObject() = default;
  ~ConnectionObject() = default;
};

}  // namespace rob_connection
