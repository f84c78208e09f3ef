#include "server/ClassFactory.h"

#include "base/com/QueryTable.h"
#include "base/com/ModuleLock.h"

HRESULT STDMETHODCALLTYPE CRobClassFactory::QueryInterface(REFIID riid, void** ppv) {
  return QueryFrom(riid, ppv, {{IID_IClassFactory, static_cast<IClassFactory*>(this)}});
}

HRESULT STDMETHODCALLTYPE CRobClassFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (pUnkOuter != nullptr) return CLASS_E_NOAGGREGATION;
  return m_creator(riid, ppv);
}

HRESULT STDMETHODCALLTYPE CRobClassFactory::LockServer(BOOL fLock) {
  if (fLock) {
    RobModuleLock();
  } else {
    RobModuleUnlock();
  }
  return S_OK;
}
