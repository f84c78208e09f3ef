#include "core/wire/SymbolRecord.h"

#include <objbase.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include "base/com/Utf16.h"
#include "base/records/SymbolLayout.h"
#include "enum/KeptText.h"

namespace {

using namespace symbol_layout;

constexpr size_t kNameMax = 39;
constexpr size_t kUrlMax = 299;
constexpr size_t kTypeCodeMax = 9;
constexpr SHORT kMaxDims = 3;

int EffectiveVersion(int version) { return version < 0 ? 0 : version > kNewestVersion ? kNewestVersion : version; }

// A numeric field through the cursor: white space, a sign, anything but
// plain digits.
__attribute__((noinline)) bool ReadBitsScanned(WireCursor<OLECHAR>& cursor, uint32_t* value) {
  uint32_t bits = 0;
  const size_t position = cursor.Position();
  if (!cursor.ReadUInt32(bits) || !cursor.Literal(OLECHAR(';'))) {
    cursor.Seek(position);
    return false;
  }
  *value = bits;
  return true;
}
// "%d;" / "%lu;": the cursor's %d and %lu (white space, sign, wrap to 32
// bits), then the ';'. A field of plain digits, as nearly every one is, is
// read here in one loop with the same result; anything else goes to the
// cursor. The cursor stays where it was when the field is refused. Inlined
// into every field step, as the field ends are: they are most of a record.
WIRE_ALWAYS_INLINE bool ReadBits(WireCursor<OLECHAR>& cursor, uint32_t* value) {
  const OLECHAR* const start = cursor.Here();
  const OLECHAR* const end = cursor.End();
  const OLECHAR* p = start;
  uint32_t bits = 0;
  while (p != end && *p >= OLECHAR('0') && *p <= OLECHAR('9')) bits = bits * 10u + uint32_t(*p++ - OLECHAR('0'));
  if (p != start && p != end && *p == OLECHAR(';')) {
    cursor.Advance(size_t(p - start) + 1);
    *value = bits;
    return true;
  }
  return ReadBitsScanned(cursor, value);
}
// The first ';' or NUL from p on, or end. Eight units a step with SSE2,
// which every x86-64 build has; the scalar loop covers the rest.
WIRE_ALWAYS_INLINE const OLECHAR* FindFieldEnd(const OLECHAR* p, const OLECHAR* end) {
#ifdef __SSE2__
  const __m128i semicolon = _mm_set1_epi16(';');
  const __m128i zero = _mm_setzero_si128();
  while (end - p >= 8) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(units, semicolon), _mm_cmpeq_epi16(units, zero)));
    if (hits != 0) return p + __builtin_ctz(static_cast<unsigned>(hits)) / 2;
    p += 8;
  }
#endif
  while (p != end && *p != OLECHAR(';') && *p != 0) ++p;
  return p;
}

// Every character up to the next ';' (a NUL or the end of the text leaves
// the field without its ';', refused), then the ';'. Empty only when
// allowEmpty; "%[^;];" is not. The cursor stays where it was when the field
// is refused.
WIRE_ALWAYS_INLINE bool ReadUpToSemicolon(WireCursor<OLECHAR>& cursor, Utf16View* field, bool allowEmpty = false) {
  const OLECHAR* const start = cursor.Here();
  const OLECHAR* const end = cursor.End();
  const OLECHAR* const p = FindFieldEnd(start, end);
  if (p == end || *p != OLECHAR(';') || (p == start && !allowEmpty)) return false;
  *field = Utf16View(start, size_t(p - start));
  cursor.Advance(size_t(p - start) + 1);
  return true;
}

// A text field of the properties part: every character up to the next ';',
// none included, then the ';'.
WIRE_ALWAYS_INLINE bool ReadTextField(WireCursor<OLECHAR>& cursor, Utf16View* field) {
  return ReadUpToSemicolon(cursor, field, true);
}

// A name, URL or type code: "%[^;];" with one character at least and at most
// maxLength. The cursor stays where it was when the field is refused.
WIRE_ALWAYS_INLINE bool ReadPartField(WireCursor<OLECHAR>& cursor, size_t maxLength, Utf16View* field) {
  const size_t start = cursor.Position();
  Utf16View text;
  if (!ReadUpToSemicolon(cursor, &text)) return false;
  if (text.size() > maxLength) {
    cursor.Seek(start);
    return false;
  }
  *field = text;
  return true;
}

// The layouts by type code and by type, found once: a type code is matched
// as one number, a type by its bit, instead of a search of the table for
// every record.
class CLayoutIndex {
 public:
  static const CLayoutIndex& Get() {
    static const CLayoutIndex index;
    return index;
  }
  const TypeLayout* ByCode(Utf16View code) const {
    uint64_t key = 0;
    if (!Pack(code, &key)) return FindLayout(code);
    for (size_t i = 0; i < m_count; ++i) {
      if (m_codes[i] == key) return m_layouts[i];
    }
    return nullptr;
  }
  const TypeLayout* ByType(RobSymbolType type) const {
    const uint32_t bits = static_cast<uint32_t>(type);
    if (bits == 0 || (bits & (bits - 1)) != 0 || bits >= (1u << kBits)) return FindLayout(type);
    return m_byBit[__builtin_ctz(bits)];
  }

 private:
  static constexpr int kBits = 15;
  CLayoutIndex() {
    for (int bit = 0; bit < kBits; ++bit) {
      const TypeLayout* layout = FindLayout(static_cast<RobSymbolType>(1u << bit));
      m_byBit[bit] = layout;
      uint64_t key = 0;
      if (layout != nullptr && Pack(layout->code, &key)) {
        m_codes[m_count] = key;
        m_layouts[m_count++] = layout;
      }
    }
  }
  // A code of up to three units and its length as one number.
  static bool Pack(Utf16View code, uint64_t* key) {
    if (code.size() > 3) return false;
    uint64_t packed = code.size();
    for (const OLECHAR unit : code) packed = (packed << 16) | unit;
    *key = packed;
    return true;
  }

  const TypeLayout* m_byBit[kBits] = {};
  uint64_t m_codes[kBits] = {};
  const TypeLayout* m_layouts[kBits] = {};
  size_t m_count = 0;
};

BSTR NewText(Utf16View text) { return SysAllocStringLen(text.data(), static_cast<UINT>(text.size())); }

// A number of the properties into its block as its kind stores it; the
// second-version field only into a RobSymbolProperties2.
void StoreNumber(BYTE* block, const FieldSpec& entry, uint32_t bits, bool second) {
  if (entry.kind == FieldKind::Int16 || entry.kind == FieldKind::NDim) {
    Store(block, entry.offset, static_cast<SHORT>(static_cast<int32_t>(bits)));
  } else if (entry.kind != FieldKind::Int32Second || second) {
    Store(block, entry.offset, bits);
  }
}

// Where the values of a record go as they are read. The reader below is one
// for every use, so that checking, making and keeping a record give one
// verdict on its text:
//   CMadeSymbol  the record itself, texts allocated (ParseSymbol and the parts)
//   CCheckOnly   nothing (CheckSymbol)
//   CKeepSink    a list's kept block (CKeptSymbols::Keep)
template <class Ex, class Block, bool kSecond>
class CMadeSymbol {
 public:
  CMadeSymbol(RobSymbol* symbol, Ex* props) : m_symbol(symbol), m_props(props) {}
  HRESULT Name(Utf16View text) { return Part(&m_symbol->name, text); }
  HRESULT Url(Utf16View text) { return Part(&m_symbol->symbolURL, text); }
  void Type(RobSymbolType type) { m_symbol->props.type = type; }
  HRESULT BeginProps(const TypeLayout&) {
    m_block = static_cast<BYTE*>(CoTaskMemAlloc(sizeof(Block)));
    if (m_block == nullptr) return E_OUTOFMEMORY;
    std::memset(m_block, 0, sizeof(Block));
    m_props->pProps = reinterpret_cast<Block*>(m_block);
    return S_OK;
  }
  void Named(LONG named) { m_props->named = named; }
  void Number(const FieldSpec& entry, uint32_t bits) { StoreNumber(m_block, entry, bits, kSecond); }
  void Dim(const FieldSpec& entry, SHORT d, uint32_t bits) { Store(m_block, entry.offset + d * sizeof(LONG), bits); }
  HRESULT Text(const FieldSpec& entry, Utf16View text) {
    const BSTR made = NewText(text);
    if (made == nullptr) return E_OUTOFMEMORY;
    Store(m_block, entry.offset, made);
    return S_OK;
  }

 private:
  static HRESULT Part(BSTR* slot, Utf16View text) {
    *slot = NewText(text);
    return *slot != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  RobSymbol* m_symbol;
  Ex* m_props;
  BYTE* m_block = nullptr;
};
using CMadeRecord = CMadeSymbol<RobSymbolPropertiesEx, RobSymbolProperties, false>;

struct CCheckOnly {
  HRESULT Name(Utf16View) { return S_OK; }
  HRESULT Url(Utf16View) { return S_OK; }
  void Type(RobSymbolType) {}
  HRESULT BeginProps(const TypeLayout&) { return S_OK; }
  void Named(LONG) {}
  void Number(const FieldSpec&, uint32_t) {}
  void Dim(const FieldSpec&, SHORT, uint32_t) {}
  HRESULT Text(const FieldSpec&, Utf16View) { return S_OK; }
};

// A name, URL or type code: "%[^;];" with one character at least and at most
// maxLength.
template <class Part>
HRESULT ReadTextPart(int parts, int bit, size_t maxLength, WireCursor<OLECHAR>& cursor, Part&& part) {
  if ((parts & bit) == 0) return S_OK;
  Utf16View field;
  if (!ReadPartField(cursor, maxLength, &field)) return E_INVALIDARG;
  return part(field);
}

template <class Sink>
HRESULT ReadFields(const TypeLayout& layout, int version, WireCursor<OLECHAR>& cursor, Sink& sink) {
  SHORT ndim = 0;
  for (size_t i = 0; i < layout.count; ++i) {
    const FieldSpec& entry = layout.fields[i];
    if (version < entry.fromVersion || version > entry.toVersion) continue;
    uint32_t bits = 0;
    const FieldKind kind = entry.kind;
    // Tests in the order of how often each kind comes: most fields are numbers.
    if (kind == FieldKind::Int32 || kind == FieldKind::UInt32 || kind == FieldKind::Int16 ||
        kind == FieldKind::Int32Second) {
      if (!ReadBits(cursor, &bits)) return E_INVALIDARG;
      sink.Number(entry, bits);
    } else if (kind == FieldKind::Text || kind == FieldKind::Skip) {
      Utf16View field;
      if (!ReadTextField(cursor, &field)) return E_INVALIDARG;
      if (kind == FieldKind::Text) {
        const HRESULT hr = sink.Text(entry, field);
        if (FAILED(hr)) return hr;
      }
    } else if (kind == FieldKind::NDim) {
      if (!ReadBits(cursor, &bits)) return E_INVALIDARG;
      const int32_t number = static_cast<int32_t>(bits);
      if (number < 0 || number > kMaxDims) return E_INVALIDARG;
      ndim = static_cast<SHORT>(number);
      sink.Number(entry, bits);
    } else {  // Dims
      for (SHORT d = 0; d < ndim; ++d) {
        if (!ReadBits(cursor, &bits)) return E_INVALIDARG;
        sink.Dim(entry, d, bits);
      }
    }
  }
  return S_OK;
}

template <class Sink>
HRESULT ReadProperties(int parts, int version, WireCursor<OLECHAR>& cursor, RobSymbolType type, Sink& sink) {
  if ((parts & RobSymbolPart_Props) == 0) return S_OK;
  const TypeLayout* layout = CLayoutIndex::Get().ByType(type);
  if (layout == nullptr) return E_INVALIDARG;
  const HRESULT hr = sink.BeginProps(*layout);
  if (FAILED(hr)) return hr;
  uint32_t named = 0;
  if (!ReadBits(cursor, &named)) return E_INVALIDARG;
  sink.Named(static_cast<LONG>(static_cast<int32_t>(named)));
  return ReadFields(*layout, EffectiveVersion(version), cursor, sink);
}

// A part reader's HRESULT as a status without a message: the unpack that
// reads the record names it (SymbolRecordFault).
CStatus RecordStatus(HRESULT hr, CSite site) {
  return SUCCEEDED(hr) ? Ok() : CStatus::Failed(hr, Utf16String(), site.line);
}

template <class Sink>
HRESULT NameOf(int parts, WireCursor<OLECHAR>& cursor, Sink& sink) {
  return ReadTextPart(parts, RobSymbolPart_Name, kNameMax, cursor, [&](Utf16View text) { return sink.Name(text); });
}

template <class Sink>
HRESULT UrlOf(int parts, WireCursor<OLECHAR>& cursor, Sink& sink) {
  return ReadTextPart(parts, RobSymbolPart_URL, kUrlMax, cursor, [&](Utf16View text) { return sink.Url(text); });
}

// The type code; *type stays NoSymbol without the part.
template <class Sink>
HRESULT TypeOf(int parts, WireCursor<OLECHAR>& cursor, Sink& sink, RobSymbolType* type) {
  *type = RobSymbolType_NoSymbol;
  return ReadTextPart(parts, RobSymbolPart_Type, kTypeCodeMax, cursor, [&](Utf16View code) {
    const TypeLayout* layout = CLayoutIndex::Get().ByCode(code);
    if (layout == nullptr) return E_INVALIDARG;
    *type = layout->type;
    sink.Type(*type);
    return S_OK;
  });
}

// The four parts in order, stopping at the first failure.
template <class Sink>
HRESULT SymbolOf(int parts, int version, WireCursor<OLECHAR>& cursor, Sink& sink) {
  RobSymbolType type = RobSymbolType_NoSymbol;
  HRESULT hr = NameOf(parts, cursor, sink);
  if (SUCCEEDED(hr)) hr = UrlOf(parts, cursor, sink);
  if (SUCCEEDED(hr)) hr = TypeOf(parts, cursor, sink, &type);
  if (SUCCEEDED(hr)) hr = ReadProperties(parts, version, cursor, type, sink);
  return FAILED(hr) ? hr : S_OK;
}

// ---- the kept form -------------------------------------------------------
//
// A record as a list keeps it: its size (32 bits), its type (16 bits), then
// what its parts hold in the order read: texts as enum/KeptText.h writes
// them (bytes where every character is at most U+00FF), numbers as 32 bits
// (the second-version `taskvar` and skipped texts left out, as a RobSymbol
// has no place for them). Nothing is aligned: every value is copied in and
// out.

constexpr size_t kKeptHead = sizeof(uint32_t) + sizeof(uint16_t);

}  // namespace

bool CKeptSymbols::Grow(size_t capacity) {
  if (capacity <= m_capacity) return true;
  void* grown = CoTaskMemRealloc(m_block, capacity == 0 ? 1 : capacity);
  if (grown == nullptr) return false;
  m_block = static_cast<BYTE*>(grown);
  m_capacity = capacity;
  return true;
}

inline bool CKeptSymbols::Room(size_t bytes) {
  if (m_capacity - m_size >= bytes) return true;
  if (bytes > SIZE_MAX / 2 - m_size) return false;
  const size_t needed = m_size + bytes;
  return Grow(needed > m_capacity / 2 * 3 ? needed : m_capacity / 2 * 3);
}

class CKeepSink {
 public:
  explicit CKeepSink(CKeptSymbols& kept) : m_kept(kept) {}
  HRESULT Name(Utf16View text) { return PutText(text); }
  HRESULT Url(Utf16View text) { return PutText(text); }
  void Type(RobSymbolType type) {
    const uint16_t value = static_cast<uint16_t>(type);
    std::memcpy(m_kept.m_block + m_start + sizeof(uint32_t), &value, sizeof(value));
  }
  // From here on every grown block has room for the record's numbers too,
  // so that they need no check of their own.
  HRESULT BeginProps(const TypeLayout& layout) {
    m_numbersRoom = (layout.count + 1 + kMaxDims) * sizeof(uint32_t);
    return m_kept.Room(m_numbersRoom) ? S_OK : E_OUTOFMEMORY;
  }
  void Named(LONG named) { Put32(static_cast<uint32_t>(named)); }
  void Number(const FieldSpec& entry, uint32_t bits) {
    if (entry.kind != FieldKind::Int32Second) Put32(bits);
  }
  void Dim(const FieldSpec&, SHORT, uint32_t bits) { Put32(bits); }
  HRESULT Text(const FieldSpec&, Utf16View text) { return PutText(text); }

  // The record's head; false when the block cannot grow.
  bool Begin() {
    m_start = m_kept.m_size;
    if (!m_kept.Room(kKeptHead)) return false;
    std::memset(m_kept.m_block + m_start, 0, kKeptHead);
    m_kept.m_size += kKeptHead;
    return true;
  }
  // The record's size into its head.
  HRESULT End() {
    const size_t size = m_kept.m_size - m_start;
    if (size > 0xFFFFFFFFu) return E_OUTOFMEMORY;
    const uint32_t value = static_cast<uint32_t>(size);
    std::memcpy(m_kept.m_block + m_start, &value, sizeof(value));
    return S_OK;
  }

 private:
  void Put32(uint32_t value) {
    std::memcpy(m_kept.m_block + m_kept.m_size, &value, sizeof(value));
    m_kept.m_size += sizeof(value);
  }
  HRESULT PutText(Utf16View text) {
    const size_t count = text.size();
    if (count > (SIZE_MAX >> 3) || !m_kept.Room(KeptTextRoom(count) + m_numbersRoom)) return E_OUTOFMEMORY;
    m_kept.m_size = size_t(PutKeptText(m_kept.m_block + m_kept.m_size, text) - m_kept.m_block);
    return S_OK;
  }

  CKeptSymbols& m_kept;
  size_t m_start = 0;
  size_t m_numbersRoom = 0;
};

CKeptSymbols::~CKeptSymbols() { CoTaskMemFree(m_block); }

bool CKeptSymbols::Reserve(size_t bytes) { return Grow(bytes); }

CStatus CKeptSymbols::Keep(int parts, int version, WireCursor<OLECHAR>& cursor, CSite site) {
  CKeepSink sink(*this);
  if (!sink.Begin()) return RecordStatus(E_OUTOFMEMORY, site);
  HRESULT hr = SymbolOf(parts, version, cursor, sink);
  if (SUCCEEDED(hr)) hr = sink.End();
  return RecordStatus(hr, site);
}

namespace {

// Reads the kept record's values in the order they were written.
class CKeptReader {
 public:
  explicit CKeptReader(const BYTE* at) : m_p(at) {}
  uint32_t Get32() {
    uint32_t value;
    std::memcpy(&value, m_p, sizeof(value));
    m_p += sizeof(value);
    return value;
  }
  uint16_t Get16() {
    uint16_t value;
    std::memcpy(&value, m_p, sizeof(value));
    m_p += sizeof(value);
    return value;
  }
  // A new BSTR of the next text; null when it cannot be had.
  BSTR GetText() {
    BSTR text = nullptr;
    m_p = GetKeptText(m_p, &text);
    return text;
  }

 private:
  const BYTE* m_p;
};

HRESULT MakeKeptProperties(int version, RobSymbolPropertiesEx& props, CKeptReader& in) {
  const TypeLayout* layout = CLayoutIndex::Get().ByType(props.type);
  BYTE* const block = static_cast<BYTE*>(CoTaskMemAlloc(sizeof(RobSymbolProperties)));
  if (block == nullptr) return E_OUTOFMEMORY;
  std::memset(block, 0, sizeof(RobSymbolProperties));
  props.pProps = reinterpret_cast<RobSymbolProperties*>(block);
  props.named = static_cast<LONG>(in.Get32());
  for (size_t i = 0; i < layout->count; ++i) {
    const FieldSpec& entry = layout->fields[i];
    if (version < entry.fromVersion || version > entry.toVersion) continue;
    const FieldKind kind = entry.kind;
    if (kind == FieldKind::Int32 || kind == FieldKind::UInt32 || kind == FieldKind::Int16 || kind == FieldKind::NDim) {
      StoreNumber(block, entry, in.Get32(), false);
    } else if (kind == FieldKind::Text) {
      const BSTR text = in.GetText();
      if (text == nullptr) return E_OUTOFMEMORY;
      Store(block, entry.offset, text);
    } else if (kind == FieldKind::Dims) {
      const SHORT ndim = Load<SHORT>(block, entry.ndimOffset);
      for (SHORT d = 0; d < ndim; ++d) Store(block, entry.offset + d * sizeof(LONG), in.Get32());
    }
    // Skip and the second-version field were not kept.
  }
  return S_OK;
}

}  // namespace

size_t KeptSymbolSize(const BYTE* at) {
  uint32_t size;
  std::memcpy(&size, at, sizeof(size));
  return size;
}

HRESULT MakeKeptSymbol(int parts, int version, const BYTE* at, RobSymbol* pSymbol) {
  std::memset(pSymbol, 0, sizeof(*pSymbol));
  CKeptReader in(at + sizeof(uint32_t));
  pSymbol->props.type = static_cast<RobSymbolType>(in.Get16());
  HRESULT hr = S_OK;
  if ((parts & RobSymbolPart_Name) != 0 && (pSymbol->name = in.GetText()) == nullptr) hr = E_OUTOFMEMORY;
  if (SUCCEEDED(hr) && (parts & RobSymbolPart_URL) != 0 && (pSymbol->symbolURL = in.GetText()) == nullptr) {
    hr = E_OUTOFMEMORY;
  }
  if (SUCCEEDED(hr) && (parts & RobSymbolPart_Props) != 0) {
    hr = MakeKeptProperties(EffectiveVersion(version), pSymbol->props, in);
  }
  if (FAILED(hr)) FreeRobSymbol(pSymbol);
  return hr;
}

namespace {

// The record's parts through one sink: ParseSymbol and its part readers.
template <class Read>
HRESULT IntoRecord(RobSymbol* pSymbol, Read&& read) {
  if (pSymbol == nullptr) return E_POINTER;
  CMadeRecord sink(pSymbol, &pSymbol->props);
  return read(sink);
}

}  // namespace

CStatus ParseSymbol(int parts, int version, WireCursor<OLECHAR>& cursor, RobSymbol* pSymbol, CSite site) {
  return RecordStatus(IntoRecord(pSymbol,
                                 [&](CMadeRecord& sink) {
                                   // Empty first, so that a record refused half-way can be freed as it is.
                                   std::memset(pSymbol, 0, sizeof(*pSymbol));
                                   return SymbolOf(parts, version, cursor, sink);
                                 }),
                      site);
}
CStatus CheckSymbol(int parts, int version, WireCursor<OLECHAR>& cursor, CSite site) {
  CCheckOnly sink;
  return RecordStatus(SymbolOf(parts, version, cursor, sink), site);
}
CStatus ParseSymbolName(int parts, int, WireCursor<OLECHAR>& cursor, RobSymbol* pSymbol, CSite site) {
  return RecordStatus(IntoRecord(pSymbol,
                                 [&](CMadeRecord& sink) {
                                   pSymbol->name = nullptr;
                                   return NameOf(parts, cursor, sink);
                                 }),
                      site);
}
CStatus ParseSymbolURL(int parts, int, WireCursor<OLECHAR>& cursor, RobSymbol* pSymbol, CSite site) {
  return RecordStatus(IntoRecord(pSymbol,
                                 [&](CMadeRecord& sink) {
                                   pSymbol->symbolURL = nullptr;
                                   return UrlOf(parts, cursor, sink);
                                 }),
                      site);
}
CStatus ParseSymbolType(int parts, int, WireCursor<OLECHAR>& cursor, RobSymbol* pSymbol, CSite site) {
  return RecordStatus(IntoRecord(pSymbol,
                                 [&](CMadeRecord& sink) {
                                   RobSymbolType type = RobSymbolType_NoSymbol;
                                   pSymbol->props.type = type;
                                   return TypeOf(parts, cursor, sink, &type);
                                 }),
                      site);
}
CStatus ParseSymbolProperties(int parts, int version, WireCursor<OLECHAR>& cursor, RobSymbol* pSymbol, CSite site) {
  return RecordStatus(IntoRecord(pSymbol,
                                 [&](CMadeRecord& sink) {
                                   pSymbol->props.pProps = nullptr;
                                   pSymbol->props.named = 0;
                                   return ReadProperties(parts, version, cursor, pSymbol->props.type, sink);
                                 }),
                      site);
}
CStatus ParseSymbolProperties2(int parts, int version, WireCursor<OLECHAR>& cursor, RobSymbolPropertiesEx2* pProps,
                               CSite site) {
  if (pProps == nullptr) return RecordStatus(E_POINTER, site);
  pProps->pProps = nullptr;
  pProps->named = 0;
  CMadeSymbol<RobSymbolPropertiesEx2, RobSymbolProperties2, true> sink(nullptr, pProps);
  return RecordStatus(ReadProperties(parts, version, cursor, pProps->type, sink), site);
}

CStatus SymbolRecordFault(const CStatus& parsed, CMessage message) {
  // A text the format does not allow is the answer's fault.
  return Fault(parsed.Hr() == E_INVALIDARG ? E_FAIL : parsed.Hr(), message);
}

bool ParseFormatVersion(WireCursor<OLECHAR>& cursor, int* pVersion) {
  *pVersion = 0;
  if (cursor.Peek() != OLECHAR('#')) return true;
  LONG version = 0;
  size_t used = 0;
  WireScan(cursor, WIRE_SCAN_FORMAT("#%d;%n"), &version, &used);
  if (used == 0) return false;
  *pVersion = version;
  return true;
}
