#pragma once
// CRobObjectService: program structure, IRobKorvoObject3 and its bases: the
// object at a position, the symbol and routine at a position, declarations,
// object lists, object children and routine arguments. Each operation's
// argument writer and answer reader are plain functions declared beside it
// (structure/*.h); structure/README.md lists where the operations depart from
// the skeleton and what was decided.
#include <windows.h>

#include "RobKorvoModule.h"
#include "core/Family.h"

class CRobObjectService : public CRobFamily, public IRobKorvoObject3 {
 public:
  // IRobKorvoObject
  HRESULT STDMETHODCALLTYPE GetObject(RobInParams* pRip, RobPos pos, RobObjectDestination dest, RobObject* pObject,
                                      ULONG* pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackObject(VARIANT* var, RobObject* pObject, ULONG* pCC) override;
  HRESULT STDMETHODCALLTYPE GetSymbol(RobInParams* pRip, RobPos pos, RobSymbol* pSymbol, ULONG* pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackSymbol(VARIANT* var, RobSymbol* pSymbol, ULONG* pCC) override;
  HRESULT STDMETHODCALLTYPE GetRoutine(RobInParams* pRip, RobPos pos, RobSymbol* pRoutine, ULONG* pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackRoutine(VARIANT* var, RobSymbol* pRoutine, ULONG* pCC) override;
  HRESULT STDMETHODCALLTYPE GetRoutineArguments(RobInParams* pRip, RobPos pos, RobRetrievalParams* pRetPar,
                                                IEnumRobArgument** ppEnumArguments, ULONG* pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackRoutineArguments(VARIANT* var, RobRetrievalParams* pRetPar,
                                                   IEnumRobArgument** ppEnumArguments, ULONG* pCC) override;
  HRESULT STDMETHODCALLTYPE GetObjectListExt(RobInParams* pRip, BSTR symbolURL, RobObjectListType type,
                                             RobPosExt* pRange, ULONG* pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackObjectListExt(VARIANT* var, RobPosExt* pRange, ULONG* pCC) override;
  HRESULT STDMETHODCALLTYPE GetSymbolDeclaration(RobInParams* pRip, BSTR symbolURL, RobPosExt* declRange,
                                                 RobPosExt* valRange, ULONG* pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackSymbolDeclaration(VARIANT* var, RobPosExt* declRange, RobPosExt* valRange,
                                                    ULONG* pCC) override;
  // IRobKorvoObject2
  HRESULT STDMETHODCALLTYPE GetObject2(RobInParams* pRip, RobPos pos, RobObjectDestination2 dest, RobObject* pObject,
                                       ULONG* pCC) override;
  HRESULT STDMETHODCALLTYPE GetObjectListExt2(RobInParams* pRip, BSTR symbolURL, RobObjectListType type,
                                              RobPosExt* pRange, RobPosExt* pFirstObject, RobPosExt* pLastObject,
                                              ULONG* pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackObjectListExt2(VARIANT* var, RobPosExt* pRange, RobPosExt* pFirstObject,
                                                 RobPosExt* pLastObject, ULONG* pCC) override;
  HRESULT STDMETHODCALLTYPE GetRoutineArguments2(RobInParams* pRip, RobPos pos, RobRetrievalParams* pRetPar,
                                                 IEnumRobArgument2** ppEnumArguments, ULONG* pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackRoutineArguments2(VARIANT* var, RobRetrievalParams* pRetPar,
                                                    IEnumRobArgument2** ppEnumArguments, ULONG* pCC) override;
  HRESULT STDMETHODCALLTYPE GetObjectChildren(RobInParams* pRip, RobPosExt ext, RobObjectChildrenEx* pChildren,
                                              ULONG* pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackObjectChildren(VARIANT* var, RobObjectChildrenEx* pChildren, ULONG* pCC) override;
  // IRobKorvoObject3
  HRESULT STDMETHODCALLTYPE GetObject3(RobInParams* pRip, RobPos pos, RobObjectDestination2 dest, RobObject3* pObject3,
                                       ULONG* pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackObject3(VARIANT* var, RobObject3* pObject3, ULONG* pCC) override;

 protected:
  explicit CRobObjectService(CRobBinding& binding) : CRobFamily(binding, RobSource::KorvoModule) {}
  ~CRobObjectService() = default;

 private:
  // The body GetObject2 and GetObject3 share; version 2 or 3 reads the answer.
  template <class Record>
  HRESULT RequestObject(RobInParams* pRip, RobPos pos, LONG dest, Record* pRecord, ULONG* pCC);
  // The one object record reader as an unpack: version 1 or 2 into a
  // RobObject, version 3 into a RobObject3.
  template <class Record>
  HRESULT UnpackObjectRecord(VARIANT* var, int version, Record* pRecord, ULONG* pCC);
  // The list reader both object-list unpacks share.
  HRESULT UnpackObjectListExtX(VARIANT* var, RobPosExt* pRange, RobPosExt* pFirstObject, RobPosExt* pLastObject,
                               ULONG* pCC);
  template <class Element, class Interface>
  HRESULT RequestArguments(RobInParams* pRip, RobPos pos, RobRetrievalParams* pRetPar, Interface** ppEnum, ULONG* pCC);
  template <class Element, class Interface>
  HRESULT UnpackArguments(VARIANT* var, RobRetrievalParams* pRetPar, Interface** ppEnum, ULONG* pCC);
};
