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
WIRE_ALWAYS_INLINE bool ReadLong(WireCursor<OLECHAR>& cursor, LONG* value) {
  uint32_t bits = 0;
  if (!ReadBits(cursor, &bits)) return false;
  *value = static_cast<LONG>(static_cast<int32_t>(bits));
  return true;
}
WIRE_ALWAYS_INLINE bool ReadULong(WireCursor<OLECHAR>& cursor, ULONG* value) {
  uint32_t bits = 0;
  if (!ReadBits(cursor, &bits)) return false;
  *value = bits;
  return true;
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

BSTR NewText(Utf16View text) { return SysAllocStringLen(text.data(), static_cast<UINT>(text.size())); }

// kKeep: the record is made (texts allocated); otherwise it is only checked,
// with the same verdict on every text, and nothing is allocated.
template <bool kKeep>
HRESULT ReadTextPart(int parts, int bit, size_t maxLength, WireCursor<OLECHAR>& cursor, BSTR* text) {
  *text = nullptr;
  if ((parts & bit) == 0) return S_OK;
  Utf16View field;
  if (!ReadPartField(cursor, maxLength, &field)) return E_INVALIDARG;
  if (!kKeep) return S_OK;
  *text = NewText(field);
  return *text != nullptr ? S_OK : E_OUTOFMEMORY;
}

template <bool kKeep>
HRESULT ReadFields(const TypeLayout& layout, int version, bool second, WireCursor<OLECHAR>& cursor, BYTE* block) {
  for (size_t i = 0; i < layout.count; ++i) {
    const FieldSpec& entry = layout.fields[i];
    if (version < entry.fromVersion || version > entry.toVersion) continue;
    LONG number = 0;
    switch (entry.kind) {
      case FieldKind::Int32:
      case FieldKind::Int32Second:
        if (!ReadLong(cursor, &number)) return E_INVALIDARG;
        if (entry.kind == FieldKind::Int32 || second) Store(block, entry.offset, number);
        break;
      case FieldKind::Int16:
      case FieldKind::NDim:
        if (!ReadLong(cursor, &number)) return E_INVALIDARG;
        if (entry.kind == FieldKind::NDim && (number < 0 || number > kMaxDims)) return E_INVALIDARG;
        Store(block, entry.offset, static_cast<SHORT>(number));
        break;
      case FieldKind::UInt32: {
        ULONG value = 0;
        if (!ReadULong(cursor, &value)) return E_INVALIDARG;
        Store(block, entry.offset, value);
        break;
      }
      case FieldKind::Text:
      case FieldKind::Skip: {
        Utf16View field;
        if (!ReadTextField(cursor, &field)) return E_INVALIDARG;
        if (entry.kind == FieldKind::Skip || !kKeep) break;
        const BSTR text = NewText(field);
        if (text == nullptr) return E_OUTOFMEMORY;
        Store(block, entry.offset, text);
        break;
      }
      case FieldKind::Dims: {
        const SHORT ndim = Load<SHORT>(block, entry.ndimOffset);
        for (SHORT d = 0; d < ndim; ++d) {
          if (!ReadLong(cursor, &number)) return E_INVALIDARG;
          Store(block, entry.offset + d * sizeof(LONG), number);
        }
        break;
      }
    }
  }
  return S_OK;
}

template <class Ex, class Block, bool kKeep = true>
HRESULT ReadProperties(int parts, int version, WireCursor<OLECHAR>& cursor, Ex* props, bool second) {
  props->pProps = nullptr;
  props->named = 0;
  if ((parts & RobSymbolPart_Props) == 0) return S_OK;
  const TypeLayout* layout = FindLayout(props->type);
  if (layout == nullptr) return E_INVALIDARG;
  // A record only checked reads its numbers into a block of its own.
  Block scratch;
  void* block = &scratch;
  if (kKeep) {
    block = CoTaskMemAlloc(sizeof(Block));
    if (block == nullptr) return E_OUTOFMEMORY;
    props->pProps = static_cast<Block*>(block);
  }
  std::memset(block, 0, sizeof(Block));
  LONG named = 0;
  if (!ReadLong(cursor, &named)) return E_INVALIDARG;
  props->named = named;
  return ReadFields<kKeep>(*layout, EffectiveVersion(version), second, cursor, static_cast<BYTE*>(block));
}

// A part reader's HRESULT as a status without a message: the unpack that
// reads the record names it (SymbolRecordFault).
CStatus RecordStatus(HRESULT hr, CSite site) {
  return SUCCEEDED(hr) ? Ok() : CStatus::Failed(hr, Utf16String(), site.line);
}

template <bool kKeep = true>
HRESULT NameOf(int parts, int version, WireCursor<OLECHAR>& cursor, RobSymbol* pSymbol) {
  if (pSymbol == nullptr) return E_POINTER;
  return ReadTextPart<kKeep>(parts, RobSymbolPart_Name, kNameMax, cursor, &pSymbol->name);
}

template <bool kKeep = true>
HRESULT UrlOf(int parts, int version, WireCursor<OLECHAR>& cursor, RobSymbol* pSymbol) {
  if (pSymbol == nullptr) return E_POINTER;
  return ReadTextPart<kKeep>(parts, RobSymbolPart_URL, kUrlMax, cursor, &pSymbol->symbolURL);
}

HRESULT TypeOf(int parts, int version, WireCursor<OLECHAR>& cursor, RobSymbol* pSymbol) {
  if (pSymbol == nullptr) return E_POINTER;
  pSymbol->props.type = RobSymbolType_NoSymbol;
  if ((parts & RobSymbolPart_Type) == 0) return S_OK;
  Utf16View code;
  if (!ReadPartField(cursor, kTypeCodeMax, &code)) return E_INVALIDARG;
  const TypeLayout* layout = FindLayout(code);
  if (layout == nullptr) return E_INVALIDARG;
  pSymbol->props.type = layout->type;
  return S_OK;
}

template <bool kKeep = true>
HRESULT PropertiesOf(int parts, int version, WireCursor<OLECHAR>& cursor, RobSymbol* pSymbol) {
  if (pSymbol == nullptr) return E_POINTER;
  return ReadProperties<RobSymbolPropertiesEx, RobSymbolProperties, kKeep>(parts, version, cursor, &pSymbol->props,
                                                                           false);
}

HRESULT Properties2Of(int parts, int version, WireCursor<OLECHAR>& cursor, RobSymbolPropertiesEx2* pProps) {
  if (pProps == nullptr) return E_POINTER;
  return ReadProperties<RobSymbolPropertiesEx2, RobSymbolProperties2>(parts, version, cursor, pProps, true);
}

template <bool kKeep = true>
HRESULT SymbolOf(int parts, int version, WireCursor<OLECHAR>& cursor, RobSymbol* pSymbol) {
  if (pSymbol == nullptr) return E_POINTER;
  // Empty first, so that a record refused half-way can be freed as it is.
  std::memset(pSymbol, 0, sizeof(*pSymbol));
  HRESULT hr = NameOf<kKeep>(parts, version, cursor, pSymbol);
  if (SUCCEEDED(hr)) hr = UrlOf<kKeep>(parts, version, cursor, pSymbol);
  if (SUCCEEDED(hr)) hr = TypeOf(parts, version, cursor, pSymbol);
  if (SUCCEEDED(hr)) hr = PropertiesOf<kKeep>(parts, version, cursor, pSymbol);
  return FAILED(hr) ? hr : S_OK;
}

}  // namespace

CStatus ParseSymbol(int parts, int version, WireCursor<OLECHAR>& cursor, RobSymbol* pSymbol, CSite site) {
  return RecordStatus(SymbolOf(parts, version, cursor, pSymbol), site);
}
CStatus CheckSymbol(int parts, int version, WireCursor<OLECHAR>& cursor, CSite site) {
  RobSymbol scratch;
  return RecordStatus(SymbolOf<false>(parts, version, cursor, &scratch), site);
}
CStatus ParseSymbolName(int parts, int version, WireCursor<OLECHAR>& cursor, RobSymbol* pSymbol, CSite site) {
  return RecordStatus(NameOf(parts, version, cursor, pSymbol), site);
}
CStatus ParseSymbolURL(int parts, int version, WireCursor<OLECHAR>& cursor, RobSymbol* pSymbol, CSite site) {
  return RecordStatus(UrlOf(parts, version, cursor, pSymbol), site);
}
CStatus ParseSymbolType(int parts, int version, WireCursor<OLECHAR>& cursor, RobSymbol* pSymbol, CSite site) {
  return RecordStatus(TypeOf(parts, version, cursor, pSymbol), site);
}
CStatus ParseSymbolProperties(int parts, int version, WireCursor<OLECHAR>& cursor, RobSymbol* pSymbol, CSite site) {
  return RecordStatus(PropertiesOf(parts, version, cursor, pSymbol), site);
}
CStatus ParseSymbolProperties2(int parts, int version, WireCursor<OLECHAR>& cursor, RobSymbolPropertiesEx2* pProps,
                               CSite site) {
  return RecordStatus(Properties2Of(parts, version, cursor, pProps), site);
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
