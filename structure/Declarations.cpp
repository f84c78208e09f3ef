// Declaration ranges and object lists of a symbol.
#include "structure/Declarations.h"

#include "base/com/EnumValue.h"
#include "base/wire/Formatter.h"
#include "base/wire/Scanner.h"
#include "core/wire/ChangeCount.h"
#include "structure/ObjectService.h"

namespace {

constexpr CRequestForm kSymbolDecl(OLESTR("Get"), OLESTR("SymbolDecl"));
constexpr CUnpackForm kSymbolDeclAnswer(OLESTR("UnpackSymbolDeclaration. Empty variant"));
// Shared by GetObjectListExt and GetObjectListExt2, which differ in how much of the answer they
// pass on.
constexpr CRequestForm kObjListExt(OLESTR("Get"), OLESTR("ObjListExt"));
constexpr CUnpackForm kObjListAnswer(OLESTR("UnpackObjectListExtX. Bad data"));

// Value order of RobObjectListType, from 1.
const OLECHAR* const kListTypes[] = {
    OLESTR(" -Type Statements"), OLESTR(" -Type BackwardStmts"), OLESTR(" -Type ErrorStmts"),
    OLESTR(" -Type UndoStmts"),  OLESTR(" -Type TypeDecls"),     OLESTR(" -Type DataDecls"),
    OLESTR(" -Type ParDecls"),   OLESTR(" -Type RtnDecls"),      OLESTR(" -Type Attribs")};

// Takes four numbers in the order start line, start column, end line, end column, so n must point
// at four or more.
void SetRange(RobPosExt& range, const LONG* n) {
  range.startPos.line = n[0];
  range.startPos.col = n[1];
  range.endPos.line = n[2];
  range.endPos.col = n[3];
}

}  // namespace

// The argument text is the symbol alone, with no switch before it, and args is left as it was when
// the symbol is refused.
CStatus WriteSymbolDeclarationArgs(Utf16View symbolUrl, Utf16String& args) {
  if (UpToNull(symbolUrl).empty()) return Fault(E_INVALIDARG, OLESTR("GetSymbolDeclaration(). No symbol given"));
  args.assign(symbolUrl);
  return Ok();
}

CStatus ReadSymbolDeclaration(Utf16View answer, CSymbolDeclaration& read) {
  LONG* n = read.numbers;
  const int got = WireScan(answer, WIRE_SCAN_FORMAT("%d %d %d %d %d %d %d %d"), &n[0], &n[1], &n[2], &n[3], &n[4],
                           &n[5], &n[6], &n[7]);
  // A negative scan result counts as nothing read. The count is stored before the check below, so
  // the caller can still use the leading numbers of a short answer.
  read.count = got < 0 ? 0 : got;
  if (read.count != 8) return Fault(E_FAIL, OLESTR("UnpackSymbolDeclaration. Invalid variant"));
  return Ok();
}

void ApplySymbolDeclaration(const CSymbolDeclaration& read, RobPosExt* declRange, RobPosExt* valRange) {
  ULONG* fields[8] = {&declRange->startPos.line, &declRange->startPos.col, &declRange->endPos.line,
                      &declRange->endPos.col,    &valRange->startPos.line, &valRange->startPos.col,
                      &valRange->endPos.line,    &valRange->endPos.col};
  for (int i = 0; i < read.count && i < 8; ++i) *fields[i] = ULONG(read.numbers[i]);
}

// The flag second only chooses which method name appears in the error text; the arguments built
// are the same for both callers.
CStatus WriteObjectListArgs(Utf16View symbolUrl, LONG type, bool second, Utf16String& args) {
  // This range also guards the index into kListTypes, so a new list type needs both a table row
  // and a higher limit.
  if (type < 1 || type > 9) {
    return second ? Fault(E_INVALIDARG, OLESTR("GetObjectListExt2 - Invalid list type %d"), type)
                  : Fault(E_INVALIDARG, OLESTR("GetObjectListExt - Invalid list type %d"), type);
  }
  args.assign(OLESTR("-SymUrl "));
  args.append(symbolUrl);
  // The table texts begin with their own space, so none is added. Type 5 takes row 4 and gives
  // "-SymUrl X -Type TypeDecls" for a symbol X.
  args.append(kListTypes[type - 1]);
  return Ok();
}

CStatus ReadObjectList(Utf16View answer, CObjectList& read) {
  WireCursor<OLECHAR> cursor(answer);
  // Stays 0 when there is no tag, so an untagged answer and one tagged [0] are read the same way.
  LONG version = 0;
  // A tag counts only with its closing bracket (the cursor moves only then).
  if (cursor.Peek() == OLECHAR('[') &&
      (WireScan(cursor, WIRE_SCAN_FORMAT("[%d] "), &version) != 1 || cursor.Position() == 0)) {
    return Fault(E_FAIL, OLESTR("UnpackObjectListExtX. Bad data"));
  }
  LONG n[12] = {};
  // Filled in place of read, which is assigned only after a complete scan; a refused answer
  // therefore leaves the caller's value as it was.
  CObjectList got;
  if (version == 0) {
    if (WireScan(cursor, WIRE_SCAN_FORMAT("{%d,%d} {%d,%d}"), &n[0], &n[1], &n[2], &n[3]) != 4) {
      return Fault(E_FAIL, OLESTR("UnpackObjectListExtX. Bad data"));
    }
    // This layout says nothing about single objects, so first and last keep the values a new
    // CObjectList has.
    SetRange(got.range, n);
  } else if (version == 2) {
    if (WireScan(cursor, WIRE_SCAN_FORMAT("{{%d,%d},{%d,%d}} {{%d,%d},{%d,%d}} {{%d,%d},{%d,%d}}"), &n[0], &n[1], &n[2],
                 &n[3], &n[4], &n[5], &n[6], &n[7], &n[8], &n[9], &n[10], &n[11]) != 12) {
      return Fault(E_FAIL, OLESTR("UnpackObjectListExtX. Bad data"));
    }
    SetRange(got.range, n);
    // The twelve numbers form three groups of four: 0 to 3 were the whole range, 4 to 7 are the
    // first object and 8 to 11 the last.
    SetRange(got.first, n + 4);
    SetRange(got.last, n + 8);
  } else {
    // Other tags, for example [1] or [3], are refused instead of being read by a guessed layout.
    return Fault(E_FAIL, OLESTR("UnpackObjectListExtX. Bad data"));
  }
  read = got;
  return Ok();
}

HRESULT STDMETHODCALLTYPE CRobObjectService::GetSymbolDeclaration(RobInParams* pRip, BSTR symbolURL,
                                                                  RobPosExt* declRange, RobPosExt* valRange,
                                                                  ULONG* pCC) {
  // The first lambda builds the arguments and the second hands the answer to the public unpack
  // method, so an answer fetched here and one the caller unpacks later go through the same reader.
  // All eight numbers belong to the two ranges, which leaves no change count to read; pCC is given
  // kNoChangeCount.
  return Request(
      pRip, kSymbolDecl, Outs(Preset(pCC, kNoChangeCount), Checked(declRange), Checked(valRange)),
      [&](CRequest&, Utf16String& args) { return WriteSymbolDeclarationArgs(BstrView(symbolURL), args); },
      [&](VARIANT* answer) { return UnpackSymbolDeclaration(answer, declRange, valRange, pCC); });
}

HRESULT STDMETHODCALLTYPE CRobObjectService::UnpackSymbolDeclaration(VARIANT* var, RobPosExt* declRange,
                                                                     RobPosExt* valRange, ULONG* pCC) {
  return Unpack(var, kSymbolDeclAnswer, Outs(Checked(declRange), Checked(valRange), Preset(pCC, kNoChangeCount)),
                [&](Utf16View answer) {
                  CSymbolDeclaration got;
                  const CStatus read = ReadSymbolDeclaration(answer, got);
                  // The numbers read stay, also when the answer is refused.
                  ApplySymbolDeclaration(got, declRange, valRange);
                  return read;
                });
}

HRESULT STDMETHODCALLTYPE CRobObjectService::GetObjectListExt(RobInParams* pRip, BSTR symbolURL, RobObjectListType type,
                                                              RobPosExt* pRange, ULONG* pCC) {
  return Request(
      pRip, kObjListExt, Outs(Checked(pRange), Preset(pCC, kNoChangeCount)),
      [&](CRequest&, Utf16String& args) {
        return WriteObjectListArgs(BstrView(symbolURL), EnumValue(type), false, args);
      },
      [&](VARIANT* answer) { return UnpackObjectListExt(answer, pRange, pCC); });
}

HRESULT STDMETHODCALLTYPE CRobObjectService::GetObjectListExt2(RobInParams* pRip, BSTR symbolURL,
                                                               RobObjectListType type, RobPosExt* pRange,
                                                               RobPosExt* pFirstObject, RobPosExt* pLastObject,
                                                               ULONG* pCC) {
  return Request(
      pRip, kObjListExt,
      Outs(Checked(pRange), Checked(pFirstObject), Checked(pLastObject), Preset(pCC, kNoChangeCount)),
      [&](CRequest&, Utf16String& args) {
        return WriteObjectListArgs(BstrView(symbolURL), EnumValue(type), true, args);
      },
      [&](VARIANT* answer) { return UnpackObjectListExt2(answer, pRange, pFirstObject, pLastObject, pCC); });
}

// The common reader behind both list unpackers. It needs all four out pointers, so a caller that
// does not want the two objects must pass locals for them.
HRESULT CRobObjectService::UnpackObjectListExtX(VARIANT* var, RobPosExt* pRange, RobPosExt* pFirstObject,
                                                RobPosExt* pLastObject, ULONG* pCC) {
  return Unpack(var, kObjListAnswer, Outs(Checked(pRange), Checked(pFirstObject), Checked(pLastObject), Checked(pCC)),
                [&](Utf16View answer) {
                  // The answer carries no change count.
                  *pCC = kNoChangeCount;
                  CObjectList got;
                  const CStatus read = ReadObjectList(answer, got);
                  // The three ranges are written together or not at all, whereas pCC has been set
                  // by now even if the answer is refused.
                  if (read) {
                    *pRange = got.range;
                    *pFirstObject = got.first;
                    *pLastObject = got.last;
                  }
                  return read;
                });
}

HRESULT STDMETHODCALLTYPE CRobObjectService::UnpackObjectListExt(VARIANT* var, RobPosExt* pRange, ULONG* pCC) {
  // The first and last objects are read and dropped. A failure of the list
  // reader itself (the answer refused, not the out pointers or the binding)
  // gets this level's trace item too.
  RobPosExt first{}, last{};
  // Worked out from the pointers and the binding, because hr alone cannot tell a refused answer
  // from a call that never got to the reader. The other two out pointers are locals here and
  // cannot be null.
  const bool readerRuns = pRange != nullptr && pCC != nullptr && Binding().IsBound();
  const HRESULT hr = UnpackObjectListExtX(var, pRange, &first, &last, pCC);
  // Example: with good pointers and a bound object, an answer tagged [3] fails in the reader and
  // gets the extra trace item; with a null pRange the error goes back as it came.
  return FAILED(hr) && readerRuns ? Binding().Errors().AppendTrace(hr, Source()) : hr;
}

HRESULT STDMETHODCALLTYPE CRobObjectService::UnpackObjectListExt2(VARIANT* var, RobPosExt* pRange,
                                                                  RobPosExt* pFirstObject, RobPosExt* pLastObject,
                                                                  ULONG* pCC) {
  // Passes the result straight on, without the extra trace item that UnpackObjectListExt adds.
  return UnpackObjectListExtX(var, pRange, pFirstObject, pLastObject, pCC);
}
