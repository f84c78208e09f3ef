#pragma once
// The class object of every coclass: creates helper objects, never aggregated.
// Class objects do not lock the module; LockServer does.
#include <windows.h>
#include <unknwn.h>

#include "base/com/RefCount.h"

using RobInstanceCreator = HRESULT (*)(REFIID riid, void** ppv);

class CRobClassFactory : public IClassFactory {
 public:
  explicit CRobClassFactory(RobInstanceCreator creator) : m_creator(creator) {}
  virtual ~CRobClassFactory() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) override;
  HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) override;

 private:
  CRefCount m_refs{1};
  RobInstanceCreator m_creator;
};
