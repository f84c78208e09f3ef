// Instruction and data-type templates: one "RulesInstr" request and one
// answer body for both element records.
#include <type_traits>

#include "base/com/Bstr.h"
#include "core/DebugTrace.h"
#include "core/wire/ChangeCount.h"
#include "core/ListRunner.h"
#include "rules/RulesService.h"
#include "rules/RulesWire.h"

namespace {

constexpr CRequestForm kRulesInstr(OLESTR("Get"), OLESTR("RulesInstr"));
constexpr CUnpackForm kRulesArgsAnswer(OLESTR("UnpackRulesArg. Empty variant"));
constexpr CListForm kRulesArgsList{OLESTR("CRobKorvoModuleImpl::UnpackRulesArgs. Can't create enum object"), OLESTR(""),
                                   OLESTR("UnpackRulesArgs. Can't initialize enum object"),
                                   OLESTR("UnpackRulesArgs. QI failed on enum object")};

// An unread field is an empty text, not a null one.
CStatus CopyText(Utf16View text, BSTR& to) {
  static const OLECHAR kEmpty[] = {0};
  CBstr copy;
  // A null data pointer marks a field the reader gave up on. It is replaced by a non-null pointer
  // with length 0, so the copy is made from a real, empty text.
  const CStatus copied = CopyOut(text.data() != nullptr ? text : Utf16View(kEmpty, 0), copy);
  // Detach hands the string to the element, whose old value is overwritten without being freed, so
  // the element must be a fresh one.
  if (copied) to = copy.Detach();
  return copied;
}

// Fills one element; a text that cannot be made fails with E_OUTOFMEMORY
// (what is already in the element is freed with the array).
template <class T>
CStatus FillRulesArg(const CRulesArgText& from, T& to) {
  to.argno = from.argno;
  to.required = from.required;
  to.declare = from.declare;
  // Only RobRulesArg2 gets ndim. For RobRulesArg the statement is discarded at compile time, so
  // that record need not have the field.
  if constexpr (std::is_same_v<T, RobRulesArg2>) to.ndim = from.ndim;
  // The first copy that fails stops the chain and its status is returned; the texts after it are
  // not touched.
  CStatus filled = CopyText(from.argname, to.argname);
  if (filled) filled = CopyText(from.argsym, to.argsym);
  if (filled) filled = CopyText(from.datvalue, to.datvalue);
  if (filled) filled = CopyText(from.dattype, to.dattype);
  if (filled) filled = CopyText(from.objtype, to.objtype);
  return filled;
}

}  // namespace

// Shared body of the three Generate operations, which differ in the element record, the overrides
// and the dataType switch. It gives Request one function that writes the arguments and one that
// unpacks the answer. The second is the body behind the Unpack operations, so an answer is read by
// the same rules on either path.
template <class T>
HRESULT CRobRulesService::GenerateTemplate(RobInParams* pRip, BSTR name, short parNum, short altNum, bool dataType,
                                           RobPos pos, RobRetrievalParams* pRetPar,
                                           typename RobEnumElement<T>::Interface** ppEnum, int* pSelectParam,
                                           ULONG* pCC) {
  using Interface = typename RobEnumElement<T>::Interface;
  // The select parameter is first set by the unpack.
  return Request(
      pRip, kRulesInstr,
      Outs(Checked(pRetPar), Preset(pCC, kNoChangeCount), Preset(ppEnum, static_cast<Interface*>(nullptr)),
           Checked(pSelectParam)),
      [&](CRequest&, Utf16String& args) {
        CTemplateRequest in;
        in.name = BstrView(name);
        in.parNum = parNum;
        in.altNum = altNum;
        in.dataType = dataType;
        in.pos = pos;
        // WriteTemplateArgs accepts only -1 here and only 0 for the mark, so the caller must set
        // both before the call.
        in.noOfElts = pRetPar->noOfElts;
        in.mark = pRetPar->mark;
        return WriteTemplateArgs(in, args);
      },
      [&](VARIANT* answer) { return UnpackRulesArgs<T>(answer, pRetPar, ppEnum, pSelectParam, pCC); });
}

template <class T>
HRESULT CRobRulesService::UnpackRulesArgs(VARIANT* var, RobRetrievalParams* pRetPar,
                                          typename RobEnumElement<T>::Interface** ppEnum, int* pSelectParam,
                                          ULONG* pCC) {
  using Interface = typename RobEnumElement<T>::Interface;
  // A missing out pointer goes to the debug output; the last error text stays.
  if (pRetPar == nullptr || ppEnum == nullptr || pSelectParam == nullptr || pCC == nullptr) {
    RobDebugTrace(OLESTR("CRobKorvoModuleImpl::UnpackRulesArgs. NULL inparam"));
    return E_POINTER;
  }
  return Unpack(var, kRulesArgsAnswer,
                Outs(Preset(ppEnum, static_cast<Interface*>(nullptr)), Preset(pCC, kNoChangeCount),
                     Preset(pSelectParam, 0), Checked(pRetPar)),
                [&](Utf16View answer) {
                  WireCursor<OLECHAR> cursor(answer);
                  CRulesArgsHeader header;
                  CStatus read = ParseRulesArgsHeader(cursor, header);
                  if (!read) return read;
                  *pSelectParam = header.select;
                  const ULONG count = header.count > 0 ? static_cast<ULONG>(header.count) : 0;
                  read = RunList<T>(
                      kRulesArgsList, count, ppEnum, [&] { return CheckRulesArgsCount(cursor, header); },
                      EachElement([&](T& to) {
                        CRulesArgText element;
                        CStatus filled = ParseRulesArg(cursor, header.version, element);
                        if (filled) filled = FillRulesArg(element, to);
                        return filled;
                      }));
                  if (!read) return read;
                  pRetPar->mark = static_cast<ULONG>(header.mark);
                  pRetPar->noOfElts = static_cast<LONG>(count);
                  pRetPar->bLast = header.last;  // as sent, not reduced to 0 or 1
                  return Ok();
                });
}

HRESULT STDMETHODCALLTYPE CRobRulesService::GenerateInstructionTemplate(RobInParams* pRip, BSTR Instruction,
                                                                        short ParNumOverride, short AltNumOverride,
                                                                        RobPos pos, RobRetrievalParams* pRetPar,
                                                                        IEnumRobRulesArg** ppEnumRulesArgs,
                                                                        int* pSelectParam, ULONG* pCC) {
  return GenerateTemplate<RobRulesArg>(pRip, Instruction, ParNumOverride, AltNumOverride, false, pos, pRetPar,
                                       ppEnumRulesArgs, pSelectParam, pCC);
}

HRESULT STDMETHODCALLTYPE CRobRulesService::UnpackInstructionTemplate(VARIANT* var, RobRetrievalParams* pRetPar,
                                                                      IEnumRobRulesArg** ppEnumRulesArgs,
                                                                      int* pSelectParam, ULONG* pCC) {
  return UnpackRulesArgs<RobRulesArg>(var, pRetPar, ppEnumRulesArgs, pSelectParam, pCC);
}

HRESULT STDMETHODCALLTYPE CRobRulesService::GenerateDataTypeTemplate(RobInParams* pRip, BSTR DataType, RobPos pos,
                                                                     RobRetrievalParams* pRetPar,
                                                                     IEnumRobRulesArg** ppEnumRulesArgs, ULONG* pCC) {
  int dropped = 0;  // a data-type answer's select parameter is not handed out
  // The overrides are passed as 0; for a data type the argument writer would leave them out
  // anyway.
  return GenerateTemplate<RobRulesArg>(pRip, DataType, 0, 0, true, pos, pRetPar, ppEnumRulesArgs, &dropped, pCC);
}

HRESULT STDMETHODCALLTYPE CRobRulesService::UnpackDataTypeTemplate(VARIANT* var, RobRetrievalParams* pRetPar,
                                                                   IEnumRobRulesArg** ppEnumRulesArgs, ULONG* pCC) {
  // The shared body refuses a null select pointer with E_POINTER, so it is given a local to write
  // to.
  int dropped = 0;
  return UnpackRulesArgs<RobRulesArg>(var, pRetPar, ppEnumRulesArgs, &dropped, pCC);
}

HRESULT STDMETHODCALLTYPE CRobRulesService::GenerateInstructionTemplate2(RobInParams* pRip, BSTR Instruction,
                                                                         short ParNumOverride, short AltNumOverride,
                                                                         RobPos pos, RobRetrievalParams* pRetPar,
                                                                         IEnumRobRulesArg2** ppEnumRulesArgs,
                                                                         int* pSelectParam, ULONG* pCC) {
  return GenerateTemplate<RobRulesArg2>(pRip, Instruction, ParNumOverride, AltNumOverride, false, pos, pRetPar,
                                        ppEnumRulesArgs, pSelectParam, pCC);
}

HRESULT STDMETHODCALLTYPE CRobRulesService::UnpackInstructionTemplate2(VARIANT* var, RobRetrievalParams* pRetPar,
                                                                       IEnumRobRulesArg2** ppEnumRulesArgs,
                                                                       int* pSelectParam, ULONG* pCC) {
  return UnpackRulesArgs<RobRulesArg2>(var, pRetPar, ppEnumRulesArgs, pSelectParam, pCC);
}
