#pragma once
// Initial values of one data symbol: the argument strings of the three
// requests and the readers of their answers.
//
// Requests (texts end at their first null; a null text counts as empty):
//   GetInitialValues  "-symbol %s -number %d -count %d", or on the first page
//                     (mark 0) with an index "-symbol %s%s -number %d -count %d"
//   GetInitialValue   "-symbol %s%s"
//   SetInitialValue   "-symbol %s%s %s"
// The strings are built to the length of their parts: no 299-character room,
// so a long symbol URL or index is sent whole, never cut or overrun.
//
// Answers:
//   list    "-noelts,all,mark,cc %lu,%d,%lu,%lu", one separator, then per
//           element "{%d,%d,%d,%d} %s %d %d %d ", L characters of value and one
//           separator (whatever it is)
//   single  "-Head {%d,%d,%d,%d} %s %d %d %lu %d " then the value to the end of
//           the text, or the same without "-Head" and without the count
//
// Decisions of our own:
//   - An index word of 80 characters or more is refused with the reader's
//     invalid-data failure (the word holds at most 79).
//   - A value length L below 0 or beyond the end of the answer is refused with
//     the invalid-data failure; the value is never read past the answer. A
//     value read by L may hold blanks, braces and separators.
//   - The announced element count is checked against the characters left
//     before anything is allocated (an element takes 15 characters at least);
//     a count that cannot fit is refused with the invalid-data failure.
//   - A failing UnpackInitialValue writes nothing into the caller's record.
//   - As the grammar has it, the white space after L is skipped before the
//     value is counted, so a value cannot begin with white space.
//   - SetInitialValue refuses a symbol URL that is empty up to its first null.
#include <windows.h>

#include <cstdint>

#include "RobKorvoModule.h"
#include "base/com/Utf16.h"
#include "core/Fault.h"
#include "core/wire/ListHeader.h"

// The longest index word an element may carry.
constexpr size_t kMaxIndexWord = 79;
// The fewest characters a list element takes: "{0,0,0,0}x 0 0 0" and a separator.
constexpr size_t kMinInitValueChars = 15;

CStatus WriteInitialValuesArgs(Utf16View symbolUrl, Utf16View index, const RobRetrievalParams& retrieval,
                               Utf16String& args);
CStatus WriteInitialValueArgs(Utf16View symbolUrl, Utf16View index, Utf16String& args);
CStatus WriteSetInitialValueArgs(Utf16View symbolUrl, Utf16View index, Utf16View value, Utf16String& args);

// One element as the answer holds it; the texts point into the answer.
struct CInitValueText {
  RobPosExt range{};
  Utf16View index;
  int32_t seqNo = 0;
  int32_t size = 0;
  Utf16View value;
};

// The list header at the start of the answer; *pos ends on the first element
// (past the separator). Fails with "UnpackInitialValues. Invalid data header".
CStatus ReadInitialValuesHeader(Utf16View answer, CListHeader& header, size_t* pos);
// Whether count elements can still be in the answer from pos on; the
// refusal is "UnpackInitialValues. Invalid data".
CStatus CheckInitialValuesCount(Utf16View answer, ULONG count, size_t pos);
// One element at *pos; *pos moves to the next one. Fails with
// "UnpackInitialValues. Invalid data".
CStatus ReadInitialValuesElement(Utf16View answer, size_t* pos, CInitValueText& element);

struct CInitialValueAnswer {
  CInitValueText element;
  ULONG cc = 0;  // kNoChangeCount without "-Head"
};
// Fails with "UnpackInitialValue. Invalid data".
CStatus ReadInitialValue(Utf16View answer, CInitialValueAnswer& read);
