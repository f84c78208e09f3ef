/*
 * Lets a client work with one controller module through several COM interfaces that share one
 * object, one reference count and one binding. Init comes first: it turns a URL into a connection,
 * a file interface and the stored module URL, and later Init calls can move the helper to another
 * URL on the same controller. Requests then use that binding. Many of them have an Unpack
 * counterpart, which takes a VARIANT and hands back outputs of the same types as the request. Init
 * calls exclude each other by a lock, while requests rely on the atomic fields in the base class.
 */
#pragma once
// CRobKorvoModuleImpl: the helper object behind all eight coclasses. It
// stands for one module of one task on one controller; the coclass decides
// classVersion and which interfaces QueryInterface answers.
//
// The operations are defined in the folder of their family (text/,
// structure/, symbols/, rules/, modpos/); this class only declares them.
#include <windows.h>

#include <vector>

#include "RobConnection.h"
#include "RobKorvoModule.h"
#include "core/Callback.h"
#include "core/SymbolSearchBase.h"
#include "server/ModuleLock.h"

// Several bases derive from IUnknown separately, so a plain conversion of this object to IUnknown*
// is ambiguous and has to go through one chosen base. The single override of each IUnknown method
// serves all of them, which keeps the count the same whichever interface pointer a client holds. A
// new interface needs its base here as well as an answer in QueryInterfaceObject.
class CRobKorvoModuleImpl : public CRobSymbolSearch,
                            public IRobKorvoModule,
                            public IRobKorvoText2,
                            public IRobKorvoObject3,
                            public IRobKorvoRules3,
                            public IModifyPosition2,
                            public IRobLiveTrim2,
                            public ITunedData {
 public:
  // The object starts with a count of 0 and no binding. Its creator has to take a reference before
  // anything can release one: a Release at 0 would bring the count to -1, which is not the value
  // that deletes the object.
  explicit CRobKorvoModuleImpl(LONG version);
  // Runs from ReleaseObject when the count reaches 0, so the helper has to live on the heap and
  // must not be deleted directly while interface pointers are held.
  ~CRobKorvoModuleImpl() override;

  // IUnknown, one body for every interface.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override { return QueryInterfaceObject(riid, ppv); }
  ULONG STDMETHODCALLTYPE AddRef() override { return AddRefObject(); }
  ULONG STDMETHODCALLTYPE Release() override { return ReleaseObject(); }

  // The object root: interlocked count, the coclass's interface table.
  HRESULT QueryInterfaceObject(REFIID riid, void** ppv);
  // The returned count is only a snapshot, since another thread may change m_refs at once.
  ULONG AddRefObject() { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
  // Deletes the object when the count reaches 0, so a caller must not touch the helper afterwards
  // unless it holds another reference.
  ULONG ReleaseObject();

  // IRobKorvoModule
  HRESULT STDMETHODCALLTYPE Init(BSTR URL) override;
  HRESULT STDMETHODCALLTYPE GetModuleAttributes(RobInParams *pRip, ULONG *attributes) override;
  // An Unpack method built on CUnpackCall accepts only a VARIANT of type VT_BSTR with a non-null
  // string; another type gives E_FAIL. It reports through its return value and calls no callback.
  HRESULT STDMETHODCALLTYPE UnpackModuleAttributes(VARIANT *var, ULONG *attributes) override;
  // IRobKorvoText
  HRESULT STDMETHODCALLTYPE GetTextExt(RobInParams *pRip, ULONG *pNumLines, ULONG *pNumColumns, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackTextExt(VARIANT *var, ULONG *pNumLines, ULONG *pNumColumns, ULONG *pCC) override;
  // The text is a bare pointer with its length in text_len, unlike the BSTR parameters, which
  // carry their own length. The two arguments therefore have to agree.
  HRESULT STDMETHODCALLTYPE SetTextRange(RobInParams *pRip, RobReplaceMode repMode, RobPosExt range, ULONG text_len, unsigned short *text, RobQueryMode queryMode, BSTR *pNewModuleName, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackSetTextRange(VARIANT *var, BSTR *pModuleName, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE GetTextRange(RobInParams *pRip, RobPosExt *pRange, RobRetrievalStatus *pStatus, BSTR *pText, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackGetTextRange(VARIANT *var, RobPosExt *pRange, RobRetrievalStatus *pStatus, BSTR *pText, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE SearchText(RobInParams *pRip, RobPos searchStart, BSTR text, RobPos *pResultStart, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackSearchText(VARIANT *var, RobPos *pResultStart, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE CopyToBuffer(RobInParams *pRip, RobPosExt range) override;
  HRESULT STDMETHODCALLTYPE PasteFromBuffer(RobInParams *pRip, RobReplaceMode repMode, RobPosExt range, RobQueryMode queryMode, BSTR *pNewModuleName, ULONG *pCC) override;
  // Has the same outputs as UnpackSetTextRange, a module name and a change count. CopyToBuffer and
  // CopyFileToBuffer have no outputs and so no Unpack counterpart.
  HRESULT STDMETHODCALLTYPE UnpackPasteFromBuffer(VARIANT *var, BSTR *pModuleName, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE CopyFileToBuffer(RobInParams *pRip, BSTR filename) override;
  HRESULT STDMETHODCALLTYPE GetInitialValues(RobInParams *pRip, BSTR symbolURL, BSTR index, RobRetrievalParams *pRetPar, IEnumRobInitValue **ppEnumInitValues, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackInitialValues(VARIANT *var, RobRetrievalParams *pRetPar, IEnumRobInitValue **ppEnumInitValues, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE GetInitialValue(RobInParams *pRip, BSTR symbolURL, BSTR index, RobInitValue *pInitValue, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackInitialValue(VARIANT *var, RobInitValue *pInitValue, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE SetInitialValue(RobInParams *pRip, BSTR symbolURL, BSTR index, BSTR value, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackSetInitialValue(VARIANT *var, ULONG *pCC) override;
  // As in SetTextRange, the length is passed beside a bare pointer, here ahead of it.
  HRESULT STDMETHODCALLTYPE SetText(RobInParams *pRip, ULONG module_text_len, unsigned short *module_text, BSTR *pNewModuleName, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackSetText(VARIANT *var, BSTR *pNewModuleName, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE GetText(RobInParams *pRip, BSTR *pText, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE GetChangeCount(RobInParams *pRip, ULONG *pCC) override;
  // A change count read by ParseChangeCount is kNoChangeCount, 0xFFFFFFFF, when the answer carries
  // none, so callers have to tell that value from a real count.
  HRESULT STDMETHODCALLTYPE UnpackChangeCount(VARIANT *var, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE SyncPers(RobInParams *pRip, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackSyncPers(VARIANT *var, ULONG *pCC) override;
  // IRobKorvoText2
  HRESULT STDMETHODCALLTYPE GetSyncPersStatus(RobInParams *pRip, LONG *pSync) override;
  HRESULT STDMETHODCALLTYPE UnpackSyncPersStatus(VARIANT *var, LONG *pSync) override;
  // IRobKorvoObject
  HRESULT STDMETHODCALLTYPE GetObject(RobInParams *pRip, RobPos pos, RobObjectDestination dest, RobObject *pObject, ULONG *pCC) override;
  // Fills the same RobObject type as both GetObject and GetObject2, which is why no separate
  // Unpack is declared for the second. GetObject3 fills a RobObject3 and has its own.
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
  // Returns three ranges where UnpackObjectListExt returns one, so the two cannot stand in for
  // each other.
  HRESULT STDMETHODCALLTYPE UnpackObjectListExt2(VARIANT *var, RobPosExt *pRange, RobPosExt *pFirstObject, RobPosExt *pLastObject, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE GetRoutineArguments2(RobInParams *pRip, RobPos pos, RobRetrievalParams *pRetPar, IEnumRobArgument2 **ppEnumArguments, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackRoutineArguments2(VARIANT *var, RobRetrievalParams *pRetPar, IEnumRobArgument2 **ppEnumArguments, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE GetObjectChildren(RobInParams *pRip, RobPosExt ext, RobObjectChildrenEx *pChildren, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackObjectChildren(VARIANT *var, RobObjectChildrenEx *pChildren, ULONG *pCC) override;
  // IRobKorvoObject3
  HRESULT STDMETHODCALLTYPE GetObject3(RobInParams *pRip, RobPos pos, RobObjectDestination2 dest, RobObject3 *pObject3, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackObject3(VARIANT *var, RobObject3 *pObject3, ULONG *pCC) override;
  // IRobKorvoRules
  HRESULT STDMETHODCALLTYPE GenerateInstructionTemplate(RobInParams *pRip, BSTR Instruction, short ParNumOverride, short AltNumOverride, RobPos pos, RobRetrievalParams *pRetPar, IEnumRobRulesArg **ppEnumRulesArgs, int *pSelectParam, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackInstructionTemplate(VARIANT *var, RobRetrievalParams *pRetPar, IEnumRobRulesArg **ppEnumRulesArgs, int *pSelectParam, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE GenerateDataTypeTemplate(RobInParams *pRip, BSTR DataType, RobPos pos, RobRetrievalParams *pRetPar, IEnumRobRulesArg **ppEnumRulesArgs, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackDataTypeTemplate(VARIANT *var, RobRetrievalParams *pRetPar, IEnumRobRulesArg **ppEnumRulesArgs, ULONG *pCC) override;
  // IRobKorvoRules2
  HRESULT STDMETHODCALLTYPE GenerateInstructionTemplate2(RobInParams *pRip, BSTR Instruction, short ParNumOverride, short AltNumOverride, RobPos pos, RobRetrievalParams *pRetPar, IEnumRobRulesArg2 **ppEnumRulesArgs, int *pSelectParam, ULONG *pCC) override;
  // Differs from UnpackInstructionTemplate in the enumerator type, IEnumRobRulesArg2, so it
  // belongs with GenerateInstructionTemplate2.
  HRESULT STDMETHODCALLTYPE UnpackInstructionTemplate2(VARIANT *var, RobRetrievalParams *pRetPar, IEnumRobRulesArg2 **ppEnumRulesArgs, int *pSelectParam, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE ValidateData(RobInParams *pRip, BSTR dattyp, BSTR value, BSTR *pComponent) override;
  // Has no change count output, and neither has ValidateData; the same holds for the preferable
  // data type pair below.
  HRESULT STDMETHODCALLTYPE UnpackValidateData(VARIANT *var, BSTR *pComponent) override;
  // IRobKorvoRules3
  HRESULT STDMETHODCALLTYPE GetPreferableDataTypes(RobInParams *pRip, BSTR Instruction, BSTR Parameter, RobRetrievalParams *pRetPar, IEnumRobPreferableDataTypes **ppEnumPreferableDataTypes) override;
  HRESULT STDMETHODCALLTYPE UnpackPreferableDataTypes(VARIANT *var, RobRetrievalParams *pRetPar, IEnumRobPreferableDataTypes **ppEnumPreferableDataTypes) override;
  // IModifyPosition
  HRESULT STDMETHODCALLTYPE IsModPossible(RobInParams *pRip, RobPosExt range, LONG *modPossible, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackIsModPossible(VARIANT *var, LONG *modPossible, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE GetModPossible(RobInParams *pRip, RobPosExt range, RobRetrievalParams *pRetPar, IEnumRobPosExt **ppEnumPosExt, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackModPossible(VARIANT *var, RobRetrievalParams *pRetPar, IEnumRobPosExt **ppEnumPosExt, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE ModifyPosition(RobInParams *pRip, RobPosExt range, RobModPosLimitCheck limitCheck, RobModPosMecUnitCheck modPosMecUnitCheck, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE ModifyPositionAdv(RobInParams *pRip, RobPosExt range, BSTR tool, BSTR wobj, RobModPosLimitCheck limitCheck, RobModPosMecUnitCheck modPosMecUnitCheck, ULONG *pCC) override;
  // ModifyPosition, ModifyPositionAdv and ModifyPosition2 each return just a change count, and
  // this is the one Unpack declared for that result.
  HRESULT STDMETHODCALLTYPE UnpackModifyPosition(VARIANT *var, ULONG *pCC) override;
  // IModifyPosition2
  HRESULT STDMETHODCALLTYPE ModifyPosition2(RobInParams *pRip, RobPosExt range, RobModPosLimitCheck limitCheck, RobModPosMecUnitCheck modPosMecUnitCheck, LONG allowDeact, ULONG *pCC) override;
  // IRobLiveTrim
  HRESULT STDMETHODCALLTYPE OffsetRobTarget(RobInParams *pRip, RobPosExt range, RobTargetDelta delta, RobCoordSystem coordsys, ULONG *pCC) override;
  // Also matches OffsetRobTarget2, whose extra input leaves the output unchanged: a change count
  // alone.
  HRESULT STDMETHODCALLTYPE UnpackOffsetRobTarget(VARIANT *var, ULONG *pCC) override;
  // IRobLiveTrim2
  HRESULT STDMETHODCALLTYPE OffsetRobTarget2(RobInParams *pRip, RobPosExt range, RobTargetDelta delta, RobCoordSystem coordsys, RobOffsetExtAxes offset, ULONG *pCC) override;
  // ITunedData
  HRESULT STDMETHODCALLTYPE CommitToCurrent(RobInParams *pRip, RobPosExt range) override;
  // Returns a change count and so has an Unpack counterpart, while CommitToCurrent has no output
  // at all.
  HRESULT STDMETHODCALLTYPE RestoreToOriginal(RobInParams *pRip, RobPosExt range, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackRestoreToOriginal(VARIANT *var, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE GetOriginalValue(RobInParams *pRip, RobPosExt range, BSTR *value, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackOriginalValue(VARIANT *var, BSTR *value, ULONG *pCC) override;

  LONG ClassVersion() const { return classVersion; }

 protected:
  // Owned BSTR, null until the first successful Init and then kept until destruction. BindUrl puts
  // it in front of relative URLs and refuses a URL that names another controller, because
  // connection and file are not replaced by a re-bind.
  BSTR controllerName = nullptr;
  // Owned reference obtained from the connection by QueryInterface. It is set before initialized
  // becomes true and released in the destructor, so it is valid whenever the flag is seen true.
  IRobFile* file = nullptr;
  // Held by value, so it lives exactly as long as the helper. CTransferInParams hands out its
  // address as the callback of a transfer, which means the helper has to outlive that transfer.
  CCallback callback;
  // Stays 0 until FirstInit has asked the connection; a failed query leaves 2800 here, and Init
  // still succeeds.
  ULONG maxMessageSize = 0;
  // Queried separately from maxMessageSize with the same fallback, so one can be the connection's
  // value and the other the default.
  ULONG mediumMessageSize = 0;
  // Set in the constructor before any interface is handed out; Init does not change it.
  LONG classVersion;

 private:
  // Call only with m_initLock held: it tests initialized and then changes the binding, and two
  // callers doing so together could both take the first-init path.
  HRESULT BindUrl(BSTR URL);
  // Reached from BindUrl only while initialized is false. It overwrites the owned pointers without
  // releasing old ones, so running it on a bound helper would leak them.
  HRESULT FirstInit(const Utf16String& fullUrl, const Utf16String& controller);

  // One Init at a time; URLs replaced by a re-bind, kept for requests that
  // may still be sending them.
  CRITICAL_SECTION m_initLock;
  // Grows by one with each change of URL and is emptied only by the destructor. Binding to A, then
  // B, then A again leaves A and B here, while moduleUrl holds a second copy of A.
  std::vector<BSTR> m_retiredUrls;

  // Changed only by the interlocked calls in AddRefObject and ReleaseObject, since clients may
  // hold references on several threads.
  LONG volatile m_refs = 0;
  CRobModuleLockHold m_moduleLock;
};
