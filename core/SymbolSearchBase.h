/*
 * Gives requests and Unpack calls a common base that tells them whether the helper is bound, and
 * to what. The derived helper fills the binding in Init; a request checks the flag first and then
 * uses the URL and connection. CUnpackCall makes the same check before it reads an answer, and a
 * request that fails can pass its error to CompleteFailedRequest, which informs the callback and
 * returns the code unchanged.
 */
#pragma once
// CRobSymbolSearch: the binding every request reads (initialized, moduleUrl,
// connection) and the symbol information and search operations, which report
// under their own source name.
#include <windows.h>

#include <atomic>

#include "RobConnection.h"
#include "RobKorvoModule.h"
#include "core/HelperBase.h"

class CRequestCall;
class CUnpackCall;

class CRobSymbolSearch : public CRobHelperBase, public IRobKorvoSymbolInfo2, public IRobKorvoSymbolSearch2 {
 public:
  virtual ~CRobSymbolSearch();

  // Delivers a failure to the caller's callback; returns hr.
  HRESULT CompleteFailedRequest(const RobInParams* pRip, HRESULT hr);
  // Static because it depends on the source alone; the two texts differ in wording and in the
  // final period.
  static const OLECHAR* NotInitializedMessage(RobSource source);

  // IRobKorvoSymbolInfo
  HRESULT STDMETHODCALLTYPE GetSymbolProperties(RobInParams *pRip, BSTR symbolURL, RobSymbolPropertiesEx *pProps, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackSymbolProperties(VARIANT *var, RobSymbolPropertiesEx *pProps, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE GetRoutineParameters(RobInParams *pRip, BSTR symbolURL, RobRetrievalParams *pRetPar, IEnumRobSymbol **ppEnumSymbols, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackRoutineParameters(VARIANT *var, RobRetrievalParams *pRetPar, IEnumRobSymbol **ppEnumSymbols, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE GetRecordComponents(RobInParams *pRip, BSTR symbolURL, RobRetrievalParams *pRetPar, IEnumRobSymbol **ppEnumSymbols, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackRecordComponents(VARIANT *var, RobRetrievalParams *pRetPar, IEnumRobSymbol **ppEnumSymbols, ULONG *pCC) override;
  // IRobKorvoSymbolInfo2
  HRESULT STDMETHODCALLTYPE GetSymbolProperties2(RobInParams *pRip, BSTR symbolURL, RobSymbolPropertiesEx2 *pProps, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackSymbolProperties2(VARIANT *var, RobSymbolPropertiesEx2 *pProps, ULONG *pCC) override;
  // IRobKorvoSymbolSearch
  HRESULT STDMETHODCALLTYPE SearchSymbols(RobInParams *pRip, RobSymbolSearchProperties SearchProps, BSTR DataType, ULONG types, BSTR regExp, RobRetrievalParams *pRetPar, IEnumRobSymbol **ppEnumSymbols, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE SearchSymbolsBySymbolTypes(RobInParams *pRip, RobSymbolSearchProperties SearchProps, ULONG types, RobRetrievalParams *pRetPar, IEnumRobSymbol **ppEnumSymbols, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE SearchSymbolsByRegularExpression(RobInParams *pRip, RobSymbolSearchProperties SearchProps, BSTR regExp, RobRetrievalParams *pRetPar, IEnumRobSymbol **ppEnumSymbols, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE SearchSymbolsByDataType(RobInParams *pRip, RobSymbolSearchProperties SearchProps, BSTR DataType, RobRetrievalParams *pRetPar, IEnumRobSymbol **ppEnumSymbols, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE SearchSymbolsByDataTypeAndRegExp(RobInParams *pRip, RobSymbolSearchProperties SearchProps, BSTR DataType, BSTR regExp, RobRetrievalParams *pRetPar, IEnumRobSymbol **ppEnumSymbols, ULONG *pCC) override;
  HRESULT STDMETHODCALLTYPE SearchSymbolsByClassificationKey(RobInParams *pRip, RobSymbolSearchProperties SearchProps, LONG key, RobRetrievalParams *pRetPar, IEnumRobSymbol **ppEnumSymbols, ULONG *pCC) override;
  // The one Unpack declared for the whole search family: each search, SearchSymbols2 included, has
  // the same retrieval parameters, enumerator type and change count.
  HRESULT STDMETHODCALLTYPE UnpackSearchSymbols(VARIANT *var, RobRetrievalParams *pRetPar, IEnumRobSymbol **ppEnumSymbols, ULONG *pCC) override;
  // IRobKorvoSymbolSearch2
  HRESULT STDMETHODCALLTYPE SearchSymbols2(RobInParams *pRip, RobSymbolSearchProperties SearchProps, BSTR DataType, ULONG symbolTypes, BSTR regExp, ULONG blockTypes, RobRetrievalParams *pRetPar, IEnumRobSymbol **ppEnumSymbols, ULONG *pCC) override;

 protected:
  // Protected, so the class serves only as a base; the derived helper supplies Init and the
  // reference count.
  CRobSymbolSearch() = default;

  // Requests read the binding without a lock while Init may re-bind on
  // another thread: the flag publishes the fields set before it, and a
  // replaced URL stays valid until the helper goes (see Init).
  std::atomic<bool> initialized{false};
  // Read it once into a local per request: two reads may straddle a re-bind and give two different
  // URLs.
  std::atomic<BSTR> moduleUrl{nullptr};
  // Needs no atomic type because it is written once, before initialized becomes true, and a
  // re-bind leaves it alone. Code has to see the flag true before using it.
  IRobConnection* connection = nullptr;

  // The call skeletons work on the protected binding from outside the class hierarchy, as
  // RequireInit does with initialized.
  friend class CRequestCall;
  friend class CUnpackCall;
};
