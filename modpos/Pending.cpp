// Not built yet: every operation answers E_NOTIMPL.
#include "modpos/ModPosService.h"

// Gives the service's members bodies that return E_NOTIMPL and do nothing else. No argument is
// looked at, so null pointers get the same answer as valid ones, and nothing is reported through
// Report. Out parameters are not preset: a caller must not read them after the call. A program can
// hold only one definition of each member, so a stub here and a working body for the same member
// cannot be linked together.
HRESULT STDMETHODCALLTYPE CRobModPosService::IsModPossible(RobInParams*, RobPosExt, LONG*, ULONG*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobModPosService::UnpackIsModPossible(VARIANT*, LONG*, ULONG*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobModPosService::GetModPossible(RobInParams*, RobPosExt, RobRetrievalParams*, IEnumRobPosExt**, ULONG*) { return E_NOTIMPL; }
// Neither pRetPar nor the enumerator pointer is written, so a caller that releases the pointer
// afterwards must have set it to null itself.
HRESULT STDMETHODCALLTYPE CRobModPosService::UnpackModPossible(VARIANT*, RobRetrievalParams*, IEnumRobPosExt**, ULONG*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobModPosService::ModifyPosition(RobInParams*, RobPosExt, RobModPosLimitCheck, RobModPosMecUnitCheck, ULONG*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobModPosService::ModifyPositionAdv(RobInParams*, RobPosExt, BSTR, BSTR, RobModPosLimitCheck, RobModPosMecUnitCheck, ULONG*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobModPosService::UnpackModifyPosition(VARIANT*, ULONG*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobModPosService::ModifyPosition2(RobInParams*, RobPosExt, RobModPosLimitCheck, RobModPosMecUnitCheck, LONG, ULONG*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobModPosService::OffsetRobTarget(RobInParams*, RobPosExt, RobTargetDelta, RobCoordSystem, ULONG*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobModPosService::UnpackOffsetRobTarget(VARIANT*, ULONG*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobModPosService::OffsetRobTarget2(RobInParams*, RobPosExt, RobTargetDelta, RobCoordSystem, RobOffsetExtAxes, ULONG*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobModPosService::CommitToCurrent(RobInParams*, RobPosExt) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobModPosService::RestoreToOriginal(RobInParams*, RobPosExt, ULONG*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobModPosService::UnpackRestoreToOriginal(VARIANT*, ULONG*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobModPosService::GetOriginalValue(RobInParams*, RobPosExt, BSTR*, ULONG*) { return E_NOTIMPL; }
// The same holds for the BSTR: it keeps what the caller put there.
HRESULT STDMETHODCALLTYPE CRobModPosService::UnpackOriginalValue(VARIANT*, BSTR*, ULONG*) { return E_NOTIMPL; }
