#pragma once
// The editing rules on the wire: argument strings of the four requests and the
// readers of their answers, plain functions over the answer text.
//
// Requests (texts end at their first null; a text empty up to it counts as
// empty):
//   RulesInstr     "-Name <name> -Line %d -Col %d", then " -DataType" for a data
//                  type, or " -ParNum %d -AltNum %d" when both overrides are set
//   ValidateData   "%s %s": data type and value
//   PrefDataTypes  "-mark %d -noelts %d -instr %s -param %s"
// None has a fixed buffer: the strings are as long as their parts, so the
// 2000 characters of ValidateData and the 300 of PrefDataTypes are neither a
// limit nor a place to overrun.
//
// Template answer: ["[%d]" version, for 1 and 2 "%d " select parameter]
// "{%d} {%d} {%d}" count, mark, last flag; then per element
// #{{argno} {required} {argname} {declare} {argsym} {datvalue} {dattype}
// {objtype} [{ndim}, version 2] {n}}. A field that cannot be read is empty
// (a number 0) and reading goes on the fixed number of characters further.
//
// Preferable data types: the list header, one separator, then per element
// "-name %32s -type %32s ".
//
// Decisions of our own:
//   - Template text fields over their limit (33 characters, 201 for argsym and
//     datvalue) are accepted whole; nothing is cut or overrun.
//   - A template header that cannot be read whole leaves count, mark and last
//     flag 0 (an empty list), as one that is not there.
//   - The template reader never moves past the end of the answer: an element
//     that a read or a fallback step would take past the end (an answer that
//     ends before `count` elements) fails the unpack with E_FAIL
//     "UnpackRulesArgs. Invalid data"; no element is made up.
//   - Every announced count is checked against the characters left before the
//     array is allocated (a template element takes 29 characters at least, 32
//     in version 2; a preferable data type 15); a count that cannot fit is
//     refused with the reader's invalid-data failure.
//   - An unreadable preferable data type fails with E_FAIL
//     "UnpackPreferableDataTypes. Invalid data".
#include <windows.h>

#include "RobKorvoModule.h"
#include "base/com/Utf16.h"
#include "base/wire/Scanner.h"
#include "core/Fault.h"
#include "core/wire/ListHeader.h"

// --- instruction and data-type templates ---

struct CTemplateRequest {
  Utf16View name;
  short parNum = 0;
  short altNum = 0;
  bool dataType = false;
  RobPos pos{};
  LONG noOfElts = -1;
  ULONG mark = 0;
};
CStatus WriteTemplateArgs(const CTemplateRequest& in, Utf16String& args);

struct CRulesArgsHeader {
  LONG version = 0;
  LONG select = 0;
  LONG count = 0;
  LONG mark = 0;
  LONG last = 0;
};
// Version head, select parameter and header; moves the cursor to the first
// element. Fails only for a version other than 0, 1 and 2.
CStatus ParseRulesArgsHeader(WireCursor<OLECHAR>& cursor, CRulesArgsHeader& header);
// Whether the header's count can still be in the answer; the elements that
// follow are read only when it can.
CStatus CheckRulesArgsCount(const WireCursor<OLECHAR>& cursor, const CRulesArgsHeader& header);

// One element's fields; the texts point into the answer (empty when unread).
struct CRulesArgText {
  ULONG argno = 0;
  LONG required = 1;
  Utf16View argname;
  LONG declare = 1;
  Utf16View argsym;
  Utf16View datvalue;
  Utf16View dattype;
  Utf16View objtype;
  ULONG ndim = 0;
};
// Fails when the element would take the reader past the end of the answer.
CStatus ParseRulesArg(WireCursor<OLECHAR>& cursor, LONG version, CRulesArgText& element);

// --- data validation ---

CStatus WriteValidateDataArgs(Utf16View dattyp, Utf16View value, Utf16String& args);

// --- preferable data types ---

// Instruction and parameter are checked by the request itself.
CStatus WritePreferableDataTypesArgs(const RobRetrievalParams& retrieval, Utf16View instruction, Utf16View parameter,
                                     Utf16String& args);

constexpr size_t kMinPreferableTypeChars = 15;  // "-name a -type b"

// The header; *pos ends on the first element, past the separator.
CStatus ReadPreferableDataTypesHeader(Utf16View answer, CListHeader& header, size_t* pos);
CStatus CheckPreferableDataTypesCount(Utf16View answer, ULONG count, size_t pos);

struct CPreferableTypeText {
  Utf16View name;
  Utf16View type;
};
CStatus ReadPreferableDataType(Utf16View answer, size_t* pos, CPreferableTypeText& element);
