#pragma once
// CRobSymbolService: Symbol search and symbol information; these operations report under their own source name.
#include <windows.h>

#include "RobKorvoModule.h"
#include "core/Family.h"

class CRobSymbolService : public CRobFamily, public IRobKorvoSymbolInfo2, public IRobKorvoSymbolSearch2 {
 public:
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
  HRESULT STDMETHODCALLTYPE UnpackSearchSymbols(VARIANT *var, RobRetrievalParams *pRetPar, IEnumRobSymbol **ppEnumSymbols, ULONG *pCC) override;
  // IRobKorvoSymbolSearch2
  HRESULT STDMETHODCALLTYPE SearchSymbols2(RobInParams *pRip, RobSymbolSearchProperties SearchProps, BSTR DataType, ULONG symbolTypes, BSTR regExp, ULONG blockTypes, RobRetrievalParams *pRetPar, IEnumRobSymbol **ppEnumSymbols, ULONG *pCC) override;

 protected:
  explicit CRobSymbolService(CRobBinding& binding) : CRobFamily(binding, RobSource::SymbolSearch) {}
  ~CRobSymbolService() = default;
};
