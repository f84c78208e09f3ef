// Symbol information: the type and properties of one symbol, the parameters
// of a routine and the components of a record type (IRobKorvoSymbolInfo2).

#include "core/wire/ChangeCount.h"
#include "symbols/SymbolAnswers.h"
#include "symbols/SymbolSearchArgs.h"
#include "symbols/SymbolService.h"

namespace {
// Both property requests go out under this form, and RefuseNullOut fails under it too, so a
// refused null pointer is reported as the same operation as a request that was really sent.
constexpr CRequestForm kSymbolProperties(OLESTR("Get"), OLESTR("SymbolProperties"));
// Parameters and components have no operation of their own: they are a "SearchSymbols" request
// narrowed to one symbol type, which is why their answers can go through UnpackSymbolList like
// those of the other searches.
constexpr CRequestForm kBlockSearch(OLESTR("Get"), OLESTR("SearchSymbols"));
// Read also on a helper that is not bound; both versions share the wording.
constexpr CUnpackForm kPropertiesAnswer =
    CUnpackForm(OLESTR("UnpackSymbolProperties. Empty variant")).WithoutInitCheck();

// A named constant gives the preset value the type IEnumRobSymbol*, where a bare nullptr would be
// a nullptr_t.
IEnumRobSymbol* const kNoEnum = nullptr;
}  // namespace

// The request object exists here only to be failed with the caller's pRip; nothing is sent. Being
// noexcept, the method ends the process if an exception leaves it, so nothing that may throw
// belongs here without a barrier.
HRESULT CRobSymbolService::RefuseNullOut(RobInParams* pRip) noexcept {
  CRequest call(Binding(), Source(), pRip, kSymbolProperties);
  return call.Fail(E_POINTER, OLESTR(""));
}

HRESULT STDMETHODCALLTYPE CRobSymbolService::GetSymbolProperties(RobInParams* pRip, BSTR symbolURL,
                                                                 RobSymbolPropertiesEx* pProps, ULONG* pCC) {
  // Must come before the body, which picks the decoder by testing pProps: a null let through here
  // would be taken for a version 2 call.
  if (pProps == nullptr || pCC == nullptr) return RefuseNullOut(pRip);
  return GetSymbolPropertiesBody(pRip, symbolURL, pProps, nullptr, pCC);
}

HRESULT STDMETHODCALLTYPE CRobSymbolService::GetSymbolProperties2(RobInParams* pRip, BSTR symbolURL,
                                                                  RobSymbolPropertiesEx2* pProps, ULONG* pCC) {
  // Refused here, a null costs no round trip to the controller.
  if (pProps == nullptr || pCC == nullptr) return RefuseNullOut(pRip);
  return GetSymbolPropertiesBody(pRip, symbolURL, nullptr, pProps, pCC);
}

// One request serves both record versions, since only the decoding differs. Both steps capture the
// parameters by reference, so they must have run by the time Request returns.
HRESULT CRobSymbolService::GetSymbolPropertiesBody(RobInParams* pRip, BSTR symbolURL, RobSymbolPropertiesEx* pProps,
                                                   RobSymbolPropertiesEx2* pProps2, ULONG* pCC) {
  // The record is left alone until the answer is decoded.
  return Request(
      pRip, kSymbolProperties, Outs(Preset(pCC, kNoChangeCount)),
      [&](CRequest&, Utf16String& args) {
        // SysStringLen gives 0 for a null BSTR as well as for an empty one, so both are refused
        // here with E_INVALIDARG.
        if (SysStringLen(symbolURL) == 0) return Fault(E_INVALIDARG, OLESTR("GetSymbolProperties(). Empty symbol URL"));
        args.assign(BstrView(symbolURL));  // the URL itself is the argument string
        return Ok();
      },
      [&](VARIANT* answer) {
        // The public unpack methods are reused, so an answer decoded here and one handed in by a
        // caller follow the same path.
        return pProps != nullptr ? UnpackSymbolProperties(answer, pProps, pCC)
                                 : UnpackSymbolProperties2(answer, pProps2, pCC);
      });
}

HRESULT STDMETHODCALLTYPE CRobSymbolService::UnpackSymbolProperties(VARIANT* var, RobSymbolPropertiesEx* pProps,
                                                                    ULONG* pCC) {
  return Unpack(var, kPropertiesAnswer, Outs(Checked(pProps), Preset(pCC, kNoChangeCount)), [&](Utf16View answer) {
    // The answer is read into a local owner first. A read that fails half-way leaves *pProps as it
    // was, and the owner releases the strings and properties block gathered so far.
    CRecord<RobSymbolPropertiesEx> props;
    const CStatus read = ReadSymbolPropertiesAnswer(answer, props);
    if (read) {
      // What the caller had there is not ours to free.
      props.GiveTo(pProps);
    }
    return read;
  });
}

// Works as version 1 does, except that a failed read may still write one field of the caller's
// record, its type.
HRESULT STDMETHODCALLTYPE CRobSymbolService::UnpackSymbolProperties2(VARIANT* var, RobSymbolPropertiesEx2* pProps,
                                                                     ULONG* pCC) {
  return Unpack(var, kPropertiesAnswer, Outs(Checked(pProps), Preset(pCC, kNoChangeCount)), [&](Utf16View answer) {
    CRecord<RobSymbolPropertiesEx2> props;
    // NoSymbol marks "no type read yet"; the failure branch below relies on the reader changing it
    // only once a type is known.
    RobSymbolType type = RobSymbolType_NoSymbol;
    const CStatus read = ReadSymbolProperties2Answer(answer, props, &type);
    if (read) {
      props.GiveTo(pProps);
    } else if (type != RobSymbolType_NoSymbol) {
      // The type was read before the properties failed, and stays.
      pProps->type = type;
    }
    // The failure is returned even when the type was stored, so on a failed result no other field
    // of *pProps has been filled in here.
    return read;
  });
}

// Shared by the two block requests, which differ only in symbolType and in the text for an empty
// URL. pRetPar works both ways: its mark and count go into the arguments, and the unpack writes
// the answer's header back to it.
HRESULT CRobSymbolService::BlockSearch(RobInParams* pRip, BSTR symbolURL, ULONG symbolType, CMessage emptyUrl,
                                       RobRetrievalParams* pRetPar, IEnumRobSymbol** ppEnumSymbols, ULONG* pCC) {
  return Request(
      pRip, kBlockSearch, Outs(Preset(pCC, kNoChangeCount), Checked(pRetPar), Preset(ppEnumSymbols, kNoEnum)),
      [&](CRequest&, Utf16String& args) {
        if (SysStringLen(symbolURL) == 0) return Fault(E_INVALIDARG, emptyUrl);
        // Dereferences pRetPar without a test of its own; it depends on Checked(pRetPar) in the
        // list above having refused a null first.
        WriteBlockSearchArgs(*pRetPar, BstrView(symbolURL), symbolType, args);
        return Ok();
      },
      [&](VARIANT* answer) { return UnpackSymbolList(answer, pRetPar, ppEnumSymbols, pCC); });
}

HRESULT STDMETHODCALLTYPE CRobSymbolService::GetRoutineParameters(RobInParams* pRip, BSTR symbolURL,
                                                                  RobRetrievalParams* pRetPar,
                                                                  IEnumRobSymbol** ppEnumSymbols, ULONG* pCC) {
  return BlockSearch(pRip, symbolURL, RobSymbolType_Parameter,
                     CMessage(OLESTR("GetRoutineParameters. Empty symbol url")), pRetPar, ppEnumSymbols, pCC);
}

HRESULT STDMETHODCALLTYPE CRobSymbolService::UnpackRoutineParameters(VARIANT* var, RobRetrievalParams* pRetPar,
                                                                     IEnumRobSymbol** ppEnumSymbols, ULONG* pCC) {
  // Nothing checks that the records really are parameters, and errors carry the
  // UnpackSearchSymbols texts, not this method's name.
  return UnpackSymbolList(var, pRetPar, ppEnumSymbols, pCC);
}

HRESULT STDMETHODCALLTYPE CRobSymbolService::GetRecordComponents(RobInParams* pRip, BSTR symbolURL,
                                                                 RobRetrievalParams* pRetPar,
                                                                 IEnumRobSymbol** ppEnumSymbols, ULONG* pCC) {
  return BlockSearch(pRip, symbolURL, RobSymbolType_RecordComponent,
                     CMessage(OLESTR("GetRecordComponents. Empty symbol URL")), pRetPar, ppEnumSymbols, pCC);
}

HRESULT STDMETHODCALLTYPE CRobSymbolService::UnpackRecordComponents(VARIANT* var, RobRetrievalParams* pRetPar,
                                                                    IEnumRobSymbol** ppEnumSymbols, ULONG* pCC) {
  // Same decoder as for routine parameters, so a change to UnpackSymbolList reaches the component
  // lists too.
  return UnpackSymbolList(var, pRetPar, ppEnumSymbols, pCC);
}
