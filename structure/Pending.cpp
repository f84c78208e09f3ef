// Not built yet: every operation answers E_NOTIMPL.
#include "structure/ObjectService.h"

// Gives each interface method of CRobObjectService a body, which the class needs to be linked
// because the methods are virtual. No body touches its arguments, so records, enumerator pointers
// and change counts keep what the caller had in them, and the result must be looked at before any
// output. A member function that is not inline has one definition in a program, so a line here and
// a full body of the same operation cannot be linked together.
HRESULT STDMETHODCALLTYPE CRobObjectService::GetObject(RobInParams*, RobPos, RobObjectDestination, RobObject*, ULONG*) { return E_NOTIMPL; }
// The variant is neither read nor cleared and stays the caller's to release.
HRESULT STDMETHODCALLTYPE CRobObjectService::UnpackObject(VARIANT*, RobObject*, ULONG*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobObjectService::GetSymbol(RobInParams*, RobPos, RobSymbol*, ULONG*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobObjectService::UnpackSymbol(VARIANT*, RobSymbol*, ULONG*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobObjectService::GetRoutine(RobInParams*, RobPos, RobSymbol*, ULONG*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobObjectService::UnpackRoutine(VARIANT*, RobSymbol*, ULONG*) { return E_NOTIMPL; }
// The enumerator pointer is not even set to null, so a caller that releases it regardless of the
// result must have cleared it beforehand.
HRESULT STDMETHODCALLTYPE CRobObjectService::GetRoutineArguments(RobInParams*, RobPos, RobRetrievalParams*, IEnumRobArgument**, ULONG*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobObjectService::UnpackRoutineArguments(VARIANT*, RobRetrievalParams*, IEnumRobArgument**, ULONG*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobObjectService::GetObjectListExt(RobInParams*, BSTR, RobObjectListType, RobPosExt*, ULONG*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobObjectService::UnpackObjectListExt(VARIANT*, RobPosExt*, ULONG*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobObjectService::GetSymbolDeclaration(RobInParams*, BSTR, RobPosExt*, RobPosExt*, ULONG*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobObjectService::UnpackSymbolDeclaration(VARIANT*, RobPosExt*, RobPosExt*, ULONG*) { return E_NOTIMPL; }
// The private templates of the class, RequestObject among them, need no definition here because
// none of these bodies uses them.
HRESULT STDMETHODCALLTYPE CRobObjectService::GetObject2(RobInParams*, RobPos, RobObjectDestination2, RobObject*, ULONG*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobObjectService::GetObjectListExt2(RobInParams*, BSTR, RobObjectListType, RobPosExt*, RobPosExt*, RobPosExt*, ULONG*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobObjectService::UnpackObjectListExt2(VARIANT*, RobPosExt*, RobPosExt*, RobPosExt*, ULONG*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobObjectService::GetRoutineArguments2(RobInParams*, RobPos, RobRetrievalParams*, IEnumRobArgument2**, ULONG*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobObjectService::UnpackRoutineArguments2(VARIANT*, RobRetrievalParams*, IEnumRobArgument2**, ULONG*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobObjectService::GetObjectChildren(RobInParams*, RobPosExt, RobObjectChildrenEx*, ULONG*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobObjectService::UnpackObjectChildren(VARIANT*, RobObjectChildrenEx*, ULONG*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobObjectService::GetObject3(RobInParams*, RobPos, RobObjectDestination2, RobObject3*, ULONG*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobObjectService::UnpackObject3(VARIANT*, RobObject3*, ULONG*) { return E_NOTIMPL; }
