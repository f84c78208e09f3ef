// Operations whose family is not built yet answer E_NOTIMPL. A family that is
// built moves its operations out of this file into its own folder.
#include "core/RobKorvoModuleImpl.h"

// Returning E_NOTIMPL (0x80004001) is all that happens in these bodies: no argument is read or
// written, no callback is called and no last error text is set. A null pointer therefore gives no
// E_POINTER here, and a caller that passed a callback learns the outcome from the return value
// alone. pProps and *pCC keep what the caller put there, so the HRESULT has to be tested before
// either is read.
HRESULT STDMETHODCALLTYPE CRobSymbolSearch::GetSymbolProperties(RobInParams *pRip, BSTR symbolURL, RobSymbolPropertiesEx *pProps, ULONG *pCC) { return E_NOTIMPL; }
// This takes a VARIANT where its partner takes the request parameters, which is the input
// CRequest::Send hands to its decode step. As a decode step it would end in the FAILED(decoded)
// branch there, because the code is negative, so the untouched pProps cannot pass for a decoded
// answer.
HRESULT STDMETHODCALLTYPE CRobSymbolSearch::UnpackSymbolProperties(VARIANT *var, RobSymbolPropertiesEx *pProps, ULONG *pCC) { return E_NOTIMPL; }
// *ppEnumSymbols is not set to null. A caller that releases it whatever the result must have set
// it to null beforehand, or it would release a stray pointer.
HRESULT STDMETHODCALLTYPE CRobSymbolSearch::GetRoutineParameters(RobInParams *pRip, BSTR symbolURL, RobRetrievalParams *pRetPar, IEnumRobSymbol **ppEnumSymbols, ULONG *pCC) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobSymbolSearch::UnpackRoutineParameters(VARIANT *var, RobRetrievalParams *pRetPar, IEnumRobSymbol **ppEnumSymbols, ULONG *pCC) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobSymbolSearch::GetRecordComponents(RobInParams *pRip, BSTR symbolURL, RobRetrievalParams *pRetPar, IEnumRobSymbol **ppEnumSymbols, ULONG *pCC) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobSymbolSearch::UnpackRecordComponents(VARIANT *var, RobRetrievalParams *pRetPar, IEnumRobSymbol **ppEnumSymbols, ULONG *pCC) { return E_NOTIMPL; }
// The structure type is what sets this pair apart from GetSymbolProperties and its Unpack partner.
// Both halves of the pair name RobSymbolPropertiesEx2, so a change of the type has to be made in
// both.
HRESULT STDMETHODCALLTYPE CRobSymbolSearch::GetSymbolProperties2(RobInParams *pRip, BSTR symbolURL, RobSymbolPropertiesEx2 *pProps, ULONG *pCC) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobSymbolSearch::UnpackSymbolProperties2(VARIANT *var, RobSymbolPropertiesEx2 *pProps, ULONG *pCC) { return E_NOTIMPL; }
// SearchProps arrives by value, so unlike the pointer parameters it needs no null check. The
// searches by type, expression and data type that follow take some of the criteria listed here and
// end in the same three parameters.
HRESULT STDMETHODCALLTYPE CRobSymbolSearch::SearchSymbols(RobInParams *pRip, RobSymbolSearchProperties SearchProps, BSTR DataType, ULONG types, BSTR regExp, RobRetrievalParams *pRetPar, IEnumRobSymbol **ppEnumSymbols, ULONG *pCC) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobSymbolSearch::SearchSymbolsBySymbolTypes(RobInParams *pRip, RobSymbolSearchProperties SearchProps, ULONG types, RobRetrievalParams *pRetPar, IEnumRobSymbol **ppEnumSymbols, ULONG *pCC) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobSymbolSearch::SearchSymbolsByRegularExpression(RobInParams *pRip, RobSymbolSearchProperties SearchProps, BSTR regExp, RobRetrievalParams *pRetPar, IEnumRobSymbol **ppEnumSymbols, ULONG *pCC) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobSymbolSearch::SearchSymbolsByDataType(RobInParams *pRip, RobSymbolSearchProperties SearchProps, BSTR DataType, RobRetrievalParams *pRetPar, IEnumRobSymbol **ppEnumSymbols, ULONG *pCC) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobSymbolSearch::SearchSymbolsByDataTypeAndRegExp(RobInParams *pRip, RobSymbolSearchProperties SearchProps, BSTR DataType, BSTR regExp, RobRetrievalParams *pRetPar, IEnumRobSymbol **ppEnumSymbols, ULONG *pCC) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobSymbolSearch::SearchSymbolsByClassificationKey(RobInParams *pRip, RobSymbolSearchProperties SearchProps, LONG key, RobRetrievalParams *pRetPar, IEnumRobSymbol **ppEnumSymbols, ULONG *pCC) { return E_NOTIMPL; }
// One unpack signature fits all seven searches, since each of them ends in pRetPar, ppEnumSymbols
// and pCC. Changing those parameters in one search means changing them here and in the other six.
HRESULT STDMETHODCALLTYPE CRobSymbolSearch::UnpackSearchSymbols(VARIANT *var, RobRetrievalParams *pRetPar, IEnumRobSymbol **ppEnumSymbols, ULONG *pCC) { return E_NOTIMPL; }
// blockTypes comes after regExp, while symbolTypes stands where SearchSymbols has types. A literal
// 0 compiles in any of these three places, as a null regExp in the middle one, so a shifted
// argument can go unnoticed.
HRESULT STDMETHODCALLTYPE CRobSymbolSearch::SearchSymbols2(RobInParams *pRip, RobSymbolSearchProperties SearchProps, BSTR DataType, ULONG symbolTypes, BSTR regExp, ULONG blockTypes, RobRetrievalParams *pRetPar, IEnumRobSymbol **ppEnumSymbols, ULONG *pCC) { return E_NOTIMPL; }
// The order of definitions means nothing to callers, because a virtual table follows the order of
// declarations in the class. A body can thus move to another source file by itself, but it has to
// leave this one in the same change: two definitions of one member function break the link.
HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::GetInitialValues(RobInParams *pRip, BSTR symbolURL, BSTR index, RobRetrievalParams *pRetPar, IEnumRobInitValue **ppEnumInitValues, ULONG *pCC) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::UnpackInitialValues(VARIANT *var, RobRetrievalParams *pRetPar, IEnumRobInitValue **ppEnumInitValues, ULONG *pCC) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::GetInitialValue(RobInParams *pRip, BSTR symbolURL, BSTR index, RobInitValue *pInitValue, ULONG *pCC) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::UnpackInitialValue(VARIANT *var, RobInitValue *pInitValue, ULONG *pCC) { return E_NOTIMPL; }
// symbolURL, index and value share the type BSTR, so the compiler accepts them in any order and
// only their position tells them apart.
HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::SetInitialValue(RobInParams *pRip, BSTR symbolURL, BSTR index, BSTR value, ULONG *pCC) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::UnpackSetInitialValue(VARIANT *var, ULONG *pCC) { return E_NOTIMPL; }
// Where the Windows headers define GetObject as a macro, this name is rewritten to GetObjectA or
// GetObjectW. The declaration and this definition must both be compiled with the macro in the same
// state, or they name different functions.
HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::GetObject(RobInParams *pRip, RobPos pos, RobObjectDestination dest, RobObject *pObject, ULONG *pCC) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::UnpackObject(VARIANT *var, RobObject *pObject, ULONG *pCC) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::GetSymbol(RobInParams *pRip, RobPos pos, RobSymbol *pSymbol, ULONG *pCC) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::UnpackSymbol(VARIANT *var, RobSymbol *pSymbol, ULONG *pCC) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::GetRoutine(RobInParams *pRip, RobPos pos, RobSymbol *pRoutine, ULONG *pCC) { return E_NOTIMPL; }
// The parameter types are those of UnpackSymbol, as a routine is handed back in a RobSymbol too.
// The compiler cannot tell when one is called in place of the other.
HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::UnpackRoutine(VARIANT *var, RobSymbol *pRoutine, ULONG *pCC) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::GetRoutineArguments(RobInParams *pRip, RobPos pos, RobRetrievalParams *pRetPar, IEnumRobArgument **ppEnumArguments, ULONG *pCC) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::UnpackRoutineArguments(VARIANT *var, RobRetrievalParams *pRetPar, IEnumRobArgument **ppEnumArguments, ULONG *pCC) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::GetObjectListExt(RobInParams *pRip, BSTR symbolURL, RobObjectListType type, RobPosExt *pRange, ULONG *pCC) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::UnpackObjectListExt(VARIANT *var, RobPosExt *pRange, ULONG *pCC) { return E_NOTIMPL; }
// declRange and valRange are both RobPosExt pointers, and neither is reset. The unpack partner
// keeps them in the same order, which matters because a swap would compile.
HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::GetSymbolDeclaration(RobInParams *pRip, BSTR symbolURL, RobPosExt *declRange, RobPosExt *valRange, ULONG *pCC) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::UnpackSymbolDeclaration(VARIANT *var, RobPosExt *declRange, RobPosExt *valRange, ULONG *pCC) { return E_NOTIMPL; }
// The result type is still RobObject, so the signature of UnpackObject fits this operation as
// well. GetObject3 fills a RobObject3 and therefore comes with its own unpack method.
HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::GetObject2(RobInParams *pRip, RobPos pos, RobObjectDestination2 dest, RobObject *pObject, ULONG *pCC) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::GetObjectListExt2(RobInParams *pRip, BSTR symbolURL, RobObjectListType type, RobPosExt *pRange, RobPosExt *pFirstObject, RobPosExt *pLastObject, ULONG *pCC) { return E_NOTIMPL; }
// Three ranges of one type stand in a row: the whole range, then the first object, then the last.
// The order has to match GetObjectListExt2, or the ends would be exchanged without a compile
// error.
HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::UnpackObjectListExt2(VARIANT *var, RobPosExt *pRange, RobPosExt *pFirstObject, RobPosExt *pLastObject, ULONG *pCC) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::GetRoutineArguments2(RobInParams *pRip, RobPos pos, RobRetrievalParams *pRetPar, IEnumRobArgument2 **ppEnumArguments, ULONG *pCC) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::UnpackRoutineArguments2(VARIANT *var, RobRetrievalParams *pRetPar, IEnumRobArgument2 **ppEnumArguments, ULONG *pCC) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::GetObjectChildren(RobInParams *pRip, RobPosExt ext, RobObjectChildrenEx *pChildren, ULONG *pCC) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::UnpackObjectChildren(VARIANT *var, RobObjectChildrenEx *pChildren, ULONG *pCC) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::GetObject3(RobInParams *pRip, RobPos pos, RobObjectDestination2 dest, RobObject3 *pObject3, ULONG *pCC) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::UnpackObject3(VARIANT *var, RobObject3 *pObject3, ULONG *pCC) { return E_NOTIMPL; }
// Two results are left unset here, the enumerator and *pSelectParam. ParNumOverride and
// AltNumOverride are neighbouring shorts, so exchanging them also compiles.
HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::GenerateInstructionTemplate(RobInParams *pRip, BSTR Instruction, short ParNumOverride, short AltNumOverride, RobPos pos, RobRetrievalParams *pRetPar, IEnumRobRulesArg **ppEnumRulesArgs, int *pSelectParam, ULONG *pCC) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::UnpackInstructionTemplate(VARIANT *var, RobRetrievalParams *pRetPar, IEnumRobRulesArg **ppEnumRulesArgs, int *pSelectParam, ULONG *pCC) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::GenerateDataTypeTemplate(RobInParams *pRip, BSTR DataType, RobPos pos, RobRetrievalParams *pRetPar, IEnumRobRulesArg **ppEnumRulesArgs, ULONG *pCC) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::UnpackDataTypeTemplate(VARIANT *var, RobRetrievalParams *pRetPar, IEnumRobRulesArg **ppEnumRulesArgs, ULONG *pCC) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::GenerateInstructionTemplate2(RobInParams *pRip, BSTR Instruction, short ParNumOverride, short AltNumOverride, RobPos pos, RobRetrievalParams *pRetPar, IEnumRobRulesArg2 **ppEnumRulesArgs, int *pSelectParam, ULONG *pCC) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::UnpackInstructionTemplate2(VARIANT *var, RobRetrievalParams *pRetPar, IEnumRobRulesArg2 **ppEnumRulesArgs, int *pSelectParam, ULONG *pCC) { return E_NOTIMPL; }
// There is no change count in this pair; *pComponent is the one output. It stays as it was, so a
// caller that frees it must start from null, which SysFreeString accepts.
HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::ValidateData(RobInParams *pRip, BSTR dattyp, BSTR value, BSTR *pComponent) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::UnpackValidateData(VARIANT *var, BSTR *pComponent) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::GetPreferableDataTypes(RobInParams *pRip, BSTR Instruction, BSTR Parameter, RobRetrievalParams *pRetPar, IEnumRobPreferableDataTypes **ppEnumPreferableDataTypes) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::UnpackPreferableDataTypes(VARIANT *var, RobRetrievalParams *pRetPar, IEnumRobPreferableDataTypes **ppEnumPreferableDataTypes) { return E_NOTIMPL; }
// *modPossible is not written. A caller that set it to 0 and skips the HRESULT would read the
// refusal of the call as an answer about the range.
HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::IsModPossible(RobInParams *pRip, RobPosExt range, LONG *modPossible, ULONG *pCC) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::UnpackIsModPossible(VARIANT *var, LONG *modPossible, ULONG *pCC) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::GetModPossible(RobInParams *pRip, RobPosExt range, RobRetrievalParams *pRetPar, IEnumRobPosExt **ppEnumPosExt, ULONG *pCC) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::UnpackModPossible(VARIANT *var, RobRetrievalParams *pRetPar, IEnumRobPosExt **ppEnumPosExt, ULONG *pCC) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::ModifyPosition(RobInParams *pRip, RobPosExt range, RobModPosLimitCheck limitCheck, RobModPosMecUnitCheck modPosMecUnitCheck, ULONG *pCC) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::ModifyPositionAdv(RobInParams *pRip, RobPosExt range, BSTR tool, BSTR wobj, RobModPosLimitCheck limitCheck, RobModPosMecUnitCheck modPosMecUnitCheck, ULONG *pCC) { return E_NOTIMPL; }
// ModifyPosition, ModifyPositionAdv and ModifyPosition2 have pCC as their single output, so this
// one signature fits all three, whatever inputs they add.
HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::UnpackModifyPosition(VARIANT *var, ULONG *pCC) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::ModifyPosition2(RobInParams *pRip, RobPosExt range, RobModPosLimitCheck limitCheck, RobModPosMecUnitCheck modPosMecUnitCheck, LONG allowDeact, ULONG *pCC) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::OffsetRobTarget(RobInParams *pRip, RobPosExt range, RobTargetDelta delta, RobCoordSystem coordsys, ULONG *pCC) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::UnpackOffsetRobTarget(VARIANT *var, ULONG *pCC) { return E_NOTIMPL; }
// The extra offset parameter is an input, so the outputs equal those of OffsetRobTarget and
// UnpackOffsetRobTarget fits both.
HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::OffsetRobTarget2(RobInParams *pRip, RobPosExt range, RobTargetDelta delta, RobCoordSystem coordsys, RobOffsetExtAxes offset, ULONG *pCC) { return E_NOTIMPL; }
// With no out pointer at all, the HRESULT is the entire result, and there is nothing for an unpack
// method to fill.
HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::CommitToCurrent(RobInParams *pRip, RobPosExt range) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::RestoreToOriginal(RobInParams *pRip, RobPosExt range, ULONG *pCC) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::UnpackRestoreToOriginal(VARIANT *var, ULONG *pCC) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::GetOriginalValue(RobInParams *pRip, RobPosExt range, BSTR *value, ULONG *pCC) { return E_NOTIMPL; }
// The BSTR written through value would belong to the caller under the usual COM rule. Nothing is
// allocated here, so after this return code there is nothing new to free.
HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::UnpackOriginalValue(VARIANT *var, BSTR *value, ULONG *pCC) { return E_NOTIMPL; }
