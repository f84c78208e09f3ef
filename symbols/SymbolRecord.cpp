/*
 * Decodes symbol records from ';'-separated text into structures with BSTR strings and a CoTaskMem
 * properties block, and copies and frees such records. Tables give the fields of a symbol type in
 * wire order, and one set of functions walks them to read, copy and release a block. ParseSymbol
 * runs name, URL, type code and properties in that order, because the type just read selects the
 * table for the properties. A failed read leaves a partly filled record that its owner can free,
 * since the record and block are zeroed before anything is stored.
 */
#include "symbols/SymbolRecord.h"

#include <objbase.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include "base/com/Utf16.h"

namespace {


// Both unions are read and freed through one layout table, so the members
// they share must sit at the same place, and the block has one size.
static_assert(sizeof(RobSymbolProperties) == sizeof(RobSymbolProperties2), "one block size serves both unions");
// kVariable takes its offsets from RobVariable but also fills RobVariable2 blocks. If one of these
// fields moved, the second version would be written, and its strings freed, at wrong places.
static_assert(offsetof(RobVariable, linked) == offsetof(RobVariable2, linked) &&
                  offsetof(RobVariable, local) == offsetof(RobVariable2, local) &&
                  offsetof(RobVariable, typurl) == offsetof(RobVariable2, typurl) &&
                  offsetof(RobVariable, dattyp) == offsetof(RobVariable2, dattyp) &&
                  offsetof(RobVariable, ndim) == offsetof(RobVariable2, ndim) &&
                  offsetof(RobVariable, dim) == offsetof(RobVariable2, dim) &&
                  offsetof(RobVariable, ro) == offsetof(RobVariable2, ro) &&
                  offsetof(RobVariable, storage) == offsetof(RobVariable2, storage) &&
                  offsetof(RobVariable, heap) == offsetof(RobVariable2, heap),
              "RobVariable2 begins with the fields of RobVariable");
// Integer and enumeration fields are stored as 32 bits, 16-bit fields as SHORT.
static_assert(sizeof(LONG) == 4 && sizeof(ULONG) == 4 && sizeof(SHORT) == 2, "Windows widths");
// ReadFields stores enumerations as a LONG of four bytes; a narrower enumeration would let that
// store overwrite its neighbour.
static_assert(sizeof(RobSymbolValueType) == 4 && sizeof(RobSymbolStorage) == 4 &&
                  sizeof(RobSymbolBuiltinType) == 4 && sizeof(RobSymbolTransferMode) == 4,
              "enumeration fields are 32 bits");
// The Dims step advances by sizeof(LONG) per dimension and loads ndim as a SHORT, so both widths
// must match.
static_assert(sizeof(RobConstant{}.dim[0]) == sizeof(LONG) && sizeof(RobConstant{}.ndim) == sizeof(SHORT),
              "dim holds 32-bit values, ndim is 16 bits");

// The limits count characters without the closing ';': a name of 39 is accepted, and one of 40 is
// refused rather than cut.
constexpr size_t kNameMax = 39;
constexpr size_t kUrlMax = 299;
constexpr size_t kTypeCodeMax = 9;
// Bounds ndim on input, and with it the number of values the Dims step writes.
constexpr SHORT kMaxDims = 3;
// Raise this together with new table entries: a higher version in an answer is read as this one.
constexpr int kNewestVersion = 2;

// How one field of the properties part is read and where it is stored.
enum class FieldKind : unsigned char {
  Int32,       // "%d;" (the "%ld;" fields too: 32 bits on both builds)
  Int16,       // "%d;", stored in 16 bits
  NDim,        // "%d;", stored in 16 bits; 0 to 3
  UInt32,      // "%lu;"
  Text,        // every character up to ';' (none included): a BSTR
  Skip,        // every character up to ';', dropped
  Dims,        // `ndim` further "%d;" fields into dim[0] ...
  Int32Second  // "%d;", kept by ParseSymbolProperties2 only (`taskvar`)
};

// One step of a layout table. The entry applies when fromVersion <= version <= toVersion, both
// ends included.
struct FieldSpec {
  FieldKind kind;
  // One byte, and the helpers below cast to it, so a field must lie within the first 256 bytes of
  // the block.
  unsigned char offset;      // in the member record, which starts the block
  unsigned char ndimOffset;  // Dims: where `ndim` was stored
  signed char fromVersion;
  signed char toVersion;
};

// The default range 0 to kNewestVersion covers every value EffectiveVersion returns, so such a
// field is present in all versions.
constexpr FieldSpec Field(FieldKind kind, size_t offset, int fromVersion = 0, int toVersion = kNewestVersion) {
  return FieldSpec{kind, static_cast<unsigned char>(offset), 0, static_cast<signed char>(fromVersion),
                   static_cast<signed char>(toVersion)};
}
// I, H and T are shorthands for fields sent in every version: 32-bit number, 16-bit number and
// text.
constexpr FieldSpec I(size_t offset) { return Field(FieldKind::Int32, offset); }
constexpr FieldSpec H(size_t offset) { return Field(FieldKind::Int16, offset); }
constexpr FieldSpec T(size_t offset) { return Field(FieldKind::Text, offset); }
// Needs the offset of ndim as well, because the number of values is known only from the block
// while reading. The ndim entry must therefore stand earlier in the same table.
constexpr FieldSpec Dims(size_t dimOffset, size_t ndimOffset) {
  return FieldSpec{FieldKind::Dims, static_cast<unsigned char>(dimOffset), static_cast<unsigned char>(ndimOffset), 0,
                   kNewestVersion};
}

#define ROB_AT(record, field) offsetof(record, field)

// The fields after `named`, in the order sent.
constexpr FieldSpec kAtomic[] = {
    I(ROB_AT(RobAtomic, size)),    I(ROB_AT(RobAtomic, valtyp)), T(ROB_AT(RobAtomic, typurl)),
    T(ROB_AT(RobAtomic, dattyp)),  I(ROB_AT(RobAtomic, storage)), I(ROB_AT(RobAtomic, arltyp)),
    I(ROB_AT(RobAtomic, key)),
};
// A table may have no text field at all, as here; copying and freeing then deal with the bare
// block.
constexpr FieldSpec kRecord[] = {
    I(ROB_AT(RobRecord, local)),   I(ROB_AT(RobRecord, size)),   I(ROB_AT(RobRecord, valtyp)),
    H(ROB_AT(RobRecord, ncom)),    I(ROB_AT(RobRecord, storage)), I(ROB_AT(RobRecord, arltyp)),
    I(ROB_AT(RobRecord, key)),
};
constexpr FieldSpec kAlias[] = {
    I(ROB_AT(RobAlias, linked)),   I(ROB_AT(RobAlias, local)),   T(ROB_AT(RobAlias, typurl)),
    T(ROB_AT(RobAlias, dattyp)),   I(ROB_AT(RobAlias, storage)), I(ROB_AT(RobAlias, arltyp)),
    I(ROB_AT(RobAlias, key)),
};
// Table order is wire order, not the order of the structure's members; swapping two entries shifts
// the meaning of the fields after them.
constexpr FieldSpec kRecordComponent[] = {
    I(ROB_AT(RobRecordComponent, linked)), T(ROB_AT(RobRecordComponent, typurl)),
    T(ROB_AT(RobRecordComponent, dattyp)), H(ROB_AT(RobRecordComponent, comnum)),
    I(ROB_AT(RobRecordComponent, offset)),
};
// storage and heap lie between ndim and the dimensions. With ndim 0 the record ends after heap.
constexpr FieldSpec kConstant[] = {
    I(ROB_AT(RobConstant, linked)),  I(ROB_AT(RobConstant, local)),
    T(ROB_AT(RobConstant, typurl)),  T(ROB_AT(RobConstant, dattyp)),
    Field(FieldKind::NDim, ROB_AT(RobConstant, ndim)), I(ROB_AT(RobConstant, storage)),
    I(ROB_AT(RobConstant, heap)),    Dims(ROB_AT(RobConstant, dim), ROB_AT(RobConstant, ndim)),
};
// taskvar comes last and only from version 2. Its offset is taken from RobVariable2, and the first
// version's reader consumes the field without storing it.
constexpr FieldSpec kVariable[] = {
    I(ROB_AT(RobVariable, linked)),  I(ROB_AT(RobVariable, local)),
    T(ROB_AT(RobVariable, typurl)),  T(ROB_AT(RobVariable, dattyp)),
    Field(FieldKind::NDim, ROB_AT(RobVariable, ndim)), I(ROB_AT(RobVariable, ro)),
    I(ROB_AT(RobVariable, storage)), I(ROB_AT(RobVariable, heap)),
    Dims(ROB_AT(RobVariable, dim), ROB_AT(RobVariable, ndim)),
    Field(FieldKind::Int32Second, ROB_AT(RobVariable2, taskvar), 2),
};
// taskpers sits in the middle from version 1 on. A version 0 record has no placeholder for it: the
// text after local is already typurl.
constexpr FieldSpec kPersistent[] = {
    I(ROB_AT(RobPersistent, linked)),  I(ROB_AT(RobPersistent, local)),
    Field(FieldKind::Int32, ROB_AT(RobPersistent, taskpers), 1),
    T(ROB_AT(RobPersistent, typurl)),  T(ROB_AT(RobPersistent, dattyp)),
    Field(FieldKind::NDim, ROB_AT(RobPersistent, ndim)), I(ROB_AT(RobPersistent, ro)),
    I(ROB_AT(RobPersistent, storage)), I(ROB_AT(RobPersistent, heap)),
    Dims(ROB_AT(RobPersistent, dim), ROB_AT(RobPersistent, ndim)),
};
// ndim is a plain 16-bit number here: no dimension values follow, so the 0 to 3 limit is not
// applied.
constexpr FieldSpec kParameter[] = {
    I(ROB_AT(RobParameter, linked)), T(ROB_AT(RobParameter, typurl)), T(ROB_AT(RobParameter, dattyp)),
    I(ROB_AT(RobParameter, required)), I(ROB_AT(RobParameter, mode)), H(ROB_AT(RobParameter, ndim)),
    H(ROB_AT(RobParameter, parnum)), H(ROB_AT(RobParameter, altnum)), I(ROB_AT(RobParameter, heap)),
};
constexpr FieldSpec kFunction[] = {
    I(ROB_AT(RobFunction, linked)), I(ROB_AT(RobFunction, local)), T(ROB_AT(RobFunction, typurl)),
    T(ROB_AT(RobFunction, dattyp)), H(ROB_AT(RobFunction, npar)),  I(ROB_AT(RobFunction, key)),
    I(ROB_AT(RobFunction, storage)),
};
constexpr FieldSpec kProcedure[] = {
    I(ROB_AT(RobProcedure, local)), H(ROB_AT(RobProcedure, npar)), I(ROB_AT(RobProcedure, key)),
    I(ROB_AT(RobProcedure, storage)),
};
constexpr FieldSpec kTrap[] = {
    I(ROB_AT(RobTrap, local)), I(ROB_AT(RobTrap, key)), I(ROB_AT(RobTrap, storage)),
};
// A version 0 record has one more field between changed and change_count. It has to be consumed,
// or it would be taken for the change count.
constexpr FieldSpec kModule[] = {
    I(ROB_AT(RobModule, sysmod)),   I(ROB_AT(RobModule, encode)),   I(ROB_AT(RobModule, noview)),
    I(ROB_AT(RobModule, nostepin)), I(ROB_AT(RobModule, viewonly)), I(ROB_AT(RobModule, readonly)),
    T(ROB_AT(RobModule, filnam)),   I(ROB_AT(RobModule, m_time)),   I(ROB_AT(RobModule, changed)),
    Field(FieldKind::Skip, 0, 0, 0),
    Field(FieldKind::UInt32, ROB_AT(RobModule, change_count)),
};
// Version 0 sends three fields before the count, which are dropped; from version 1 on the change
// count directly follows `named`.
constexpr FieldSpec kTask[] = {
    Field(FieldKind::Skip, 0, 0, 0), Field(FieldKind::Skip, 0, 0, 0), Field(FieldKind::Skip, 0, 0, 0),
    Field(FieldKind::UInt32, ROB_AT(RobTask, change_count)),
};

#undef ROB_AT

// Ties a wire code to a symbol type and its fields. A null table with count 0 is valid: such a
// type carries only `named`, as in "LAB;0;".
struct TypeLayout {
  Utf16View code;
  RobSymbolType type;
  const FieldSpec* fields;
  size_t count;
};

// Deduces the count from the array, so adding a field to a table needs no second edit.
template <size_t N>
constexpr TypeLayout Layout(Utf16View code, RobSymbolType type, const FieldSpec (&fields)[N]) {
  return TypeLayout{code, type, fields, N};
}

// Every type a record can carry. Fields not sent (refcount, taskpers before
// version 1, taskvar before version 2, dim beyond ndim, dummy) stay 0 from
// the zeroed block.
const TypeLayout kTypes[] = {
    Layout(OLESTR("ATM"), RobSymbolType_Atomic, kAtomic),
    Layout(OLESTR("REC"), RobSymbolType_Record, kRecord),
    Layout(OLESTR("ALI"), RobSymbolType_Alias, kAlias),
    Layout(OLESTR("RCP"), RobSymbolType_RecordComponent, kRecordComponent),
    Layout(OLESTR("CON"), RobSymbolType_Constant, kConstant),
    Layout(OLESTR("VAR"), RobSymbolType_Variable, kVariable),
    Layout(OLESTR("PER"), RobSymbolType_Persistent, kPersistent),
    Layout(OLESTR("PAR"), RobSymbolType_Parameter, kParameter),
    TypeLayout{OLESTR("LAB"), RobSymbolType_Label, nullptr, 0},
    TypeLayout{OLESTR("FOR"), RobSymbolType_For, nullptr, 0},
    Layout(OLESTR("FUN"), RobSymbolType_Function, kFunction),
    Layout(OLESTR("PRC"), RobSymbolType_Procedure, kProcedure),
    Layout(OLESTR("TRP"), RobSymbolType_Trap, kTrap),
    Layout(OLESTR("MOD"), RobSymbolType_Module, kModule),
    Layout(OLESTR("TSK"), RobSymbolType_Task, kTask),
};

// Lookup for reading properties, copying and freeing, where only the stored type is known. Null
// for a type without an entry, NoSymbol among them.
const TypeLayout* FindLayout(RobSymbolType type) {
  for (const TypeLayout& layout : kTypes) {
    if (layout.type == type) return &layout;
  }
  return nullptr;
}

// Lookup for parsing. The whole code must match, so "VARX" finds nothing even though it begins
// with "VAR".
const TypeLayout* FindLayout(Utf16View code) {
  for (const TypeLayout& layout : kTypes) {
    if (layout.code == code) return &layout;
  }
  return nullptr;
}

// Clamps to the versions the tables know: -1 is read as 0, and 7 as 2.
int EffectiveVersion(int version) { return version < 0 ? 0 : version > kNewestVersion ? kNewestVersion : version; }

// The type of value decides how many bytes are written, so callers must pass exactly the field's
// width. memcpy avoids alignment and aliasing trouble with raw offsets.
template <class V>
void Store(BYTE* block, size_t offset, V value) {
  std::memcpy(block + offset, &value, sizeof(value));
}
// Counterpart of Store: V must be the type the field was stored with.
template <class V>
V Load(const BYTE* block, size_t offset) {
  V value;
  std::memcpy(&value, block + offset, sizeof(value));
  return value;
}

// "%d;" / "%lu;": the cursor's %d and %lu (white space, sign, wrap to 32
// bits), then the ';'. A field of plain digits, as nearly every one is, is
// read here in one loop with the same result; anything else goes to the
// cursor. The cursor stays where it was when the field is refused.
bool ReadBits(CRobSymbolCursor& cursor, uint32_t* value) {
  const OLECHAR* const start = cursor.Here();
  const OLECHAR* const end = cursor.End();
  const OLECHAR* p = start;
  // Unsigned arithmetic wraps modulo 2^32, so "4294967297;" gives 1 without undefined overflow.
  uint32_t bits = 0;
  while (p != end && *p >= OLECHAR('0') && *p <= OLECHAR('9')) bits = bits * 10u + uint32_t(*p++ - OLECHAR('0'));
  // Needs at least one digit and a ';' right behind the digits. "42;" advances by 3; "-5;" has no
  // leading digit and takes the slower path below.
  if (p != start && p != end && *p == OLECHAR(';')) {
    cursor.Advance(size_t(p - start) + 1);
    *value = bits;
    return true;
  }
  // The cursor's number reader may succeed before the ';' turns out to be absent, so the start is
  // kept to undo that.
  const size_t position = cursor.Position();
  if (!cursor.ReadUInt32(bits) || !cursor.Literal(OLECHAR(';'))) {
    cursor.Seek(position);
    return false;
  }
  *value = bits;
  return true;
}
// Keeps the bit pattern: "4294967295;" and "-1;" both give -1.
bool ReadLong(CRobSymbolCursor& cursor, LONG* value) {
  uint32_t bits = 0;
  if (!ReadBits(cursor, &bits)) return false;
  *value = static_cast<LONG>(static_cast<int32_t>(bits));
  return true;
}
// The same bits without a sign, so "-1;" gives 4294967295.
bool ReadULong(CRobSymbolCursor& cursor, ULONG* value) {
  uint32_t bits = 0;
  if (!ReadBits(cursor, &bits)) return false;
  *value = bits;
  return true;
}

// The first ';' or NUL from p on, or end. Eight units a step with SSE2,
// which every x86-64 build has; the scalar loop covers the rest.
const OLECHAR* FindFieldEnd(const OLECHAR* p, const OLECHAR* end) {
#ifdef __SSE2__
  const __m128i semicolon = _mm_set1_epi16(';');
  const __m128i zero = _mm_setzero_si128();
  // A load takes 16 bytes, so at least eight units must remain; a shorter tail goes to the scalar
  // loop and nothing past end is read.
  while (end - p >= 8) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // The byte mask has two bits per unit. A hit in unit 3 sets bits 6 and 7, so the lowest set
    // bit is 6, and 6 / 2 gives the unit.
    const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(units, semicolon), _mm_cmpeq_epi16(units, zero)));
    // __builtin_ctz is undefined for 0, hence the test first. The lowest bit belongs to the
    // earliest hit.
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
bool ReadUpToSemicolon(CRobSymbolCursor& cursor, Utf16View* field, bool allowEmpty = false) {
  const OLECHAR* const start = cursor.Here();
  const OLECHAR* const end = cursor.End();
  const OLECHAR* const p = FindFieldEnd(start, end);
  // p == end must be tested before *p is read. The view handed out points into the answer's text,
  // so it must not outlive it.
  if (p == end || *p != OLECHAR(';') || (p == start && !allowEmpty)) return false;
  *field = Utf16View(start, size_t(p - start));
  // The extra 1 steps over the ';', leaving the cursor on the next field.
  cursor.Advance(size_t(p - start) + 1);
  return true;
}

// A text field of the properties part: every character up to the next ';',
// none included, then the ';'.
bool ReadTextField(CRobSymbolCursor& cursor, Utf16View* field) { return ReadUpToSemicolon(cursor, field, true); }

// A name, URL or type code: "%[^;];" with one character at least and at most
// maxLength. The cursor stays where it was when the field is refused.
bool ReadPartField(CRobSymbolCursor& cursor, size_t maxLength, Utf16View* field) {
  const size_t start = cursor.Position();
  Utf16View text;
  if (!ReadUpToSemicolon(cursor, &text)) return false;
  if (text.size() > maxLength) {
    // ReadUpToSemicolon has already moved past the field, so the refusal has to put the cursor
    // back.
    cursor.Seek(start);
    return false;
  }
  *field = text;
  return true;
}

// An empty field yields an empty but non-null BSTR, so a null result means only that the
// allocation failed.
BSTR NewText(Utf16View text) { return SysAllocStringLen(text.data(), static_cast<UINT>(text.size())); }

// Reads one optional text part. An unset bit consumes nothing and succeeds with a null string, so
// callers cannot take null for an error.
HRESULT ReadTextPart(int parts, int bit, size_t maxLength, CRobSymbolCursor& cursor, BSTR* text) {
  *text = nullptr;
  if ((parts & bit) == 0) return S_OK;
  Utf16View field;
  if (!ReadPartField(cursor, maxLength, &field)) return E_INVALIDARG;
  *text = NewText(field);
  return *text != nullptr ? S_OK : E_OUTOFMEMORY;
}

// Walks the table and the text in step. On failure it returns at once and frees nothing: the
// strings stored so far belong to the block and go with its owner.
HRESULT ReadFields(const TypeLayout& layout, int version, bool second, CRobSymbolCursor& cursor, BYTE* block) {
  for (size_t i = 0; i < layout.count; ++i) {
    const FieldSpec& entry = layout.fields[i];
    // A field foreign to this version is not in the text, so neither the cursor nor the block is
    // touched.
    if (version < entry.fromVersion || version > entry.toVersion) continue;
    LONG number = 0;
    switch (entry.kind) {
      case FieldKind::Int32:
      case FieldKind::Int32Second:
        if (!ReadLong(cursor, &number)) return E_INVALIDARG;
        // The value is consumed in either case, so the cursor stays in step; only the second
        // version stores taskvar.
        if (entry.kind == FieldKind::Int32 || second) Store(block, entry.offset, number);
        break;
      case FieldKind::Int16:
      case FieldKind::NDim:
        if (!ReadLong(cursor, &number)) return E_INVALIDARG;
        // Tested before the cast to 16 bits; otherwise 65537 would become 1 and pass as a valid
        // dimension count.
        if (entry.kind == FieldKind::NDim && (number < 0 || number > kMaxDims)) return E_INVALIDARG;
        // Int16 fields have no range check: the cast keeps the low 16 bits.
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
        // Leaves the switch, not the loop: the text is already consumed, and no string is
        // allocated for it.
        if (entry.kind == FieldKind::Skip) break;
        const BSTR text = NewText(field);
        if (text == nullptr) return E_OUTOFMEMORY;
        // From here the block owns the string, and FreeBlock finds it through the same table
        // entry.
        Store(block, entry.offset, text);
        break;
      }
      case FieldKind::Dims: {
        // Already limited to 0 to 3 by the NDim step. With ndim 2, "4;5;" stores 4 and 5 at dim[0]
        // and dim[1].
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

// props->type must be set before the call, since it selects the layout. Ex is the outer record and
// Block the union it points to; `second` tells whether taskvar is kept.
template <class Ex, class Block>
HRESULT ReadProperties(int parts, int version, CRobSymbolCursor& cursor, Ex* props, bool second) {
  // Overwritten without freeing, so a block already attached must be released by the caller
  // beforehand.
  props->pProps = nullptr;
  props->named = 0;
  if ((parts & RobSymbolPart_Props) == 0) return S_OK;
  const TypeLayout* layout = FindLayout(props->type);
  // A mask with properties but no type part ends here, because the type is then NoSymbol. Nothing
  // has been allocated yet.
  if (layout == nullptr) return E_INVALIDARG;
  void* block = CoTaskMemAlloc(sizeof(Block));
  if (block == nullptr) return E_OUTOFMEMORY;
  // Needed for freeing as well as for fields not sent: after a refusal, the text slots not reached
  // must be null.
  std::memset(block, 0, sizeof(Block));
  // Attached before the first field is read, so a later failure leaves the block with the record
  // for its owner to free.
  props->pProps = static_cast<Block*>(block);
  LONG named = 0;
  if (!ReadLong(cursor, &named)) return E_INVALIDARG;
  props->named = named;
  return ReadFields(*layout, EffectiveVersion(version), second, cursor, static_cast<BYTE*>(block));
}

// type must be the one the block was filled for, because it tells which slots hold strings. For a
// type without a layout only the block itself is released.
void FreeBlock(RobSymbolType type, void* block) {
  if (block == nullptr) return;
  if (const TypeLayout* layout = FindLayout(type)) {
    for (size_t i = 0; i < layout->count; ++i) {
      const FieldSpec& entry = layout->fields[i];
      // SysFreeString accepts null, so slots that were not reached need no test.
      if (entry.kind == FieldKind::Text) SysFreeString(Load<BSTR>(static_cast<BYTE*>(block), entry.offset));
    }
  }
  CoTaskMemFree(block);
}

// A null string copies to null and counts as success; false means only a failed allocation.
bool CopyText(BSTR text, BSTR* copy) {
  *copy = nullptr;
  if (text == nullptr) return true;
  // By bytes, so that an odd byte length survives the copy.
  *copy = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(text), SysStringByteLen(text));
  return *copy != nullptr;
}

// A new block with the bytes of source and its own copies of the strings of
// its type; null when any allocation fails (nothing is kept then).
void* CopyBlock(RobSymbolType type, const void* source) {
  void* block = CoTaskMemAlloc(sizeof(RobSymbolProperties));
  if (block == nullptr) return nullptr;
  // Brings over the numbers, but also the source's string pointers, which must not stay in the
  // copy.
  std::memcpy(block, source, sizeof(RobSymbolProperties));
  const TypeLayout* layout = FindLayout(type);
  // Without a layout no strings are known, so the bytes alone are the copy.
  if (layout == nullptr) return block;
  BYTE* bytes = static_cast<BYTE*>(block);
  // All text slots are cleared before the first string is copied. Otherwise a failure half-way
  // would make FreeBlock release strings that still belong to the source.
  for (size_t i = 0; i < layout->count; ++i) {
    if (layout->fields[i].kind == FieldKind::Text) Store<BSTR>(bytes, layout->fields[i].offset, nullptr);
  }
  for (size_t i = 0; i < layout->count; ++i) {
    const FieldSpec& entry = layout->fields[i];
    if (entry.kind != FieldKind::Text) continue;
    BSTR copy = nullptr;
    if (!CopyText(Load<BSTR>(static_cast<const BYTE*>(source), entry.offset), &copy)) {
      // Releases the strings copied so far and the block; the remaining slots are null.
      FreeBlock(type, block);
      return nullptr;
    }
    Store(bytes, entry.offset, copy);
  }
  return block;
}

}  // namespace

// Reads the parts selected by the mask. With all four, "lab1;url1;LAB;0;" gives the name lab1, the
// URL url1, the label type and a zeroed block. The record must own nothing on entry, since it is
// overwritten without freeing.
HRESULT CRobSymbolUtils::ParseSymbol(int parts, int version, CRobSymbolCursor& cursor, RobSymbol* pSymbol) {
  if (pSymbol == nullptr) return E_POINTER;
  // Empty first, so that a record refused half-way can be freed as it is.
  std::memset(pSymbol, 0, sizeof(*pSymbol));
  // The sequence is the wire order, and each step runs only if those before it succeeded.
  HRESULT hr = ParseSymbolName(parts, version, cursor, pSymbol);
  if (SUCCEEDED(hr)) hr = ParseSymbolURL(parts, version, cursor, pSymbol);
  if (SUCCEEDED(hr)) hr = ParseSymbolType(parts, version, cursor, pSymbol);
  if (SUCCEEDED(hr)) hr = ParseSymbolProperties(parts, version, cursor, pSymbol);
  // Makes any success code a plain S_OK.
  return FAILED(hr) ? hr : S_OK;
}

// version plays no part here: the name has the same form in all formats.
HRESULT CRobSymbolUtils::ParseSymbolName(int parts, int version, CRobSymbolCursor& cursor, RobSymbol* pSymbol) {
  if (pSymbol == nullptr) return E_POINTER;
  return ReadTextPart(parts, RobSymbolPart_Name, kNameMax, cursor, &pSymbol->name);
}

// As with the name, an unselected part leaves the URL null and the cursor in place.
HRESULT CRobSymbolUtils::ParseSymbolURL(int parts, int version, CRobSymbolCursor& cursor, RobSymbol* pSymbol) {
  if (pSymbol == nullptr) return E_POINTER;
  return ReadTextPart(parts, RobSymbolPart_URL, kUrlMax, cursor, &pSymbol->symbolURL);
}

HRESULT CRobSymbolUtils::ParseSymbolType(int parts, int version, CRobSymbolCursor& cursor, RobSymbol* pSymbol) {
  if (pSymbol == nullptr) return E_POINTER;
  // Set first, so that an unselected or refused type leaves a value for which no layout exists.
  pSymbol->props.type = RobSymbolType_NoSymbol;
  if ((parts & RobSymbolPart_Type) == 0) return S_OK;
  Utf16View code;
  // Accepts up to nine characters although the known codes have three; a longer unknown code is
  // refused by the lookup instead.
  if (!ReadPartField(cursor, kTypeCodeMax, &code)) return E_INVALIDARG;
  const TypeLayout* layout = FindLayout(code);
  if (layout == nullptr) return E_INVALIDARG;
  pSymbol->props.type = layout->type;
  return S_OK;
}

// Expects ParseSymbolType to have filled props.type. The false makes a version 2 taskvar be read
// past, as RobVariable has no place for it.
HRESULT CRobSymbolUtils::ParseSymbolProperties(int parts, int version, CRobSymbolCursor& cursor, RobSymbol* pSymbol) {
  if (pSymbol == nullptr) return E_POINTER;
  return ReadProperties<RobSymbolPropertiesEx, RobSymbolProperties>(parts, version, cursor, &pSymbol->props, false);
}

// The caller must set pProps->type itself; this method reads no type code, even when the mask
// contains that part.
HRESULT CRobSymbolUtils::ParseSymbolProperties2(int parts, int version, CRobSymbolCursor& cursor,
                                                RobSymbolPropertiesEx2* pProps) {
  if (pProps == nullptr) return E_POINTER;
  return ReadProperties<RobSymbolPropertiesEx2, RobSymbolProperties2>(parts, version, cursor, pProps, true);
}

bool CRobSymbolUtils::ParseFormatVersion(CRobSymbolCursor& cursor, int* pVersion) {
  *pVersion = 0;
  // The tag is optional: without a '#' the version is 0, the cursor does not move and the call
  // succeeds.
  if (cursor.Peek() != OLECHAR('#')) return true;
  LONG version = 0;
  size_t used = 0;
  WireScan(cursor, WIRE_SCAN_FORMAT("#%d;%n"), &version, &used);
  // `used` is set only after the ';' has matched: "#2;" gives 3, while "#2" leaves 0 and is
  // refused. The conversion count is therefore not needed.
  if (used == 0) return false;
  *pVersion = version;
  return true;
}

// Makes a deep copy. What the destination held before is overwritten, not freed.
HRESULT CopyRobSymbol(RobSymbol* pDestination, const RobSymbol* pSource) {
  if (pDestination == nullptr || pSource == nullptr) return E_POINTER;
  RobSymbol copy = *pSource;
  // The assignment copied the source's pointers. They are cleared before any allocation, so the
  // cleanup below can free only what the copy owns.
  copy.symbolURL = nullptr;
  copy.name = nullptr;
  copy.props.pProps = nullptr;
  bool ok = CopyText(pSource->symbolURL, &copy.symbolURL) && CopyText(pSource->name, &copy.name);
  if (ok && pSource->props.pProps != nullptr) {
    // The type passed must be the source's, since it tells CopyBlock which slots are strings to
    // duplicate.
    copy.props.pProps = static_cast<RobSymbolProperties*>(CopyBlock(pSource->props.type, pSource->props.pProps));
    ok = copy.props.pProps != nullptr;
  }
  if (!ok) {
    FreeRobSymbol(&copy);
    // On failure the destination is zeroed, so freeing it afterwards does nothing.
    std::memset(pDestination, 0, sizeof(*pDestination));
    return E_OUTOFMEMORY;
  }
  *pDestination = copy;
  return S_OK;
}

// Releases the contents but not the structure itself. The pointers are cleared, so a second call
// has nothing to free; the type and `named` keep their values.
void FreeRobSymbol(RobSymbol* pSymbol) {
  if (pSymbol == nullptr) return;
  SysFreeString(pSymbol->symbolURL);
  pSymbol->symbolURL = nullptr;
  SysFreeString(pSymbol->name);
  pSymbol->name = nullptr;
  // The type has to be intact here, because it decides which strings in the block get freed.
  FreeBlock(pSymbol->props.type, pSymbol->props.pProps);
  pSymbol->props.pProps = nullptr;
}

// The pointer is passed by value, so the caller's own copy still points at the freed block and
// must be cleared there.
void FreeRobSymbolProperties(RobSymbolType type, RobSymbolProperties* pProps) { FreeBlock(type, pProps); }

// The second union can use the same release: both have one layout table, and taskvar is a number
// with nothing to free.
void FreeRobSymbolProperties(RobSymbolType type, RobSymbolProperties2* pProps) { FreeBlock(type, pProps); }
