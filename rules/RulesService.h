/*
 * Declares a service whose operations come in pairs: one method sends a request, and a public
 * Unpack method turns the answer VARIANT into the out values. ValidateData and
 * GetPreferableDataTypes pass their answer to their own Unpack method, so an answer obtained
 * separately is read by the same code. The template operations share two private function
 * templates instead, which differ by element record.
 */
#pragma once
// CRobRulesService: the editing rules, IRobKorvoRules3: instruction and
// data-type templates, data validation and preferable data types. The
// argument writers and answer readers are plain functions (rules/RulesWire.h);
// the family's decisions are in rules/README.md.
#include <windows.h>

#include "RobKorvoModule.h"
#include "core/Family.h"
#include "enum/EnumElements.h"

// Adds no data members of its own; the binding goes to the CRobFamily base.
class CRobRulesService : public CRobFamily, public IRobKorvoRules3 {
 public:
  // IRobKorvoRules
  HRESULT STDMETHODCALLTYPE GenerateInstructionTemplate(RobInParams* pRip, BSTR Instruction, short ParNumOverride,
                                                        short AltNumOverride, RobPos pos, RobRetrievalParams* pRetPar,
                                                        IEnumRobRulesArg** ppEnumRulesArgs, int* pSelectParam,
                                                        ULONG* pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackInstructionTemplate(VARIANT* var, RobRetrievalParams* pRetPar,
                                                      IEnumRobRulesArg** ppEnumRulesArgs, int* pSelectParam,
                                                      ULONG* pCC) override;
  // Unlike the instruction operations, this takes no parameter or alternative number and has no
  // pSelectParam to fill.
  HRESULT STDMETHODCALLTYPE GenerateDataTypeTemplate(RobInParams* pRip, BSTR DataType, RobPos pos,
                                                     RobRetrievalParams* pRetPar, IEnumRobRulesArg** ppEnumRulesArgs,
                                                     ULONG* pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackDataTypeTemplate(VARIANT* var, RobRetrievalParams* pRetPar,
                                                   IEnumRobRulesArg** ppEnumRulesArgs, ULONG* pCC) override;
  // IRobKorvoRules2
  HRESULT STDMETHODCALLTYPE GenerateInstructionTemplate2(RobInParams* pRip, BSTR Instruction, short ParNumOverride,
                                                         short AltNumOverride, RobPos pos, RobRetrievalParams* pRetPar,
                                                         IEnumRobRulesArg2** ppEnumRulesArgs, int* pSelectParam,
                                                         ULONG* pCC) override;
  // Differs from UnpackInstructionTemplate only in the enumerator's interface.
  HRESULT STDMETHODCALLTYPE UnpackInstructionTemplate2(VARIANT* var, RobRetrievalParams* pRetPar,
                                                       IEnumRobRulesArg2** ppEnumRulesArgs, int* pSelectParam,
                                                       ULONG* pCC) override;
  // On failure *pComponent keeps whatever the caller had in it, so test the result before using
  // it. On success the caller owns the new string.
  HRESULT STDMETHODCALLTYPE ValidateData(RobInParams* pRip, BSTR dattyp, BSTR value, BSTR* pComponent) override;
  HRESULT STDMETHODCALLTYPE UnpackValidateData(VARIANT* var, BSTR* pComponent) override;
  // IRobKorvoRules3
  HRESULT STDMETHODCALLTYPE GetPreferableDataTypes(RobInParams* pRip, BSTR Instruction, BSTR Parameter,
                                                   RobRetrievalParams* pRetPar,
                                                   IEnumRobPreferableDataTypes** ppEnumPreferableDataTypes) override;
  // A null pRetPar or enumerator pointer returns E_POINTER before anything is written. Otherwise
  // the enumerator is preset to null, and pRetPar takes the header's values before the elements
  // are read, so it may have changed even when the call fails.
  HRESULT STDMETHODCALLTYPE UnpackPreferableDataTypes(VARIANT* var, RobRetrievalParams* pRetPar,
                                                      IEnumRobPreferableDataTypes** ppEnumPreferableDataTypes) override;

 protected:
  // Protected, like the destructor: the service is built and destroyed only as the base part of a
  // derived class.
  explicit CRobRulesService(CRobBinding& binding) : CRobFamily(binding, RobSource::KorvoModule) {}
  ~CRobRulesService() = default;

 private:
  // The two bodies of the six template operations, one instance per element
  // record (RobRulesArg, RobRulesArg2).
  template <class T>
  HRESULT GenerateTemplate(RobInParams* pRip, BSTR name, short parNum, short altNum, bool dataType, RobPos pos,
                           RobRetrievalParams* pRetPar, typename RobEnumElement<T>::Interface** ppEnum,
                           int* pSelectParam, ULONG* pCC);
  // T appears only inside RobEnumElement<T>, from which it cannot be deduced, so a call must name
  // it: UnpackRulesArgs<RobRulesArg2>, for example, for the operations that return
  // IEnumRobRulesArg2.
  template <class T>
  HRESULT UnpackRulesArgs(VARIANT* var, RobRetrievalParams* pRetPar, typename RobEnumElement<T>::Interface** ppEnum,
                          int* pSelectParam, ULONG* pCC);
};
