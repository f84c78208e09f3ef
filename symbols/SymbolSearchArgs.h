#pragma once
// The argument strings of the symbol searches: the search properties checked
// and rendered as items, the criteria of each search variant, and the
// ready-made block searches of the routine parameters and record components.
//
// Every string is built whole, without a fixed buffer: a long regular
// expression, data type or URL is sent as it is, never cut (see README.md).
// Texts taken from BSTRs end at their first null, as the controller reads them.
#include <windows.h>

#include "RobKorvoModule.h"
#include "base/com/Utf16.h"
#include "core/Fault.h"

// A symbol-type mask takes the fifteen type bits only.
constexpr ULONG kSymbolTypeMaskLimit = 32768;
// The fixed masks: data objects, parameters and functions; the types with a key.
constexpr ULONG kDataSymbolTypes = 1264;
constexpr ULONG kKeyedSymbolTypes = 7175;

// The output level, search method and stack frame, in this order; the fault
// names the first value refused (E_INVALIDARG).
CStatus CheckSymbolSearchProperties(const RobSymbolSearchProperties& props);

// Appends the items of the properties, each ending with a blank; returns the
// number of characters appended.
size_t FormatSymbolSearchProperties(const RobSymbolSearchProperties& props, Utf16String& out);

// "%d %d " with the retrieval mark and count, the property items, the criteria.
void WriteSymbolSearchArgs(const RobRetrievalParams& retrieval, const RobSymbolSearchProperties& props,
                           Utf16View criteria, Utf16String& args);

// The criteria of the search variants. A data type whose first six characters
// are "KORVO/" goes as a type URL (-TypURL), any other as a name (-DatTyp).
Utf16String SymbolTypesCriteria(ULONG types);
Utf16String RegExpCriteria(Utf16View regExp);
Utf16String DataTypeCriteria(Utf16View dataType);
Utf16String DataTypeAndRegExpCriteria(Utf16View dataType, Utf16View regExp);
Utf16String ClassificationKeyCriteria(LONG key);
Utf16String FullSearchCriteria(Utf16View regExp, ULONG types, Utf16View dataType);
Utf16String FullSearchCriteria2(Utf16View regExp, ULONG types, Utf16View dataType, ULONG blockTypes);

// "%d %d -URL %s -Output 15 -SymTyp %d": every symbol of one type in the
// block of symbolURL, all four parts of each.
void WriteBlockSearchArgs(const RobRetrievalParams& retrieval, Utf16View symbolURL, ULONG symbolType,
                          Utf16String& args);
