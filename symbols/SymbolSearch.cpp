// Symbol search: the seven variants of IRobKorvoSymbolSearch2, their body and
// the unpack of every symbol list.
#include <new>

#include "base/com/Barrier.h"
#include "base/com/ComPtr.h"
#include "core/wire/ChangeCount.h"
#include "core/ListRunner.h"
#include "symbols/SymbolAnswers.h"
#include "symbols/SymbolList.h"
#include "symbols/SymbolSearchArgs.h"
#include "symbols/SymbolService.h"

namespace {
// Used by the common search body and by RefuseTypeMask, so a mask refused before sending is
// reported under the same operation as a search that ran.
constexpr CRequestForm kSearchSymbols(OLESTR("Get"), OLESTR("SearchSymbols"));
// Searched answers are read also on a helper that is not bound.
constexpr CUnpackForm kSearchAnswer =
    CUnpackForm(OLESTR("CRobSymbolSearch::UnpackSearchSymbols. Empty variant")).WithoutInitCheck();

// One text for each step of building the enumerator: creating it, allocating its data,
// initializing it and querying its interface. The second is also the text ReadSymbolList gives
// when its source object cannot be had, so the two must be changed together.
constexpr CListForm kSymbolList{OLESTR("UnpackSearchSymbols. Can't create enum object!"),
                                OLESTR("CRobSymbolSearch::UnpackSearchSymbols. Can't allocate enum object data"),
                                OLESTR("UnpackSearchSymbols. Can't initialize the enum object"),
                                OLESTR("CRobSymbolSearch::UnpackSearchSymbols. QI failed on enum object")};

// The decoding leaves ppEnumSymbols at this preset when the answer's header has level 0, because
// no enumerator is made then.
IEnumRobSymbol* const kNoEnum = nullptr;
}  // namespace

// The template is defined here and not in the header, so only code in this file can instantiate
// it. The order inside matters: the properties are checked, then the criteria written, then the
// whole argument string put together, and the answer goes to the same method a caller may use to
// unpack one himself.
template <class Criteria>
HRESULT CRobSymbolService::SearchSymbolsBody(RobInParams* pRip, const RobSymbolSearchProperties& props,
                                             Criteria&& writeCriteria, RobRetrievalParams* pRetPar,
                                             IEnumRobSymbol** ppEnumSymbols, ULONG* pCC) {
  return Request(
      pRip, kSearchSymbols, Outs(Checked(pRetPar), Preset(ppEnumSymbols, kNoEnum), Preset(pCC, kNoChangeCount)),
      [&](CRequest& call, Utf16String& args) {
        // Comes before any text is built, so a refused output level, search method or stack frame
        // never reaches the argument string.
        const CStatus checked = CheckSymbolSearchProperties(props);
        if (!checked) {
          // The check reports, the body passes it on, then the caller hears it.
          CLastErrorText& errors = call.Binding().Errors();
          // Passes on the line kept in the checked status, so the report points at the check that
          // refused the value and not at this call.
          const HRESULT hr = errors.ReportText(checked.Hr(), call.Source(), checked.Message(), checked.Line());
          return CStatus::Reported(errors.AppendTrace(hr, call.Source()));
        }
        // Needs a string of its own: the variants assign to it instead of appending, so handing
        // them args would replace whatever it held. It also has to be complete before the next
        // call, which places it after the retrieval numbers and property items.
        Utf16String criteria;
        writeCriteria(criteria);
        WriteSymbolSearchArgs(*pRetPar, props, criteria, args);
        return Ok();
      },
      [&](VARIANT* answer) { return UnpackSearchSymbols(answer, pRetPar, ppEnumSymbols, pCC); });
}

// The default argument CSite() is evaluated in the variant's call, not in here, so each variant
// supplies its own site without naming it.
template <class Criteria>
HRESULT CRobSymbolService::Search(RobInParams* pRip, const RobSymbolSearchProperties& props, Criteria&& writeCriteria,
                                  RobRetrievalParams* pRetPar, IEnumRobSymbol** ppEnumSymbols, ULONG* pCC, CSite site) {
  const HRESULT hr = SearchSymbolsBody(pRip, props, writeCriteria, pRetPar, ppEnumSymbols, pCC);
  // Only failures get a trace item; a success code is returned unchanged. A refused property
  // therefore collects two items, one from the body and this one.
  return FAILED(hr) ? Binding().Errors().AppendTrace(hr, Source(), site) : hr;
}

// Formatting the mask into the message can run out of memory, and an exception must not leave a
// noexcept method. The barrier's second step then fails the request with E_OUTOFMEMORY and no
// formatted text. The message passed in must hold exactly one %lu, which the mask fills.
HRESULT CRobSymbolService::RefuseTypeMask(RobInParams* pRip, CMessage message, ULONG mask) noexcept {
  CRequest call(Binding(), Source(), pRip, kSearchSymbols);
  return OutOfMemoryBarrier([&] { return call.Fail(Fault(E_INVALIDARG, message, mask)); },
                            [&] { return call.Fail(E_OUTOFMEMORY, OLESTR("")); });
}

HRESULT STDMETHODCALLTYPE CRobSymbolService::SearchSymbols(RobInParams* pRip, RobSymbolSearchProperties SearchProps,
                                                           BSTR DataType, ULONG types, BSTR regExp,
                                                           RobRetrievalParams* pRetPar, IEnumRobSymbol** ppEnumSymbols,
                                                           ULONG* pCC) {
  // The limit is bit 15, so 32767, with all fifteen type bits set, passes and 32768 is refused as
  // "Unknown symbol type 32768". A mask of 0 passes as well.
  if (types >= kSymbolTypeMaskLimit) {
    return RefuseTypeMask(pRip, CMessage(OLESTR("CRobSymbolSearch::SearchSymbols. Unknown symbol type %lu")), types);
  }
  // FullSearchCriteria takes the regular expression first and the data type last, the reverse of
  // this method's parameters. Both are text views, so swapping them would compile and search for
  // the wrong thing.
  return Search(
      pRip, SearchProps,
      [&](Utf16String& criteria) { criteria = FullSearchCriteria(BstrView(regExp), types, BstrView(DataType)); },
      pRetPar, ppEnumSymbols, pCC);
}

HRESULT STDMETHODCALLTYPE CRobSymbolService::SearchSymbolsBySymbolTypes(RobInParams* pRip,
                                                                        RobSymbolSearchProperties SearchProps,
                                                                        ULONG types, RobRetrievalParams* pRetPar,
                                                                        IEnumRobSymbol** ppEnumSymbols, ULONG* pCC) {
  // Same limit as in SearchSymbols, but the text names this method, so the two refusals can be
  // told apart.
  if (types >= kSymbolTypeMaskLimit) {
    return RefuseTypeMask(pRip, CMessage(OLESTR("SearchSymbolsBySymbolTypes. Unknown symbol type %lu")), types);
  }
  return Search(
      pRip, SearchProps, [&](Utf16String& criteria) { criteria = SymbolTypesCriteria(types); }, pRetPar, ppEnumSymbols,
      pCC);
}

HRESULT STDMETHODCALLTYPE CRobSymbolService::SearchSymbolsByRegularExpression(RobInParams* pRip,
                                                                              RobSymbolSearchProperties SearchProps,
                                                                              BSTR regExp, RobRetrievalParams* pRetPar,
                                                                              IEnumRobSymbol** ppEnumSymbols,
                                                                              ULONG* pCC) {
  // There is no mask to refuse here, so the first check is that of the properties, made in the
  // common body.
  return Search(
      pRip, SearchProps, [&](Utf16String& criteria) { criteria = RegExpCriteria(BstrView(regExp)); }, pRetPar,
      ppEnumSymbols, pCC);
}

HRESULT STDMETHODCALLTYPE CRobSymbolService::SearchSymbolsByDataType(RobInParams* pRip,
                                                                     RobSymbolSearchProperties SearchProps,
                                                                     BSTR DataType, RobRetrievalParams* pRetPar,
                                                                     IEnumRobSymbol** ppEnumSymbols, ULONG* pCC) {
  return Search(
      pRip, SearchProps, [&](Utf16String& criteria) { criteria = DataTypeCriteria(BstrView(DataType)); }, pRetPar,
      ppEnumSymbols, pCC);
}

HRESULT STDMETHODCALLTYPE CRobSymbolService::SearchSymbolsByDataTypeAndRegExp(
    RobInParams* pRip, RobSymbolSearchProperties SearchProps, BSTR DataType, BSTR regExp, RobRetrievalParams* pRetPar,
    IEnumRobSymbol** ppEnumSymbols, ULONG* pCC) {
  // Here the data type comes first and the regular expression second, unlike in
  // FullSearchCriteria.
  return Search(
      pRip, SearchProps,
      [&](Utf16String& criteria) { criteria = DataTypeAndRegExpCriteria(BstrView(DataType), BstrView(regExp)); },
      pRetPar, ppEnumSymbols, pCC);
}

HRESULT STDMETHODCALLTYPE CRobSymbolService::SearchSymbolsByClassificationKey(RobInParams* pRip,
                                                                              RobSymbolSearchProperties SearchProps,
                                                                              LONG key, RobRetrievalParams* pRetPar,
                                                                              IEnumRobSymbol** ppEnumSymbols,
                                                                              ULONG* pCC) {
  // The key is signed and is not tested here: zero and negative values go into the criteria as
  // they are.
  return Search(
      pRip, SearchProps, [&](Utf16String& criteria) { criteria = ClassificationKeyCriteria(key); }, pRetPar,
      ppEnumSymbols, pCC);
}

HRESULT STDMETHODCALLTYPE CRobSymbolService::SearchSymbols2(RobInParams* pRip, RobSymbolSearchProperties SearchProps,
                                                            BSTR DataType, ULONG symbolTypes, BSTR regExp,
                                                            ULONG blockTypes, RobRetrievalParams* pRetPar,
                                                            IEnumRobSymbol** ppEnumSymbols, ULONG* pCC) {
  // The refusal uses the text of SearchSymbols, so the message alone does not tell which of the
  // two methods was called.
  if (symbolTypes >= kSymbolTypeMaskLimit) {
    return RefuseTypeMask(pRip, CMessage(OLESTR("CRobSymbolSearch::SearchSymbols. Unknown symbol type %lu")),
                          symbolTypes);
  }
  return Search(
      pRip, SearchProps,
      [&](Utf16String& criteria) {
        // The criteria of SearchSymbols with the block types added as the last argument; the
        // regular expression again goes before the data type.
        criteria = FullSearchCriteria2(BstrView(regExp), symbolTypes, BstrView(DataType), blockTypes);
      },
      pRetPar, ppEnumSymbols, pCC);
}

HRESULT STDMETHODCALLTYPE CRobSymbolService::UnpackSearchSymbols(VARIANT* var, RobRetrievalParams* pRetPar,
                                                                 IEnumRobSymbol** ppEnumSymbols, ULONG* pCC) {
  // Serves both as the public unpack and as the decoding step of every search in this file.
  return UnpackSymbolList(var, pRetPar, ppEnumSymbols, pCC);
}

// Reads the header, then the records, and updates pRetPar last. Routine parameters and record
// components come through here too, so their failures carry the search texts as well.
HRESULT CRobSymbolService::UnpackSymbolList(VARIANT* var, RobRetrievalParams* pRetPar, IEnumRobSymbol** ppEnumSymbols,
                                            ULONG* pCC) {
  return Unpack(var, kSearchAnswer, Outs(Checked(pRetPar), Preset(ppEnumSymbols, kNoEnum), Preset(pCC, kNoChangeCount)),
                [&](Utf16View answer) -> CStatus {
                  CSymbolSearchHeader header;
                  CStatus read = ReadSymbolSearchHeader(answer, header);
                  // Leaves before pRetPar is touched, so the caller's retrieval values survive an
                  // unreadable header.
                  if (!read) return read;
                  // With level 0 no records are read and the call still succeeds, giving only the
                  // header's values. With any other level the records are copied out of the answer
                  // into the source, so the enumerator does not depend on the variant afterwards.
                  if (header.level != 0) {
                    // Checked whole now, each record made when the caller reads it.
                    read = RunSourceList<RobSymbol>(
                        kSymbolList, ppEnumSymbols,
                        [&](CRobElementSource<RobSymbol>** source) { return ReadSymbolList(answer, header, source); });
                    if (!read) return read;
                  }
                  // Kept as the last step because pRetPar is also the input of the request: after
                  // a failed list it still holds the values that were sent, and the same call can
                  // be repeated.
                  ApplySymbolSearchHeader(header, pRetPar);
                  return Ok();
                });
}
