// Preferable data types: the name and type pairs that suit one parameter of
// an instruction.
#include "RobConnection.h"
#include "base/com/Bstr.h"
#include "core/DebugTrace.h"
#include "core/ListRunner.h"
#include "rules/RulesService.h"
#include "rules/RulesWire.h"

namespace {

constexpr CRequestForm kPrefDataTypes(OLESTR("Get"), OLESTR("PrefDataTypes"));
constexpr CUnpackForm kPrefDataTypesAnswer(OLESTR("UnpackPreferableDataTypes. Empty variant"));
constexpr CListForm kPrefDataTypesList{OLESTR("UnpackPreferableDataTypes. Can't create enum object!"), OLESTR(""),
                                       OLESTR("UnpackPreferableDataTypes. Can't initialize enum object"),
                                       OLESTR("UnpackPreferableDataTypes. QI failed on enum object")};

// What the request skeleton's first check would refuse.
bool CallbackIdentityHolds(const RobInParams* pRip) {
  return pRip == nullptr || pRip->pCallback == nullptr ||
         (pRip->riid != nullptr && IsEqualIID(*pRip->riid, IID__IRobCallback));
}

bool Empty(BSTR text) { return UpToNull(BstrView(text)).empty(); }

}  // namespace

HRESULT STDMETHODCALLTYPE CRobRulesService::GetPreferableDataTypes(RobInParams* pRip, BSTR Instruction, BSTR Parameter,
                                                                   RobRetrievalParams* pRetPar,
                                                                   IEnumRobPreferableDataTypes** ppEnum) {
  // An empty instruction or parameter is refused once the skeleton's own
  // checks have passed, and this failure alone is not delivered to the
  // callback: so it is taken here, ahead of the runner.
  if (CallbackIdentityHolds(pRip) && ppEnum != nullptr && pRetPar != nullptr && Binding().IsBound() &&
      (Empty(Instruction) || Empty(Parameter))) {
    *ppEnum = nullptr;
    return Report(E_INVALIDARG, OLESTR(""));
  }
  return Request(
      pRip, kPrefDataTypes, Outs(Checked(pRetPar), Preset(ppEnum, static_cast<IEnumRobPreferableDataTypes*>(nullptr))),
      [&](CRequest&, Utf16String& args) {
        return WritePreferableDataTypesArgs(*pRetPar, BstrView(Instruction), BstrView(Parameter), args);
      },
      [&](VARIANT* answer) { return UnpackPreferableDataTypes(answer, pRetPar, ppEnum); });
}

HRESULT STDMETHODCALLTYPE CRobRulesService::UnpackPreferableDataTypes(VARIANT* var, RobRetrievalParams* pRetPar,
                                                                      IEnumRobPreferableDataTypes** ppEnum) {
  // A missing out pointer goes to the debug output; the last error text stays.
  if (pRetPar == nullptr || ppEnum == nullptr) {
    RobDebugTrace(OLESTR("CRobKorvoModuleImpl::UnpackPreferableDataTypes. NULL inparam"));
    return E_POINTER;
  }
  return Unpack(var, kPrefDataTypesAnswer,
                Outs(Preset(ppEnum, static_cast<IEnumRobPreferableDataTypes*>(nullptr)), Checked(pRetPar)),
                [&](Utf16View answer) {
                  CListHeader header;
                  size_t pos = 0;
                  CStatus read = ReadPreferableDataTypesHeader(answer, header, &pos);
                  if (!read) return read;
                  // Set at once: they stay when a later step fails.
                  ApplyListHeader(header, 0, pRetPar);
                  return RunList<RobPreferableDataTypes>(
                      kPrefDataTypesList, header.noOfElts, ppEnum,
                      [&] { return CheckPreferableDataTypesCount(answer, header.noOfElts, pos); },
                      EachElement([&](RobPreferableDataTypes& to) {
                        CPreferableTypeText element;
                        CStatus filled = ReadPreferableDataType(answer, &pos, element);
                        CBstr name, type;
                        if (filled) filled = CopyOut(element.name, name);
                        if (filled) filled = CopyOut(element.type, type);
                        if (!filled) return filled;
                        to.name = name.Detach();
                        to.type = type.Detach();
                        return filled;
                      }));
                });
}
