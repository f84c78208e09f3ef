// Initial values of data in the module: not built yet, E_NOTIMPL.
#include "text/TextService.h"

HRESULT STDMETHODCALLTYPE CRobTextService::GetInitialValues(RobInParams*, BSTR, BSTR, RobRetrievalParams*, IEnumRobInitValue**, ULONG*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobTextService::UnpackInitialValues(VARIANT*, RobRetrievalParams*, IEnumRobInitValue**, ULONG*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobTextService::GetInitialValue(RobInParams*, BSTR, BSTR, RobInitValue*, ULONG*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobTextService::UnpackInitialValue(VARIANT*, RobInitValue*, ULONG*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobTextService::SetInitialValue(RobInParams*, BSTR, BSTR, BSTR, ULONG*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobTextService::UnpackSetInitialValue(VARIANT*, ULONG*) { return E_NOTIMPL; }
