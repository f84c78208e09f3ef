// The symbol and the routine at a position of the module text.
#include "structure/SymbolAtPosition.h"

#include "base/wire/Formatter.h"
#include "core/wire/ChangeCount.h"
#include "core/wire/Positions.h"
#include "structure/ObjectService.h"
#include "base/records/RecordOwners.h"
#include "core/wire/SymbolRecord.h"

namespace {

// Asks for the symbol or the routine at a text position and turns the answer into a RobSymbol.
// Both Get methods hand Request one callback that writes the position and one that passes the
// answer to the matching unpack. The two unpacks share one path, which parses the record through
// ReadSymbolAnswer and fills the caller's structure only after the whole parse succeeded.
constexpr CRequestForm kSymbol(OLESTR("Get"), OLESTR("Symbol"));
constexpr CRequestForm kRoutine(OLESTR("Get"), OLESTR("Routine"));
constexpr CUnpackForm kSymbolAnswer(OLESTR("UnpackSymbol. Empty variant"));
// This answer has no level field to tell which parts a record holds, so the mask is fixed here.
constexpr int kAllParts = RobSymbolPart_Name | RobSymbolPart_URL | RobSymbolPart_Type | RobSymbolPart_Props;

}  // namespace

Utf16String WriteSymbolPositionArgs(const RobPos& pos) {
  return WireFormat(OLESTR("-Pos %d,%d"), WireNumber(pos.line), WireNumber(pos.col));
}

CStatus ReadSymbolAnswer(Utf16View answer, RobSymbol& symbol) {
  WireCursor<OLECHAR> cursor(answer);
  int version = 0;
  if (!ParseFormatVersion(cursor, &version)) return Fault(E_FAIL, OLESTR("UnpackSymbol. Invalid data"));
  // The version tag must be consumed first: ParseSymbol needs its number and a cursor that stands
  // on the record.
  const CStatus parsed = ParseSymbol(kAllParts, version, cursor, &symbol);
  return parsed ? parsed : SymbolRecordFault(parsed, OLESTR("UnpackSymbol. ParseSymbol failed"));
}

HRESULT STDMETHODCALLTYPE CRobObjectService::GetSymbol(RobInParams* pRip, RobPos pos, RobSymbol* pSymbol, ULONG* pCC) {
  return Request(
      pRip, kSymbol, Outs(Checked(pSymbol), Preset(pCC, kNoChangeCount)),
      [&](CRequest&, Utf16String& args) {
        args = WriteSymbolPositionArgs(pos);
        return Ok();
      },
      [&](VARIANT* answer) { return UnpackSymbol(answer, pSymbol, pCC); });
}

HRESULT STDMETHODCALLTYPE CRobObjectService::UnpackSymbol(VARIANT* var, RobSymbol* pSymbol, ULONG* pCC) {
  return Unpack(var, kSymbolAnswer, Outs(Checked(pSymbol), Checked(pCC)), [&](Utf16View answer) {
    // The answer carries no change count.
    *pCC = kNoChangeCount;
    // Read into an owner: a record refused half-way is released here, and
    // the caller's record changes only on success.
    CRecord<RobSymbol> got;
    const CStatus read = ReadSymbolAnswer(answer, *got.Get());
    if (read) {
      got.GiveTo(pSymbol);
    }
    return read;
  });
}

// A request that fails before its answer is unpacked leaves 0 in pCC, where GetSymbol leaves
// kNoChangeCount.
HRESULT STDMETHODCALLTYPE CRobObjectService::GetRoutine(RobInParams* pRip, RobPos pos, RobSymbol* pRoutine,
                                                        ULONG* pCC) {
  // The change count is preset to 0; the unpack makes it 0xFFFFFFFF.
  return Request(
      pRip, kRoutine, Outs(Checked(pRoutine), Preset(pCC, ULONG(0))),
      [&](CRequest&, Utf16String& args) {
        args = WriteSymbolPositionArgs(pos);
        return Ok();
      },
      [&](VARIANT* answer) { return UnpackRoutine(answer, pRoutine, pCC); });
}

HRESULT STDMETHODCALLTYPE CRobObjectService::UnpackRoutine(VARIANT* var, RobSymbol* pRoutine, ULONG* pCC) {
  // Failures for a routine therefore carry the UnpackSymbol message texts too.
  return UnpackSymbol(var, pRoutine, pCC);
}
