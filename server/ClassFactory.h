#pragma once
// The class object of every coclass: creates helper objects, never aggregated.
// Class objects do not lock the module; LockServer does.
#include <windows.h>
#include <unknwn.h>

#include "base/com/ComObject.h"

using RobInstanceCreator = HRESULT (*)(REFIID riid, void** ppv);

class CRobClassFactory final : public ComObject<CRobClassFactory, IClassFactory> {
 public:
  explicit CRobClassFactory(RobInstanceCreator creator) : m_creator(creator) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) override;
  HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) override;

 private:
  friend ComObject;
  ~CRobClassFactory() = default;

  RobInstanceCreator m_creator;
};
