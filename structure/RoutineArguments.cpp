// The arguments of a routine call, in parts, through an enumerator.
#include "structure/RoutineArguments.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "base/com/Bstr.h"
#include "base/wire/Formatter.h"
#include "core/wire/ChangeCount.h"
#include "core/wire/Positions.h"
#include "core/ListRunner.h"
#include "enum/KeptText.h"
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

// Several checks fail with the same text, so the line of the site goes into the message with it.
template <class Element>
CStatus InvalidData(CSite site = CSite()) {
  if constexpr (std::is_same_v<Element, RobArgument>) {
    return Fault(E_FAIL, CMessage(OLESTR("UnpackRoutineArguments. Invalid data"), site.line));
  } else {
    return Fault(E_FAIL, CMessage(OLESTR("UnpackRoutineArguments2. Invalid data"), site.line));
  }
}

// Copies the bits, so a number outside the enumeration is kept as received.
template <class E>
void StoreRaw(E& field, LONG value) {
  static_assert(sizeof(E) == sizeof(LONG), "an enumeration field is 32 bits");
  std::memcpy(&field, &value, sizeof(value));
}

// The record's values into an element; false when the data type string
// cannot be allocated.
bool Store(const CArgumentRecord& record, LONG, RobArgument& element) {
  // These three fields are taken whatever the format. The type, list numbers and data type of a
  // format 2 answer are parsed and then dropped, so this overload cannot fail.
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
  // The length is passed along, so the text needs no terminator of its own. An empty text gives an
  // empty string, which leaves null to mean that memory ran out. Unlike in the object lookup,
  // "<NONE>" gets no special treatment here.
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

// ParseArgumentRecord, inlined into the list readers: an element is most of
// their work.
WIRE_ALWAYS_INLINE bool ReadElement(WireCursor<OLECHAR>& cursor, LONG format, CArgumentRecord& record) {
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

// The element format tag "[%d] " at the cursor, or none (format 0); false
// for a tag that is not whole or a format other than 0 and 2.
bool ReadFormatTag(WireCursor<OLECHAR>& cursor, LONG* format) {
  *format = 0;
  if (cursor.Peek() == OLECHAR('[')) {
    const size_t before = cursor.Position();
    if (WireScan(cursor, WIRE_SCAN_FORMAT("[%d] "), format) != 1 || cursor.Position() == before) return false;
  }
  return *format == 0 || *format == 2;
}

// A list read by UnpackRoutineArguments2 as its enumerator keeps it: every
// element read at unpack time and kept as its nine numbers and its data
// type (enum/KeptText.h), made into a RobArgument2 with its one BSTR when
// RemNext reaches it. A million elements are then one block of about 20 MB
// written, not an array of 48 MB and a million strings made and freed at
// once.
class CArgumentListSource final : public CRobElementSource<RobArgument2> {
 public:
  // Memory from the task allocator, as the array's was.
  static CArgumentListSource* Create(ULONG count) {
    void* memory = CoTaskMemAlloc(sizeof(CArgumentListSource));
    return memory == nullptr ? nullptr : new (memory) CArgumentListSource(count);
  }

  CStatus Read(Utf16View answer, size_t pos) {
    WireCursor<OLECHAR> cursor(answer);
    cursor.Seek(pos);
    // Room for every number and data type at its largest (all the data
    // types together no longer than the rest of the answer). Pages never
    // written are never touched, and the block is not shrunk: a list of the
    // same size made again then gets memory the C library already has.
    const size_t room =
        size_t(m_count) * (kNumbers * kKeptNumber32Room + kKeptNumberRoom) + 2 * cursor.Rest().size() + 1;
    m_block = static_cast<BYTE*>(CoTaskMemAlloc(room));
    if (m_block == nullptr) return Fault(E_OUTOFMEMORY, OLESTR(""));
    if (!ReadFormatTag(cursor, &m_format)) return InvalidData<RobArgument2>();
    BYTE* p = m_block;
    for (ULONG i = 0; i < m_count; ++i) {
      CArgumentRecord r;
      if (!ReadElement(cursor, m_format, r)) return InvalidData<RobArgument2>();
      const RobPos& from = r.range.startPos;
      const RobPos& to = r.range.endPos;
      for (const ULONG n :
           {ULONG(r.parNo), ULONG(r.altNo), from.line, from.col, to.line, to.col, ULONG(r.type), r.lstnum, r.lstlen}) {
        p = PutKeptNumber(p, n);
      }
      if (m_format == 2) p = PutKeptText(p, r.dattyp);
    }
    return Ok();
  }

  ULONG Count() const override { return m_count; }
  size_t First() const override { return 0; }
  size_t After(size_t at) const override {
    ULONG n[kNumbers];
    const BYTE* p = Numbers(m_block + at, n);
    if (m_format == 2) p = SkipKeptText(p);
    return size_t(p - m_block);
  }
  HRESULT Make(size_t at, RobArgument2& to, size_t* next) const override {
    ULONG n[kNumbers];
    const BYTE* p = Numbers(m_block + at, n);
    to.parNo = LONG(n[0]);
    to.altNo = LONG(n[1]);
    to.range = RobPosExt{{n[2], n[3]}, {n[4], n[5]}};
    StoreRaw(to.type, LONG(n[6]));
    to.lstnum = n[7];
    to.lstlen = n[8];
    to.dattyp = nullptr;
    if (m_format == 2) {
      p = GetKeptText(p, &to.dattyp);
      if (to.dattyp == nullptr) return E_OUTOFMEMORY;
    }
    *next = size_t(p - m_block);
    return S_OK;
  }

 private:
  static constexpr size_t kNumbers = 9;
  explicit CArgumentListSource(ULONG count) : m_count(count) {}
  ~CArgumentListSource() override { CoTaskMemFree(m_block); }
  void Destroy() override {
    this->~CArgumentListSource();
    CoTaskMemFree(this);
  }
  static const BYTE* Numbers(const BYTE* p, ULONG (&n)[kNumbers]) {
    for (ULONG& value : n) {
      uint64_t got = 0;
      p = GetKeptNumber(p, &got);
      value = static_cast<ULONG>(got);
    }
    return p;
  }

  BYTE* m_block = nullptr;
  ULONG m_count;
  LONG m_format = 0;
};

}  // namespace

Utf16String WriteRoutineArgumentsArgs(const RobPos& pos, const RobRetrievalParams& retrieval) {
  return WireFormat(OLESTR("-pos {%d,%d} -number %d -count %d"), WireNumber(pos.line), WireNumber(pos.col),
                    WireNumber(retrieval.mark), retrieval.noOfElts);
}

bool ParseArgumentRecord(WireCursor<OLECHAR>& cursor, LONG format, CArgumentRecord& record) {
  return ReadElement(cursor, format, record);
}

// Leaves pos at the first character after the header that is not white space, so that
// ReadArgumentElements finds the format tag exactly there.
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
  if (!ReadFormatTag(cursor, &format)) return InvalidData<Element>();
  for (ULONG i = 0; i < count; ++i) {
    CArgumentRecord record;
    if (!ReadElement(cursor, format, record)) return InvalidData<Element>();
    if (!Store(record, format, elements[i])) return Fault(E_OUTOFMEMORY, OLESTR(""));
  }
  return Ok();
}

CStatus ReadArgumentList(Utf16View answer, size_t pos, ULONG count, CRobElementSource<RobArgument2>** source) {
  *source = nullptr;
  const CStatus checked = CheckArgumentCount<RobArgument2>(answer, pos, count);
  if (!checked) return checked;
  CArgumentListSource* made = CArgumentListSource::Create(count);
  if (made == nullptr) return Fault(E_OUTOFMEMORY, OLESTR(""));
  // Held, so that a failure frees it.
  CRobSourceRef<RobArgument2> held(made);
  CStatus read = made->Read(answer, pos);
  if (read) *source = held.Detach();
  return read;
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
        // The record is read here and overwritten with the answer's header in UnpackArguments. It
        // is dereferenced without a test, so its Checked entry in the list above must stay.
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
                  if constexpr (kFirst) {
                    return RunList<Element>(
                        kArgumentsList, header.noOfElts, ppEnum,
                        [&] { return CheckArgumentCount<Element>(answer, pos, header.noOfElts); },
                        [&](CRobEnumArray<Element>& elements) { return ReadArgumentRecords(answer, pos, elements); });
                  } else {
                    // Read whole now, each element made when the caller reads it.
                    return RunSourceList<Element>(kArguments2List, ppEnum, [&](CRobElementSource<Element>** source) {
                      return ReadArgumentList(answer, pos, header.noOfElts, source);
                    });
                  }
                });
}

HRESULT STDMETHODCALLTYPE CRobObjectService::GetRoutineArguments(RobInParams* pRip, RobPos pos,
                                                                 RobRetrievalParams* pRetPar,
                                                                 IEnumRobArgument** ppEnumArguments, ULONG* pCC) {
  // Only the element type is named; the interface type follows from the enumerator pointer.
  return RequestArguments<RobArgument>(pRip, pos, pRetPar, ppEnumArguments, pCC);
}

HRESULT STDMETHODCALLTYPE CRobObjectService::UnpackRoutineArguments(VARIANT* var, RobRetrievalParams* pRetPar,
                                                                    IEnumRobArgument** ppEnumArguments, ULONG* pCC) {
  return UnpackArguments<RobArgument>(var, pRetPar, ppEnumArguments, pCC);
}

HRESULT STDMETHODCALLTYPE CRobObjectService::GetRoutineArguments2(RobInParams* pRip, RobPos pos,
                                                                  RobRetrievalParams* pRetPar,
                                                                  IEnumRobArgument2** ppEnumArguments, ULONG* pCC) {
  // Sends exactly what GetRoutineArguments sends; the difference lies in the element type that the
  // answer is read into.
  return RequestArguments<RobArgument2>(pRip, pos, pRetPar, ppEnumArguments, pCC);
}

HRESULT STDMETHODCALLTYPE CRobObjectService::UnpackRoutineArguments2(VARIANT* var, RobRetrievalParams* pRetPar,
                                                                     IEnumRobArgument2** ppEnumArguments, ULONG* pCC) {
  return UnpackArguments<RobArgument2>(var, pRetPar, ppEnumArguments, pCC);
}
