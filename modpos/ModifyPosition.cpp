// Modify position: the checks, the list of modifiable places and the order.
#include "modpos/ModifyPosition.h"

#include <cstdint>

#include "base/com/EnumValue.h"
#include "base/wire/Scanner.h"
#include "core/wire/ChangeCount.h"
#include "core/wire/ListHeader.h"
#include "core/wire/Positions.h"
#include "core/ListRunner.h"
#include "modpos/ModPosService.h"

namespace {
// IsModPossible and GetModPossible send the same request and differ in how they read the answer:
// the first takes the leading number as yes or no, the second takes it as a count with the places
// behind it. Two forms are kept because only this one has its own message for a null inparam.
constexpr CRequestForm kIsModPossible =
    CRequestForm(OLESTR("GET"), OLESTR("Modpossible")).NullOut(OLESTR("IsModPossible - NULL inparam"));
constexpr CRequestForm kGetModPossible(OLESTR("GET"), OLESTR("Modpossible"));
constexpr CRequestForm kModifyPosition(OLESTR("SET"), OLESTR("Modpos"));
// The two unpack forms differ only in their text for an empty variant; callers see that text, so
// they are not interchangeable.
constexpr CUnpackForm kIsModPossibleAnswer(OLESTR("UnpackIsModPossible. Empty variant"));
constexpr CUnpackForm kModPossibleAnswer(OLESTR("Empty variant"));
// The enumerator is made before its array, as the messages tell them apart.
constexpr CListForm kModPossibleList{OLESTR("UnpackModPossible. Can't create enum object!"),
                                     OLESTR("UnpackModPossible. Can't allocate enum object data!"),
                                     OLESTR("UnpackModPossible. Can't initialize the enum object"),
                                     OLESTR("UnpackModPossible. QI failed on enum object")};
}  // namespace

// The retrieval mode is tested before args is written. It never travels to the controller: the
// request carries the range alone, whatever the mode.
CStatus WriteModPossibleArgs(const RobPosExt& range, LONG noOfElts, Utf16String& args) {
  if (noOfElts != kRetrieveOptimal) {
    return Fault(E_INVALIDARG, OLESTR("GetModPossible. Only retrieval mode RetrieveOptimal supported (%d)"), noOfElts);
  }
  args = RangeArgs(range);
  return Ok();
}

// Both check modes are compared with their known values first. Without that, an unknown number
// would simply match neither keyword test below and the order would go out with the check silently
// left off.
CStatus WriteModifyPositionArgs(const RobPosExt& range, LONG limitCheck, LONG mecUnitCheck, LONG allowDeact,
                                Utf16String& args) {
  if (limitCheck != RobModPosLimit_Check && limitCheck != RobModPosLimit_NoCheck) {
    return Fault(E_INVALIDARG, OLESTR("Modify position. Unknown LimitCheck %d"), limitCheck);
  }
  if (mecUnitCheck != MecUnitActiveCheck_None && mecUnitCheck != MecUnitActiveCheck_OnlyIfActive) {
    return Fault(E_INVALIDARG, OLESTR("Modify position. Unknown ActiveCheck %d"), mecUnitCheck);
  }
  args = RangeArgs(range);
  // Keywords are added only for what was asked, in this fixed order. With RobModPosLimit_Check,
  // MecUnitActiveCheck_None and allowDeact 1, the range is followed by " -LimitCheck -AllowDeact".
  if (limitCheck == RobModPosLimit_Check) args += OLESTR(" -LimitCheck");
  if (mecUnitCheck == MecUnitActiveCheck_OnlyIfActive) args += OLESTR(" -CheckDeActAxes");
  // Any non-zero value counts as yes, negative ones included, so allowDeact has no refusal of its
  // own.
  if (allowDeact != 0) args += OLESTR(" -AllowDeact");
  return Ok();
}

CStatus ReadIsModPossible(Utf16View answer, LONG& modPossible) {
  LONG value = 0;
  // The scan gives the number of values it converted, so anything but 1 means the answer does not
  // start with a number. modPossible is then left alone.
  if (WireScan(answer, WIRE_SCAN_FORMAT("%d"), &value) != 1) {
    return Fault(E_FAIL, OLESTR("UnpackIsModPossible. Invalid variant"));
  }
  // Folds the number to 0 or 1: an answer of 3 gives 1, and so does -1.
  modPossible = value != 0 ? 1 : 0;
  return Ok();
}

// Reads the count and remembers where it ended, so that the places can be read later, once their
// array exists. read is filled only after both tests passed.
CStatus ReadModPossibleCount(Utf16View answer, CModPossibleCount& read) {
  ULONG count = 0;
  size_t used = 0;
  // "%n" stores the characters consumed but is not counted as a conversion, so success is 1 and
  // not 2.
  if (WireScan(answer, WIRE_SCAN_FORMAT("%lu%n"), &count, &used) != 1) {
    return Fault(E_FAIL, OLESTR("UnpackModPossible. Invalid variant"));
  }
  // The count comes from the answer and sizes an allocation, so it is held against the text that
  // is left. In "2 1 1 1 5 2 1 2 5" the count uses one character and 16 remain, just the 2 * 8
  // that two places need at least.
  if (!AnnouncedCountFits(count, kMinPlaceChars, answer.size() - used)) {
    return Fault(E_FAIL, OLESTR("UnpackModPossible. Bad data"));
  }
  read.count = count;
  read.next = used;
  return Ok();
}

// The array's size sets how many places are read; text after the last one is not looked at.
CStatus ReadModPossiblePlaces(Utf16View answer, size_t from, CRobEnumArray<RobPosExt>& places) {
  // Each place is "%lu%lu%lu%lu", read where the last one stopped.
  WireCursor<OLECHAR> cursor(answer);
  cursor.Seek(from);
  for (ULONG i = 0; i < places.Count(); ++i) {
    uint32_t v[4];
    // The numbers must be read in this order, as each read moves the cursor on; the first that
    // fails ends the whole list.
    if (!cursor.ReadUInt32(v[0]) || !cursor.ReadUInt32(v[1]) || !cursor.ReadUInt32(v[2]) || !cursor.ReadUInt32(v[3])) {
      return Fault(E_FAIL, OLESTR("UnpackModPossible. Bad data"));
    }
    places[i] = RobPosExt{{v[0], v[1]}, {v[2], v[3]}};
  }
  return Ok();
}

// Hands the answer to UnpackIsModPossible, so a caller who unpacks a stored answer gets the same
// result and the same messages.
HRESULT STDMETHODCALLTYPE CRobModPosService::IsModPossible(RobInParams* pRip, RobPosExt range, LONG* modPossible,
                                                           ULONG* pCC) {
  return Request(
      pRip, kIsModPossible, Outs(Checked(modPossible), Preset(pCC, kNoChangeCount)),
      [&](CRequest&, Utf16String& args) {
        args = RangeArgs(range);
        return Ok();
      },
      [&](VARIANT* answer) { return UnpackIsModPossible(answer, modPossible, pCC); });
}

HRESULT STDMETHODCALLTYPE CRobModPosService::UnpackIsModPossible(VARIANT* var, LONG* modPossible, ULONG* pCC) {
  return Unpack(var, kIsModPossibleAnswer, Outs(Checked(modPossible), Preset(pCC, kNoChangeCount)),
                [&](Utf16View answer) { return ReadIsModPossible(answer, *modPossible); });
}

// pRetPar is listed among the checked outputs because the argument callback reads noOfElts through
// it. The structure is still unchanged when UnpackModPossible gets it, which matters as that
// method tests the same field again.
HRESULT STDMETHODCALLTYPE CRobModPosService::GetModPossible(RobInParams* pRip, RobPosExt range,
                                                            RobRetrievalParams* pRetPar, IEnumRobPosExt** ppEnumPosExt,
                                                            ULONG* pCC) {
  return Request(
      pRip, kGetModPossible,
      Outs(Checked(pRetPar), Preset(ppEnumPosExt, static_cast<IEnumRobPosExt*>(nullptr)), Preset(pCC, kNoChangeCount)),
      [&](CRequest&, Utf16String& args) { return WriteModPossibleArgs(range, pRetPar->noOfElts, args); },
      [&](VARIANT* answer) { return UnpackModPossible(answer, pRetPar, ppEnumPosExt, pCC); });
}

HRESULT STDMETHODCALLTYPE CRobModPosService::UnpackModPossible(VARIANT* var, RobRetrievalParams* pRetPar,
                                                               IEnumRobPosExt** ppEnumPosExt, ULONG* pCC) {
  return Unpack(
      var, kModPossibleAnswer,
      Outs(Checked(pRetPar), Preset(ppEnumPosExt, static_cast<IEnumRobPosExt*>(nullptr)), Preset(pCC, kNoChangeCount)),
      [&](Utf16View answer) -> CStatus {
        // Tested here too, since a caller can come straight to this method with a pRetPar that
        // WriteModPossibleArgs never saw.
        if (pRetPar->noOfElts != kRetrieveOptimal) {
          return Fault(E_INVALIDARG, OLESTR("UnpackModPossible. Only retrieval mode RetrieveOptimal supported (%d)"),
                       pRetPar->noOfElts);
        }
        CModPossibleCount header;
        CStatus status = ReadModPossibleCount(answer, header);
        if (!status) return status;
        // Runs only with a count that ReadModPossibleCount accepted, and starts reading at
        // header.next, just behind that count.
        status = RunList<RobPosExt>(
            kModPossibleList, header.count, ppEnumPosExt, CountChecked,
            [&](CRobEnumArray<RobPosExt>& places) { return ReadModPossiblePlaces(answer, header.next, places); });
        if (!status) return status;
        // Reached only when the list is complete, so a failed call keeps noOfElts at -1 and can be
        // repeated with the same structure. bLast is 1 and mark 0 because the list comes in one
        // piece, with no next part to fetch.
        pRetPar->mark = 0;
        pRetPar->noOfElts = static_cast<LONG>(header.count);
        pRetPar->bLast = 1;
        return Ok();
      });
}

HRESULT STDMETHODCALLTYPE CRobModPosService::ModifyPosition(RobInParams* pRip, RobPosExt range,
                                                            RobModPosLimitCheck limitCheck,
                                                            RobModPosMecUnitCheck modPosMecUnitCheck, ULONG* pCC) {
  // ModifyPosition2 without deactivated axes allowed.
  return ModifyPositionWith(pRip, range, EnumValue(limitCheck), EnumValue(modPosMecUnitCheck), 0, pCC);
}

HRESULT STDMETHODCALLTYPE CRobModPosService::ModifyPosition2(RobInParams* pRip, RobPosExt range,
                                                             RobModPosLimitCheck limitCheck,
                                                             RobModPosMecUnitCheck modPosMecUnitCheck, LONG allowDeact,
                                                             ULONG* pCC) {
  // allowDeact passes through as it came; WriteModifyPositionArgs decides what it means.
  return ModifyPositionWith(pRip, range, EnumValue(limitCheck), EnumValue(modPosMecUnitCheck), allowDeact, pCC);
}

// Takes the two modes as plain LONGs, so WriteModifyPositionArgs can refuse a wrong one and quote
// its number. The last callback accepts any answer, which leaves the HRESULT as the caller's only
// news of the outcome.
HRESULT CRobModPosService::ModifyPositionWith(RobInParams* pRip, const RobPosExt& range, LONG limitCheck,
                                              LONG mecUnitCheck, LONG allowDeact, ULONG* pCC) {
  // The answer is not read: the count stays at its preset.
  return Request(
      pRip, kModifyPosition, Outs(Preset(pCC, kNoChangeCount)),
      [&](CRequest&, Utf16String& args) {
        return WriteModifyPositionArgs(range, limitCheck, mecUnitCheck, allowDeact, args);
      },
      [](VARIANT*) { return S_OK; });
}

// Not built on the controller side: refused at once, before any check.
HRESULT STDMETHODCALLTYPE CRobModPosService::ModifyPositionAdv(RobInParams*, RobPosExt, BSTR, BSTR, RobModPosLimitCheck,
                                                               RobModPosMecUnitCheck, ULONG*) {
  return Report(E_NOTIMPL, OLESTR(""));
}

// ModifyPosition does not read its answer, so there is no result to take from one here; neither
// argument is touched, and a null pCC gives E_NOTIMPL too.
HRESULT STDMETHODCALLTYPE CRobModPosService::UnpackModifyPosition(VARIANT*, ULONG*) {
  return Report(E_NOTIMPL, OLESTR(""));
}
