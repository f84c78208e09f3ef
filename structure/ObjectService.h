#pragma once
// CRobObjectService: Program structure: object lookup, symbols and routines, declarations, object lists, object children and routine arguments.
#include <windows.h>

#include "RobKorvoModule.h"
#include "core/Family.h"

class CRobObjectService : public CRobFamily, public IRobKorvoObject3 {
 public:
  // IRobKorvoObject
  HRESULT STDMETHODCALLTYPE GetObject(RobInParams *pRip, RobPos pos, RobObjectDestination dest, RobObject *pObject, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackObject(VARIANT *var, RobObject *pObject, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE GetSymbol(RobInParams *pRip, RobPos pos, RobSymbol *pSymbol, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackSymbol(VARIANT *var, RobSymbol *pSymbol, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE GetRoutine(RobInParams *pRip, RobPos pos, RobSymbol *pRoutine, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackRoutine(VARIANT *var, RobSymbol *pRoutine, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE GetRoutineArguments(RobInParams *pRip, RobPos pos, RobRetrievalParams *pRetPar, IEnumRobArgument **ppEnumArguments, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackRoutineArguments(VARIANT *var, RobRetrievalParams *pRetPar, IEnumRobArgument **ppEnumArguments, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE GetObjectListExt(RobInParams *pRip, BSTR symbolURL, RobObjectListType type, RobPosExt *pRange, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackObjectListExt(VARIANT *var, RobPosExt *pRange, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE GetSymbolDeclaration(RobInParams *pRip, BSTR symbolURL, RobPosExt *declRange, RobPosExt *valRange, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackSymbolDeclaration(VARIANT *var, RobPosExt *declRange, RobPosExt *valRange, ULONG *pCC) override;
  // IRobKorvoObject2
  HRESULT STDMETHODCALLTYPE GetObject2(RobInParams *pRip, RobPos pos, RobObjectDestination2 dest, RobObject *pObject, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE GetObjectListExt2(RobInParams *pRip, BSTR symbolURL, RobObjectListType type, RobPosExt *pRange, RobPosExt *pFirstObject, RobPosExt *pLastObject, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackObjectListExt2(VARIANT *var, RobPosExt *pRange, RobPosExt *pFirstObject, RobPosExt *pLastObject, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE GetRoutineArguments2(RobInParams *pRip, RobPos pos, RobRetrievalParams *pRetPar, IEnumRobArgument2 **ppEnumArguments, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackRoutineArguments2(VARIANT *var, RobRetrievalParams *pRetPar, IEnumRobArgument2 **ppEnumArguments, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE GetObjectChildren(RobInParams *pRip, RobPosExt ext, RobObjectChildrenEx *pChildren, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackObjectChildren(VARIANT *var, RobObjectChildrenEx *pChildren, ULONG *pCC) override;
  // IRobKorvoObject3
  HRESULT STDMETHODCALLTYPE GetObject3(RobInParams *pRip, RobPos pos, RobObjectDestination2 dest, RobObject3 *pObject3, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackObject3(VARIANT *var, RobObject3 *pObject3, ULONG *pCC) override;

 protected:
  explicit CRobObjectService(CRobBinding& binding) : CRobFamily(binding, RobSource::KorvoModule) {}
  ~CRobObjectService() = default;
};
