#pragma once
// What the owners of the symbol records release: CRecord<RobSymbol>,
// CRecord<RobSymbolPropertiesEx> and CRecord<RobSymbolPropertiesEx2> free
// the strings and the properties block with the strings of its type. The
// properties owners free those strings too, not only the block, so a record
// refused half-way leaks nothing.
//
// Include this header wherever one of these owners is used, so every user
// sees the same class.
#include <cstring>

#include "base/com/Record.h"
#include "symbols/SymbolRecord.h"

template <>
struct CRecordTraits<RobSymbol> {
  static void Init(RobSymbol&) {}
  static void Clear(RobSymbol& value) {
    FreeRobSymbol(&value);
    std::memset(&value, 0, sizeof(value));
  }
};

template <>
struct CRecordTraits<RobSymbolPropertiesEx> {
  static void Init(RobSymbolPropertiesEx&) {}
  static void Clear(RobSymbolPropertiesEx& value) {
    FreeRobSymbolProperties(value.type, value.pProps);
    std::memset(&value, 0, sizeof(value));
  }
};

template <>
struct CRecordTraits<RobSymbolPropertiesEx2> {
  static void Init(RobSymbolPropertiesEx2&) {}
  static void Clear(RobSymbolPropertiesEx2& value) {
    FreeRobSymbolProperties(value.type, value.pProps);
    std::memset(&value, 0, sizeof(value));
  }
};
