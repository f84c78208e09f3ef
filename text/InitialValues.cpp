// Initial values of data in the module: read as a paged list, read one, set one.
#include "RobKorvoModule.h"
#include "base/com/Bstr.h"
#include "core/wire/ChangeCount.h"
#include "core/ListRunner.h"
#include "text/InitialValueWire.h"
#include "text/TextService.h"

namespace {

constexpr CRequestForm kGetInitialValues(OLESTR("Get"), OLESTR("InitialValues"));
constexpr CRequestForm kGetInitialValue(OLESTR("Get"), OLESTR("InitialValue"));
constexpr CRequestForm kSetInitialValue(OLESTR("Set"), OLESTR("InitialValue"));
constexpr CUnpackForm kInitialValuesAnswer(OLESTR("UnpackInitialValues. Empty data"));
constexpr CUnpackForm kInitialValueAnswer(OLESTR("UnpackInitialValue. Empty variant"));
constexpr CUnpackForm kSetInitialValueAnswer(OLESTR("Bad VARIANT"));
constexpr CListForm kInitialValuesList{OLESTR("UnpackInitialValues. Can't create enum object!"), OLESTR(""),
                                       OLESTR("UnpackInitialValues. Can't initialize the enum object"),
                                       OLESTR("UnpackInitialValues. QI failed on enum object")};

// The element's two texts as new BSTRs; E_OUTOFMEMORY (empty message) when
// either cannot be made.
CStatus CopyElement(const CInitValueText& from, RobInitValue& to) {
  // Both texts are copied into locals before the record is touched, so if the index copy fails
  // after the value copy succeeded, the record holds no half-filled element.
  CBstr value, index;
  CStatus copied = CopyOut(from.value, value);
  if (copied) copied = CopyOut(from.index, index);
  if (!copied) return copied;
  to.range = from.range;
  to.seq_no = from.seqNo;
  to.size = from.size;
  // Detach hands the strings to the record; from here on whoever holds the record has to free
  // them.
  to.value = value.Detach();
  to.index = index.Detach();
  return copied;
}

}  // namespace

HRESULT STDMETHODCALLTYPE CRobTextService::GetInitialValues(RobInParams* pRip, BSTR symbolURL, BSTR index,
                                                            RobRetrievalParams* pRetPar,
                                                            IEnumRobInitValue** ppEnumInitValues, ULONG* pCC) {
  return Request(
      pRip, kGetInitialValues,
      Outs(Checked(pRetPar), Preset(ppEnumInitValues, static_cast<IEnumRobInitValue*>(nullptr)),
           Preset(pCC, kNoChangeCount)),
      [&](CRequest&, Utf16String& args) {
        // The paging parameters go out with the request and are later updated from the answer's
        // header. That is why pRetPar is Checked and not Preset like its neighbours: a preset
        // would wipe them before they are written.
        return WriteInitialValuesArgs(BstrView(symbolURL), BstrView(index), *pRetPar, args);
      },
      [&](VARIANT* answer) { return UnpackInitialValues(answer, pRetPar, ppEnumInitValues, pCC); });
}

HRESULT STDMETHODCALLTYPE CRobTextService::UnpackInitialValues(VARIANT* var, RobRetrievalParams* pRetPar,
                                                               IEnumRobInitValue** ppEnumInitValues, ULONG* pCC) {
  return Unpack(var, kInitialValuesAnswer,
                Outs(Preset(pCC, kNoChangeCount), Checked(pRetPar),
                     Preset(ppEnumInitValues, static_cast<IEnumRobInitValue*>(nullptr))),
                [&](Utf16View answer) {
                  CListHeader header;
                  size_t pos = 0;
                  CStatus read = ReadInitialValuesHeader(answer, header, &pos);
                  if (!read) return read;
                  // The header's values stay with the caller whatever follows.
                  ApplyListHeader(header, 0, pRetPar);
                  *pCC = header.cc;
                  return RunList<RobInitValue>(
                      kInitialValuesList, header.noOfElts, ppEnumInitValues,
                      [&] { return CheckInitialValuesCount(answer, header.noOfElts, pos); },
                      EachElement([&](RobInitValue& value) {
                        CInitValueText element;
                        CStatus filled = ReadInitialValuesElement(answer, &pos, element);
                        if (filled) filled = CopyElement(element, value);
                        return filled;
                      }));
                });
}

HRESULT STDMETHODCALLTYPE CRobTextService::GetInitialValue(RobInParams* pRip, BSTR symbolURL, BSTR index,
                                                           RobInitValue* pInitValue, ULONG* pCC) {
  // The record is not preset.
  return Request(
      pRip, kGetInitialValue, Outs(Checked(pInitValue), Preset(pCC, kNoChangeCount)),
      [&](CRequest&, Utf16String& args) { return WriteInitialValueArgs(BstrView(symbolURL), BstrView(index), args); },
      [&](VARIANT* answer) { return UnpackInitialValue(answer, pInitValue, pCC); });
}

HRESULT STDMETHODCALLTYPE CRobTextService::UnpackInitialValue(VARIANT* var, RobInitValue* pInitValue, ULONG* pCC) {
  return Unpack(var, kInitialValueAnswer, Outs(Preset(pCC, kNoChangeCount), Checked(pInitValue)),
                [&](Utf16View answer) {
                  CInitialValueAnswer got;
                  CStatus read = ReadInitialValue(answer, got);
                  // Filled as a local first, so that a failed read or copy leaves the caller's
                  // record as it was and the change count at its preset.
                  RobInitValue value{};
                  if (read) read = CopyElement(got.element, value);
                  if (!read) return read;
                  *pInitValue = value;
                  *pCC = got.cc;
                  return read;
                });
}

HRESULT STDMETHODCALLTYPE CRobTextService::SetInitialValue(RobInParams* pRip, BSTR symbolURL, BSTR index, BSTR value,
                                                           ULONG* pCC) {
  return Request(
      pRip, kSetInitialValue, Outs(Preset(pCC, kNoChangeCount)),
      [&](CRequest&, Utf16String& args) {
        return WriteSetInitialValueArgs(BstrView(symbolURL), BstrView(index), BstrView(value), args);
      },
      [&](VARIANT* answer) { return UnpackSetInitialValue(answer, pCC); });
}

HRESULT STDMETHODCALLTYPE CRobTextService::UnpackSetInitialValue(VARIANT* var, ULONG* pCC) {
  return Unpack(var, kSetInitialValueAnswer, Outs(Preset(pCC, kNoChangeCount)), [&](Utf16View answer) {
    // Any text; only its change count is read, and none is no failure.
    *pCC = ParseChangeCount(answer);
    return Ok();
  });
}
