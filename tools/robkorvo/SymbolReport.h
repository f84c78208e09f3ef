#pragma once
// Symbol records as the client shows them: the type names, and each type's
// properties as JSON fields. They are freed by their owners (base/records).
#include <windows.h>
#include <oleauto.h>

#include <nlohmann/json.hpp>

#include "RobKorvoModule.h"

using Report = nlohmann::ordered_json;

// "procedure", "record component" ...; null for a code without a name.
const char* SymbolTypeName(RobSymbolType type);
// The name, or the number of a code without one.
Report SymbolTypeJson(RobSymbolType type);

// The data type name of the properties of that type; null for a type
// without one, or without properties.
BSTR DataTypeOf(const RobSymbolPropertiesEx& props);

// The fields of the type's properties, by the same keys for every record of
// that type; null without a block. The first form has no task_var (null).
Report PropertiesJson(RobSymbolType type, const RobSymbolProperties* block);
Report PropertiesJson(RobSymbolType type, const RobSymbolProperties2* block);

// A found symbol: name, symbol_url, symbol_type, named and properties, each
// null where the answer's output level left that part out.
Report SymbolRecordJson(const RobSymbol& symbol);
