#pragma once
// The layout of a symbol record's properties block, per symbol type: its
// type code on the wire and, in the order sent, each field's kind, place
// and format versions. The one table the record reader, the copy and the
// release all walk, so a field added here is read, copied and freed alike.
#include <windows.h>

#include <cstddef>
#include <cstring>

#include "RobKorvoModule.h"
#include "base/com/Utf16.h"

namespace symbol_layout {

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

struct FieldSpec {
  FieldKind kind;
  unsigned char offset;      // in the member record, which starts the block
  unsigned char ndimOffset;  // Dims: where `ndim` was stored
  signed char fromVersion;
  signed char toVersion;
};

struct TypeLayout {
  Utf16View code;
  RobSymbolType type;
  const FieldSpec* fields;
  size_t count;
};

// A field of a block, by its offset (the block has no alignment to rely on).
template <class V>
void Store(BYTE* block, size_t offset, V value) {
  std::memcpy(block + offset, &value, sizeof(value));
}
template <class V>
V Load(const BYTE* block, size_t offset) {
  V value;
  std::memcpy(&value, block + offset, sizeof(value));
  return value;
}

// The layout of a type or of a type code; null for one without.
const TypeLayout* FindLayout(RobSymbolType type);
const TypeLayout* FindLayout(Utf16View code);

}  // namespace symbol_layout
