#pragma once
// Symbol records as the client holds and shows them: owners that release a
// record's texts and its properties block by the record's type, the type
// names, and each type's properties as JSON fields. The client links nothing
// of the component, so it frees what the component hands out by itself.
#include <windows.h>
#include <oleauto.h>

#include <nlohmann/json.hpp>

#include "RobKorvoModule.h"
#include "base/com/Record.h"

using Report = nlohmann::ordered_json;

// "procedure", "record component" ...; null for a code without a name.
const char* SymbolTypeName(RobSymbolType type);
// The name, or the number of a code without one.
Report SymbolTypeJson(RobSymbolType type);

// The data type name of the properties of that type; null for a type
// without one, or without properties.
BSTR DataTypeOf(const RobSymbolPropertiesEx& props);

// The texts the block of that type owns, then the block; null is allowed.
void FreeSymbolProperties(RobSymbolType type, RobSymbolProperties* block);
void FreeSymbolProperties(RobSymbolType type, RobSymbolProperties2* block);

// The fields of the type's properties, by the same keys for every record of
// that type; null without a block. The first form has no task_var (null).
Report PropertiesJson(RobSymbolType type, const RobSymbolProperties* block);
Report PropertiesJson(RobSymbolType type, const RobSymbolProperties2* block);

// A found symbol: name, symbol_url, symbol_type, named and properties, each
// null where the answer's output level left that part out.
Report SymbolRecordJson(const RobSymbol& symbol);

template <>
struct CRecordTraits<RobSymbol> {
  static void Init(RobSymbol&) {}
  static void Clear(RobSymbol& value) {
    SysFreeString(value.symbolURL);
    SysFreeString(value.name);
    FreeSymbolProperties(value.props.type, value.props.pProps);
    value = RobSymbol{};
  }
};

template <>
struct CRecordTraits<RobSymbolPropertiesEx> {
  static void Init(RobSymbolPropertiesEx&) {}
  static void Clear(RobSymbolPropertiesEx& value) {
    FreeSymbolProperties(value.type, value.pProps);
    value = RobSymbolPropertiesEx{};
  }
};

template <>
struct CRecordTraits<RobSymbolPropertiesEx2> {
  static void Init(RobSymbolPropertiesEx2&) {}
  static void Clear(RobSymbolPropertiesEx2& value) {
    FreeSymbolProperties(value.type, value.pProps);
    value = RobSymbolPropertiesEx2{};
  }
};
