#pragma once
// CRobSymbolService: symbol search (IRobKorvoSymbolSearch2) and symbol
// information (IRobKorvoSymbolInfo2); these operations report under their own
// source name, RobSymbolSearchImpl. Each search variant writes its criteria
// and runs the one search body; the answers are read by the plain readers of
// SymbolAnswers.h and the arguments written by those of SymbolSearchArgs.h.
// The decisions taken for this family are in symbols/README.md.
#include <windows.h>

#include "RobKorvoModule.h"
#include "core/Family.h"
#include "core/ReportSite.h"

class CRobSymbolService : public CRobFamily, public IRobKorvoSymbolInfo2, public IRobKorvoSymbolSearch2 {
 public:
  // IRobKorvoSymbolInfo
  HRESULT STDMETHODCALLTYPE GetSymbolProperties(RobInParams* pRip, BSTR symbolURL, RobSymbolPropertiesEx* pProps,
                                                ULONG* pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackSymbolProperties(VARIANT* var, RobSymbolPropertiesEx* pProps, ULONG* pCC) override;
  HRESULT STDMETHODCALLTYPE GetRoutineParameters(RobInParams* pRip, BSTR symbolURL, RobRetrievalParams* pRetPar,
                                                 IEnumRobSymbol** ppEnumSymbols, ULONG* pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackRoutineParameters(VARIANT* var, RobRetrievalParams* pRetPar,
                                                    IEnumRobSymbol** ppEnumSymbols, ULONG* pCC) override;
  HRESULT STDMETHODCALLTYPE GetRecordComponents(RobInParams* pRip, BSTR symbolURL, RobRetrievalParams* pRetPar,
                                                IEnumRobSymbol** ppEnumSymbols, ULONG* pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackRecordComponents(VARIANT* var, RobRetrievalParams* pRetPar,
                                                   IEnumRobSymbol** ppEnumSymbols, ULONG* pCC) override;
  // IRobKorvoSymbolInfo2
  HRESULT STDMETHODCALLTYPE GetSymbolProperties2(RobInParams* pRip, BSTR symbolURL, RobSymbolPropertiesEx2* pProps,
                                                 ULONG* pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackSymbolProperties2(VARIANT* var, RobSymbolPropertiesEx2* pProps, ULONG* pCC) override;
  // IRobKorvoSymbolSearch
  HRESULT STDMETHODCALLTYPE SearchSymbols(RobInParams* pRip, RobSymbolSearchProperties SearchProps, BSTR DataType,
                                          ULONG types, BSTR regExp, RobRetrievalParams* pRetPar,
                                          IEnumRobSymbol** ppEnumSymbols, ULONG* pCC) override;
  HRESULT STDMETHODCALLTYPE SearchSymbolsBySymbolTypes(RobInParams* pRip, RobSymbolSearchProperties SearchProps,
                                                       ULONG types, RobRetrievalParams* pRetPar,
                                                       IEnumRobSymbol** ppEnumSymbols, ULONG* pCC) override;
  HRESULT STDMETHODCALLTYPE SearchSymbolsByRegularExpression(RobInParams* pRip, RobSymbolSearchProperties SearchProps,
                                                             BSTR regExp, RobRetrievalParams* pRetPar,
                                                             IEnumRobSymbol** ppEnumSymbols, ULONG* pCC) override;
  HRESULT STDMETHODCALLTYPE SearchSymbolsByDataType(RobInParams* pRip, RobSymbolSearchProperties SearchProps,
                                                    BSTR DataType, RobRetrievalParams* pRetPar,
                                                    IEnumRobSymbol** ppEnumSymbols, ULONG* pCC) override;
  HRESULT STDMETHODCALLTYPE SearchSymbolsByDataTypeAndRegExp(RobInParams* pRip, RobSymbolSearchProperties SearchProps,
                                                             BSTR DataType, BSTR regExp, RobRetrievalParams* pRetPar,
                                                             IEnumRobSymbol** ppEnumSymbols, ULONG* pCC) override;
  HRESULT STDMETHODCALLTYPE SearchSymbolsByClassificationKey(RobInParams* pRip, RobSymbolSearchProperties SearchProps,
                                                             LONG key, RobRetrievalParams* pRetPar,
                                                             IEnumRobSymbol** ppEnumSymbols, ULONG* pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackSearchSymbols(VARIANT* var, RobRetrievalParams* pRetPar,
                                                IEnumRobSymbol** ppEnumSymbols, ULONG* pCC) override;
  // IRobKorvoSymbolSearch2
  HRESULT STDMETHODCALLTYPE SearchSymbols2(RobInParams* pRip, RobSymbolSearchProperties SearchProps, BSTR DataType,
                                           ULONG symbolTypes, BSTR regExp, ULONG blockTypes,
                                           RobRetrievalParams* pRetPar, IEnumRobSymbol** ppEnumSymbols,
                                           ULONG* pCC) override;

 protected:
  explicit CRobSymbolService(CRobBinding& binding) : CRobFamily(binding, RobSource::SymbolSearch) {}
  ~CRobSymbolService() = default;

 private:
  // The common request of the searches: checks, the properties rendered, the
  // criteria (writeCriteria(Utf16String&) appends them), send, decode.
  template <class Criteria>
  HRESULT SearchSymbolsBody(RobInParams* pRip, const RobSymbolSearchProperties& props, Criteria&& writeCriteria,
                            RobRetrievalParams* pRetPar, IEnumRobSymbol** ppEnumSymbols, ULONG* pCC);
  // A search variant: the body, and the variant's own trace item on failure.
  template <class Criteria>
  HRESULT Search(RobInParams* pRip, const RobSymbolSearchProperties& props, Criteria&& writeCriteria,
                 RobRetrievalParams* pRetPar, IEnumRobSymbol** ppEnumSymbols, ULONG* pCC, CSite site = CSite());
  // A type mask of 32768 or more, refused before anything else and delivered
  // to the caller's callback.
  HRESULT RefuseTypeMask(RobInParams* pRip, CMessage message, ULONG mask) noexcept;
  // The unpack of every symbol list (searches, parameters, components).
  HRESULT UnpackSymbolList(VARIANT* var, RobRetrievalParams* pRetPar, IEnumRobSymbol** ppEnumSymbols, ULONG* pCC);
  // The block searches of GetRoutineParameters and GetRecordComponents.
  HRESULT BlockSearch(RobInParams* pRip, BSTR symbolURL, ULONG symbolType, CMessage emptyUrl,
                      RobRetrievalParams* pRetPar, IEnumRobSymbol** ppEnumSymbols, ULONG* pCC);
  // The common request of the two property requests; exactly one record
  // pointer is not null.
  HRESULT GetSymbolPropertiesBody(RobInParams* pRip, BSTR symbolURL, RobSymbolPropertiesEx* pProps,
                                  RobSymbolPropertiesEx2* pProps2, ULONG* pCC);
  // Out pointers checked before the callback identity (E_POINTER, delivered).
  HRESULT RefuseNullOut(RobInParams* pRip) noexcept;
};
