// The object at a position of the module text.
#include "structure/ObjectLookup.h"

#include <cstring>
#include <type_traits>

#include "base/com/Bstr.h"
#include "base/com/EnumValue.h"
#include "base/wire/Formatter.h"
#include "base/wire/Scanner.h"
#include "core/wire/ChangeCount.h"
#include "core/wire/Positions.h"
#include "structure/ObjectService.h"

namespace {

// The E_POINTER failures of the three request methods are only returned.
constexpr CRequestForm kObject = CRequestForm(OLESTR("Get"), OLESTR("Object")).PointerFaultNotDelivered();
// Shared by UnpackObject and UnpackObject3, so an empty variant is reported under the name
// UnpackObject in both.
constexpr CUnpackForm kObjectAnswer(OLESTR("UnpackObject. Empty variant"));

// Value order of RobObjectDestination2; RobObjectDestination is its first six.
const OLECHAR* const kDestinations[] = {OLESTR("Inner"), OLESTR("Outer"),     OLESTR("Outer2"),        OLESTR("Before"),
                                        OLESTR("After"), OLESTR("Statement"), OLESTR("InnerStatement")};

constexpr Utf16View kNone(OLESTR("<NONE>"), 6);

// Only the first six characters are compared, so "<NONE>" with more text behind it also counts as
// no data type.
Utf16View DataType(Utf16View word) { return word.substr(0, kNone.size()) == kNone ? Utf16View() : word; }

// Copies the bits, so a number without an enumerator is kept as received.
template <class E>
void StoreRaw(E& field, LONG value) {
  static_assert(sizeof(E) == sizeof(LONG), "an enumeration field is 32 bits");
  std::memcpy(&field, &value, sizeof(value));
}

}  // namespace

CStatus WriteObjectArgs(const RobPos& pos, LONG dest, bool withInnerStatement, Utf16String& args) {
  const LONG last = withInnerStatement ? 6 : 5;
  if (dest < 0 || dest > last) {
    return withInnerStatement
               ? Fault(E_INVALIDARG, OLESTR("CRobKorvoModuleImpl::GetObject2() - Invalid destination %d"), dest)
               : Fault(E_INVALIDARG, OLESTR("CRobKorvoModuleImpl::GetObject() - Invalid destination %d"), dest);
  }
  args = WireFormat(OLESTR("-Pos %d,%d -Dest %s"), WireNumber(pos.line), WireNumber(pos.col), kDestinations[dest]);
  return Ok();
}

// Fills a local record and hands it over only when the whole answer was read, so a failure leaves
// the caller's record alone. The data type is a view into the answer and must be copied while the
// answer still exists.
CStatus ReadObjectRecord(Utf16View answer, int version, CObjectRecord& read) {
  CObjectRecord got;
  RobPosExt& r = got.range;
  if (version == 3) {
    Utf16View word;
    if (WireScan(answer, WIRE_SCAN_FORMAT("%d %d %d %d %d %ld %ld %s %d"), &r.startPos.line, &r.startPos.col,
                 &r.endPos.line, &r.endPos.col, &got.type, &got.lstnum, &got.lstlen, &word, &got.expType) != 9) {
      return Fault(E_FAIL, OLESTR("UnpackObject. Invalid data"));
    }
    got.dattyp = DataType(word);
  } else {
    constexpr size_t kUnread = size_t(-1);
    // The offset is not counted among the seven values, so a count of 7 does not show that the
    // scan got as far as setting it. The start value is one no offset can have.
    size_t used = kUnread;
    if (WireScan(answer, WIRE_SCAN_FORMAT("%d %d %d %d %d %ld %ld %n"), &r.startPos.line, &r.startPos.col,
                 &r.endPos.line, &r.endPos.col, &got.type, &got.lstnum, &got.lstlen, &used) != 7 ||
        used == kUnread) {
      return Fault(E_FAIL, OLESTR("UnpackObject. Invalid data"));
    }
    // Up to the first blank: other white space belongs to the word.
    const Utf16View rest = UpToNull(answer.substr(used));
    // In "3 1 3 9 12 40 9 num extra" the offset is 16, the rest is "num extra" and the data type
    // is "num". Without a blank the whole rest is taken.
    got.dattyp = DataType(rest.substr(0, rest.find(OLECHAR(' '))));
  }
  read = got;
  return Ok();
}

// The record type decides at compile time which fields exist, while version decides how the answer
// is laid out; the two must agree, as expType is filled only by version 3.
template <class Record>
HRESULT CRobObjectService::UnpackObjectRecord(VARIANT* var, int version, Record* pRecord, ULONG* pCC) {
  constexpr bool kVersion3 = std::is_same_v<Record, RobObject3>;
  return Unpack(var, kObjectAnswer, Outs(Checked(pRecord), Checked(pCC)), [&](Utf16View answer) {
    // The answer carries no change count.
    *pCC = kNoChangeCount;
    // After a failure a RobObject3 therefore holds a null data type, while a RobObject keeps what
    // the caller had in it.
    if constexpr (kVersion3) pRecord->dattyp = nullptr;
    CObjectRecord got;
    CStatus read = ReadObjectRecord(answer, version, got);
    // The string is allocated before any field is filled, so running out of memory does not leave
    // a half-written record.
    CBstr dattyp;
    // An empty data type is an empty string, never a null one.
    if (read && !dattyp.Assign(got.dattyp.empty() ? OLESTR("") : got.dattyp.data(), UINT(got.dattyp.size()))) {
      read = Fault(E_OUTOFMEMORY, OLESTR("UnpackObject. Outof memory"));
    }
    if (!read) return read;
    pRecord->range = got.range;
    StoreRaw(pRecord->type, got.type);
    pRecord->lstnum = got.lstnum;
    pRecord->lstlen = got.lstlen;
    if constexpr (kVersion3) StoreRaw(pRecord->expType, got.expType);
    // The string now belongs to the record, and the caller frees it with SysFreeString. A string
    // already in the field is overwritten, not freed.
    pRecord->dattyp = dattyp.Detach();
    return read;
  });
}

template <class Record>
HRESULT CRobObjectService::RequestObject(RobInParams* pRip, RobPos pos, LONG dest, Record* pRecord, ULONG* pCC) {
  // The record is not preset: an asynchronous call leaves it as it was.
  return Request(
      pRip, kObject, Outs(Checked(pRecord), Preset(pCC, kNoChangeCount)),
      [&](CRequest&, Utf16String& args) { return WriteObjectArgs(pos, dest, true, args); },
      [&](VARIANT* answer) {
        // The version follows from the record type. ReadObjectRecord treats 2 like 1, since only 3
        // has a layout of its own.
        return UnpackObjectRecord(answer, std::is_same_v<Record, RobObject3> ? 3 : 2, pRecord, pCC);
      });
}

// Does not use RequestObject because its destinations end at 5 and its refusal has its own
// message.
HRESULT STDMETHODCALLTYPE CRobObjectService::GetObject(RobInParams* pRip, RobPos pos, RobObjectDestination dest,
                                                       RobObject* pObject, ULONG* pCC) {
  return Request(
      pRip, kObject, Outs(Checked(pObject), Preset(pCC, kNoChangeCount)),
      [&](CRequest&, Utf16String& args) { return WriteObjectArgs(pos, EnumValue(dest), false, args); },
      [&](VARIANT* answer) { return UnpackObject(answer, pObject, pCC); });
}

HRESULT STDMETHODCALLTYPE CRobObjectService::UnpackObject(VARIANT* var, RobObject* pObject, ULONG* pCC) {
  return UnpackObjectRecord(var, 1, pObject, pCC);
}

HRESULT STDMETHODCALLTYPE CRobObjectService::GetObject2(RobInParams* pRip, RobPos pos, RobObjectDestination2 dest,
                                                        RobObject* pObject, ULONG* pCC) {
  // Checked before anything else, the callback identity included.
  if (pObject == nullptr) return Report(E_POINTER, OLESTR(""));
  // The answer has the same layout as that of GetObject, so UnpackObject can read it as well; the
  // class declares no separate unpack for this version.
  return RequestObject(pRip, pos, EnumValue(dest), pObject, pCC);
}

HRESULT STDMETHODCALLTYPE CRobObjectService::GetObject3(RobInParams* pRip, RobPos pos, RobObjectDestination2 dest,
                                                        RobObject3* pObject3, ULONG* pCC) {
  // A null record is not tested here as in GetObject2; it is left to the Checked entry in
  // RequestObject.
  return RequestObject(pRip, pos, EnumValue(dest), pObject3, pCC);
}

HRESULT STDMETHODCALLTYPE CRobObjectService::UnpackObject3(VARIANT* var, RobObject3* pObject3, ULONG* pCC) {
  return UnpackObjectRecord(var, 3, pObject3, pCC);
}
