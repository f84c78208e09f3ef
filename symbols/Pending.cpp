// Not built yet: every operation answers E_NOTIMPL.
#include "symbols/SymbolService.h"

// The parameters are unnamed because none is looked at: null pointers are not reported, and the
// out record and change count keep whatever the caller had in them.
HRESULT STDMETHODCALLTYPE CRobSymbolService::GetSymbolProperties(RobInParams*, BSTR, RobSymbolPropertiesEx*, ULONG*) { return E_NOTIMPL; }
// The answer variant is neither read nor cleared, so it stays as the caller passed it.
HRESULT STDMETHODCALLTYPE CRobSymbolService::UnpackSymbolProperties(VARIANT*, RobSymbolPropertiesEx*, ULONG*) { return E_NOTIMPL; }
// The enumerator pointer is not set to null here; a caller must test the result before using or
// releasing it.
HRESULT STDMETHODCALLTYPE CRobSymbolService::GetRoutineParameters(RobInParams*, BSTR, RobRetrievalParams*, IEnumRobSymbol**, ULONG*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobSymbolService::UnpackRoutineParameters(VARIANT*, RobRetrievalParams*, IEnumRobSymbol**, ULONG*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobSymbolService::GetRecordComponents(RobInParams*, BSTR, RobRetrievalParams*, IEnumRobSymbol**, ULONG*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobSymbolService::UnpackRecordComponents(VARIANT*, RobRetrievalParams*, IEnumRobSymbol**, ULONG*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobSymbolService::GetSymbolProperties2(RobInParams*, BSTR, RobSymbolPropertiesEx2*, ULONG*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobSymbolService::UnpackSymbolProperties2(VARIANT*, RobSymbolPropertiesEx2*, ULONG*) { return E_NOTIMPL; }
// The search variants differ in their filter arguments, and none of these is validated. E_NOTIMPL
// is a failure code, so FAILED() catches it like any other error.
HRESULT STDMETHODCALLTYPE CRobSymbolService::SearchSymbols(RobInParams*, RobSymbolSearchProperties, BSTR, ULONG, BSTR, RobRetrievalParams*, IEnumRobSymbol**, ULONG*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobSymbolService::SearchSymbolsBySymbolTypes(RobInParams*, RobSymbolSearchProperties, ULONG, RobRetrievalParams*, IEnumRobSymbol**, ULONG*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobSymbolService::SearchSymbolsByRegularExpression(RobInParams*, RobSymbolSearchProperties, BSTR, RobRetrievalParams*, IEnumRobSymbol**, ULONG*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobSymbolService::SearchSymbolsByDataType(RobInParams*, RobSymbolSearchProperties, BSTR, RobRetrievalParams*, IEnumRobSymbol**, ULONG*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobSymbolService::SearchSymbolsByDataTypeAndRegExp(RobInParams*, RobSymbolSearchProperties, BSTR, BSTR, RobRetrievalParams*, IEnumRobSymbol**, ULONG*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobSymbolService::SearchSymbolsByClassificationKey(RobInParams*, RobSymbolSearchProperties, LONG, RobRetrievalParams*, IEnumRobSymbol**, ULONG*) { return E_NOTIMPL; }
// One unpack is declared for the search variants above. The retrieval record keeps its mark and
// count, so a loop that continues from the mark must stop on the failure and not wait for the last
// flag.
HRESULT STDMETHODCALLTYPE CRobSymbolService::UnpackSearchSymbols(VARIANT*, RobRetrievalParams*, IEnumRobSymbol**, ULONG*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobSymbolService::SearchSymbols2(RobInParams*, RobSymbolSearchProperties, BSTR, ULONG, BSTR, ULONG, RobRetrievalParams*, IEnumRobSymbol**, ULONG*) { return E_NOTIMPL; }
