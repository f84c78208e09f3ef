// Not built yet: every operation answers E_NOTIMPL.
#include "rules/RulesService.h"

// The parameters are unnamed because no body here touches them. Nothing is sent, and the out
// pointers are neither checked nor preset, so after this failure a caller must not read them.
HRESULT STDMETHODCALLTYPE CRobRulesService::GenerateInstructionTemplate(RobInParams*, BSTR, short, short, RobPos, RobRetrievalParams*, IEnumRobRulesArg**, int*, ULONG*) { return E_NOTIMPL; }
// A linked program can hold one definition of a member, so this line and a working body for the
// same member exclude each other.
HRESULT STDMETHODCALLTYPE CRobRulesService::UnpackInstructionTemplate(VARIANT*, RobRetrievalParams*, IEnumRobRulesArg**, int*, ULONG*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobRulesService::GenerateDataTypeTemplate(RobInParams*, BSTR, RobPos, RobRetrievalParams*, IEnumRobRulesArg**, ULONG*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobRulesService::UnpackDataTypeTemplate(VARIANT*, RobRetrievalParams*, IEnumRobRulesArg**, ULONG*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobRulesService::GenerateInstructionTemplate2(RobInParams*, BSTR, short, short, RobPos, RobRetrievalParams*, IEnumRobRulesArg2**, int*, ULONG*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobRulesService::UnpackInstructionTemplate2(VARIANT*, RobRetrievalParams*, IEnumRobRulesArg2**, int*, ULONG*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobRulesService::ValidateData(RobInParams*, BSTR, BSTR, BSTR*) { return E_NOTIMPL; }
// The variant is neither read nor cleared: it stays the caller's to clear.
HRESULT STDMETHODCALLTYPE CRobRulesService::UnpackValidateData(VARIANT*, BSTR*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobRulesService::GetPreferableDataTypes(RobInParams*, BSTR, BSTR, RobRetrievalParams*, IEnumRobPreferableDataTypes**) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobRulesService::UnpackPreferableDataTypes(VARIANT*, RobRetrievalParams*, IEnumRobPreferableDataTypes**) { return E_NOTIMPL; }
