// The arguments of a routine call, in parts, through an enumerator.
#include "structure/RoutineArguments.h"

#include <cstring>
#include <type_traits>

#include "base/com/Bstr.h"
#include "base/wire/Formatter.h"
#include "core/wire/ChangeCount.h"
#include "core/wire/Positions.h"
#include "core/ListRunner.h"
#include "structure/ObjectService.h"

namespace {

constexpr CRequestForm kRoutineArguments(OLESTR("Get"), OLESTR("RoutineArguments"));
constexpr CUnpackForm kArgumentsAnswer(CArgumentMessages<RobArgument>::kEmptyVariant);
constexpr CUnpackForm kArguments2Answer(CArgumentMessages<RobArgument2>::kEmptyVariant);
// The first form's create failure leaves the last error text alone.
constexpr CListForm kArgumentsList =
    CListForm{OLESTR("CRobKorvoModuleImpl::UnpackRoutineArguments. Can't create enum object!"), OLESTR(""),
              OLESTR("UnpackRoutineArguments. Can't initialize the enum object"),
              OLESTR("UnpackRoutineArguments. QI failed on enum object")}
        .TraceCreateFailure();
constexpr CListForm kArguments2List{OLESTR("UnpackRoutineArguments2. Can't create enum object!"), OLESTR(""),
                                    OLESTR("UnpackRoutineArguments2. Can't initialize the enum object"),
                                    OLESTR("UnpackRoutineArguments2. QI failed on enum object")};

template <class Element>
CStatus InvalidData(CSite site = CSite()) {
  if constexpr (std::is_same_v<Element, RobArgument>) {
    return Fault(E_FAIL, CMessage(OLESTR("UnpackRoutineArguments. Invalid data"), site.line));
  } else {
    return Fault(E_FAIL, CMessage(OLESTR("UnpackRoutineArguments2. Invalid data"), site.line));
  }
}

template <class E>
void StoreRaw(E& field, LONG value) {
  static_assert(sizeof(E) == sizeof(LONG), "an enumeration field is 32 bits");
  std::memcpy(&field, &value, sizeof(value));
}

// The record's values into an element; false when the data type string
// cannot be allocated.
bool Store(const CArgumentRecord& record, LONG, RobArgument& element) {
  element.parNo = record.parNo;
  element.altNo = record.altNo;
  element.range = record.range;
  return true;
}

bool Store(const CArgumentRecord& record, LONG format, RobArgument2& element) {
  element.parNo = record.parNo;
  element.altNo = record.altNo;
  element.range = record.range;
  // Format 0 carries none of the rest: the zeroed element keeps 0 and null.
  if (format != 2) return true;
  StoreRaw(element.type, record.type);
  element.lstnum = record.lstnum;
  element.lstlen = record.lstlen;
  element.dattyp = SysAllocStringLen(record.dattyp.data(), UINT(record.dattyp.size()));
  return element.dattyp != nullptr;
}

// A format-2 element as nearly every one is written: plain numbers of at most
// nine digits, one blank where the format has one, a data type of printable
// ASCII. Read in one pass with the scanner's result; anything else (signs,
// other white space, long numbers, the end of the text) is left to the
// scanner: false, the cursor unmoved.
class CPlainElement {
 public:
  explicit CPlainElement(const WireCursor<OLECHAR>& cursor) : m_p(cursor.Here()), m_end(cursor.End()) {}

  bool Read(CArgumentRecord& got) {
    RobPosExt& r = got.range;
    LONG type = 0;
    LONG lstnum = 0;
    LONG lstlen = 0;
    if (!(Number(got.parNo) && Is(' ') && Number(got.altNo) && Is(' ') && Is('{') && Number(r.startPos.line) &&
          Is(',') && Number(r.startPos.col) && Is(',') && Number(r.endPos.line) && Is(',') && Number(r.endPos.col) &&
          Is('}') && Is(' ') && Number(type) && Is(' ') && Word(got.dattyp) && Is(' ') && Number(lstnum) && Is(' ') &&
          Number(lstlen))) {
      return false;
    }
    got.type = type;
    got.lstnum = static_cast<ULONG>(lstnum);
    got.lstlen = static_cast<ULONG>(lstlen);
    // The format's closing blank: blanks, then anything but other white space.
    while (m_p != m_end && *m_p == OLECHAR(' ')) ++m_p;
    return m_p == m_end || *m_p > OLECHAR(13) || *m_p < OLECHAR(9);
  }
  const OLECHAR* Here() const { return m_p; }

 private:
  bool Is(char c) {
    if (m_p == m_end || *m_p != OLECHAR(c)) return false;
    ++m_p;
    return true;
  }
  // Nine digits fit any 32-bit field as the scanner stores them.
  template <class V>
  bool Number(V& out) {
    const OLECHAR* const start = m_p;
    V value = 0;
    while (m_p != m_end && *m_p >= OLECHAR('0') && *m_p <= OLECHAR('9') && m_p - start < 9) {
      value = V(value * 10 + V(*m_p++ - OLECHAR('0')));
    }
    // A tenth digit is the scanner's to wrap.
    if (m_p == start || (m_p != m_end && *m_p >= OLECHAR('0') && *m_p <= OLECHAR('9'))) return false;
    out = value;
    return true;
  }
  bool Word(Utf16View& out) {
    const OLECHAR* const start = m_p;
    while (m_p != m_end && *m_p > OLECHAR(' ') && *m_p < OLECHAR(0x7F)) ++m_p;
    if (m_p == start) return false;
    out = Utf16View(start, size_t(m_p - start));
    return true;
  }

  const OLECHAR* m_p;
  const OLECHAR* m_end;
};

}  // namespace

Utf16String WriteRoutineArgumentsArgs(const RobPos& pos, const RobRetrievalParams& retrieval) {
  return WireFormat(OLESTR("-pos {%d,%d} -number %d -count %d"), WireNumber(pos.line), WireNumber(pos.col),
                    WireNumber(retrieval.mark), retrieval.noOfElts);
}

bool ParseArgumentRecord(WireCursor<OLECHAR>& cursor, LONG format, CArgumentRecord& record) {
  CArgumentRecord got;
  RobPosExt& r = got.range;
  const size_t before = cursor.Position();
  if (format == 0) {
    // Whole, closing brace included: the cursor moves only then.
    if (WireScan(cursor, WIRE_SCAN_FORMAT("%d %d {%d,%d,%d,%d} "), &got.parNo, &got.altNo, &r.startPos.line,
                 &r.startPos.col, &r.endPos.line, &r.endPos.col) != 6 ||
        cursor.Position() == before) {
      return false;
    }
  } else if (format == 2) {
    CPlainElement plain(cursor);
    if (plain.Read(got) && got.dattyp.size() <= kMaxArgumentDataType) {
      cursor.Advance(size_t(plain.Here() - cursor.Here()));
      record = got;
      return true;
    }
    got = CArgumentRecord();
    WireCursor<OLECHAR> at = cursor;
    if (WireScan(at, WIRE_SCAN_FORMAT("%d %d {%d,%d,%d,%d} %d %s %ld %ld "), &got.parNo, &got.altNo, &r.startPos.line,
                 &r.startPos.col, &r.endPos.line, &r.endPos.col, &got.type, &got.dattyp, &got.lstnum,
                 &got.lstlen) != 10 ||
        got.dattyp.size() > kMaxArgumentDataType) {
      return false;
    }
    cursor = at;
  } else {
    return false;
  }
  record = got;
  return true;
}

template <class Element>
CStatus ReadArgumentListHeader(Utf16View answer, CListHeader& header, size_t* pos) {
  *pos = 0;
  if (!ReadListHeader(answer, pos, &header)) return InvalidData<Element>();
  while (*pos < answer.size() && (answer[*pos] == ' ' || (answer[*pos] >= 9 && answer[*pos] <= 13))) ++*pos;
  return Ok();
}

template <class Element>
CStatus CheckArgumentCount(Utf16View answer, size_t pos, ULONG count) {
  if (uint64_t(count) * sizeof(Element) > 0xFFFFFFFFull) return Fault(E_OUTOFMEMORY, OLESTR(""));
  if (!AnnouncedCountFits(count, kMinArgumentChars, answer.size() - pos)) return InvalidData<Element>();
  return Ok();
}

template <class Element>
CStatus ReadArgumentElements(Utf16View answer, size_t pos, ULONG count, CRobEnumArray<Element>& elements) {
  const CStatus checked = CheckArgumentCount<Element>(answer, pos, count);
  if (!checked) return checked;
  if (FAILED(elements.Allocate(count))) return Fault(E_OUTOFMEMORY, OLESTR(""));
  return ReadArgumentRecords(answer, pos, elements);
}

template <class Element>
CStatus ReadArgumentRecords(Utf16View answer, size_t pos, CRobEnumArray<Element>& elements) {
  const ULONG count = elements.Count();
  WireCursor<OLECHAR> cursor(answer);
  cursor.Seek(pos);
  LONG format = 0;
  if (cursor.Peek() == OLECHAR('[')) {
    const size_t before = cursor.Position();
    if (WireScan(cursor, WIRE_SCAN_FORMAT("[%d] "), &format) != 1 || cursor.Position() == before) {
      return InvalidData<Element>();
    }
  }
  if (format != 0 && format != 2) return InvalidData<Element>();
  for (ULONG i = 0; i < count; ++i) {
    CArgumentRecord record;
    if (!ParseArgumentRecord(cursor, format, record)) return InvalidData<Element>();
    if (!Store(record, format, elements[i])) return Fault(E_OUTOFMEMORY, OLESTR(""));
  }
  return Ok();
}

template CStatus ReadArgumentListHeader<RobArgument>(Utf16View, CListHeader&, size_t*);
template CStatus ReadArgumentListHeader<RobArgument2>(Utf16View, CListHeader&, size_t*);
template CStatus ReadArgumentElements<RobArgument>(Utf16View, size_t, ULONG, CRobEnumArray<RobArgument>&);
template CStatus ReadArgumentElements<RobArgument2>(Utf16View, size_t, ULONG, CRobEnumArray<RobArgument2>&);
template CStatus CheckArgumentCount<RobArgument>(Utf16View, size_t, ULONG);
template CStatus CheckArgumentCount<RobArgument2>(Utf16View, size_t, ULONG);
template CStatus ReadArgumentRecords<RobArgument>(Utf16View, size_t, CRobEnumArray<RobArgument>&);
template CStatus ReadArgumentRecords<RobArgument2>(Utf16View, size_t, CRobEnumArray<RobArgument2>&);

template <class Element, class Interface>
HRESULT CRobObjectService::RequestArguments(RobInParams* pRip, RobPos pos, RobRetrievalParams* pRetPar,
                                            Interface** ppEnum, ULONG* pCC) {
  // No value of mark or noOfElts is refused.
  return Request(
      pRip, kRoutineArguments,
      Outs(Checked(pRetPar), Preset(ppEnum, static_cast<Interface*>(nullptr)), Preset(pCC, kNoChangeCount)),
      [&](CRequest&, Utf16String& args) {
        args = WriteRoutineArgumentsArgs(pos, *pRetPar);
        return Ok();
      },
      [&](VARIANT* answer) { return UnpackArguments<Element>(answer, pRetPar, ppEnum, pCC); });
}

template <class Element, class Interface>
HRESULT CRobObjectService::UnpackArguments(VARIANT* var, RobRetrievalParams* pRetPar, Interface** ppEnum, ULONG* pCC) {
  constexpr bool kFirst = std::is_same_v<Element, RobArgument>;
  return Unpack(var, kFirst ? kArgumentsAnswer : kArguments2Answer,
                Outs(Preset(pCC, kNoChangeCount), Checked(pRetPar), Preset(ppEnum, static_cast<Interface*>(nullptr))),
                [&](Utf16View answer) -> CStatus {
                  CListHeader header;
                  size_t pos = 0;
                  CStatus read = ReadArgumentListHeader<Element>(answer, header, &pos);
                  if (!read) return read;
                  // The header's values stay, also when a later step fails.
                  ApplyListHeader(header, 1, pRetPar);
                  *pCC = header.cc;
                  return RunList<Element>(
                      kFirst ? kArgumentsList : kArguments2List, header.noOfElts, ppEnum,
                      [&] { return CheckArgumentCount<Element>(answer, pos, header.noOfElts); },
                      [&](CRobEnumArray<Element>& elements) { return ReadArgumentRecords(answer, pos, elements); });
                });
}

HRESULT STDMETHODCALLTYPE CRobObjectService::GetRoutineArguments(RobInParams* pRip, RobPos pos,
                                                                 RobRetrievalParams* pRetPar,
                                                                 IEnumRobArgument** ppEnumArguments, ULONG* pCC) {
  return RequestArguments<RobArgument>(pRip, pos, pRetPar, ppEnumArguments, pCC);
}

HRESULT STDMETHODCALLTYPE CRobObjectService::UnpackRoutineArguments(VARIANT* var, RobRetrievalParams* pRetPar,
                                                                    IEnumRobArgument** ppEnumArguments, ULONG* pCC) {
  return UnpackArguments<RobArgument>(var, pRetPar, ppEnumArguments, pCC);
}

HRESULT STDMETHODCALLTYPE CRobObjectService::GetRoutineArguments2(RobInParams* pRip, RobPos pos,
                                                                  RobRetrievalParams* pRetPar,
                                                                  IEnumRobArgument2** ppEnumArguments, ULONG* pCC) {
  return RequestArguments<RobArgument2>(pRip, pos, pRetPar, ppEnumArguments, pCC);
}

HRESULT STDMETHODCALLTYPE CRobObjectService::UnpackRoutineArguments2(VARIANT* var, RobRetrievalParams* pRetPar,
                                                                     IEnumRobArgument2** ppEnumArguments, ULONG* pCC) {
  return UnpackArguments<RobArgument2>(var, pRetPar, ppEnumArguments, pCC);
}
