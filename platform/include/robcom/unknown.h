#pragma once
// IUnknown and IClassFactory, laid out as their vtables are on Windows x64:
// no virtual destructor, methods in the documented slot order.
#include <robcom/guid.h>

ROBCOM_API_BEGIN

EXTERN_C const IID IID_IUnknown;       // {00000000-0000-0000-C000-000000000046}
EXTERN_C const IID IID_IClassFactory;  // {00000001-0000-0000-C000-000000000046}
EXTERN_C const IID IID_IMalloc;        // {00000002-0000-0000-C000-000000000046}
EXTERN_C const IID IID_IDispatch;      // {00020400-0000-0000-C000-000000000046}

MIDL_INTERFACE("00000000-0000-0000-C000-000000000046")
IUnknown {
 public:
  BEGIN_INTERFACE
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;
  END_INTERFACE
};
typedef IUnknown* LPUNKNOWN;

MIDL_INTERFACE("00000001-0000-0000-C000-000000000046")
IClassFactory : public IUnknown {
 public:
  virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown * pUnkOuter, REFIID riid, void** ppvObject) = 0;
  virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) = 0;
};
typedef IClassFactory* LPCLASSFACTORY;

// Only passed through VARIANTs here; its methods are never called by the layer.
interface IDispatch;
typedef IDispatch* LPDISPATCH;
interface IRecordInfo;

ROBCOM_API_END
