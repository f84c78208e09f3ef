#pragma once
// Every answer reader, in one table: the fuzz target and the reader sweep
// test both walk it. A family adds a row for each reader it writes, with a
// few answers that reach its grammar as seeds.
//
// A row's read function runs the reader on the text and traps when the
// reader breaks its contract (a view it returns outside the answer); the
// sanitizers catch the rest (reads past the text, leaks, undefined behaviour).
#include <windows.h>

#include <cstddef>

#include "base/com/Utf16.h"

struct CReaderRow {
  const char* name;
  void (*read)(Utf16View answer);
  const char* const* seeds;  // null-terminated; ASCII answers
};

struct CReaderRows {
  const CReaderRow* begin;
  const CReaderRow* end;
};

// A reader broke its contract: the fuzzer stops here.
inline void Check(bool condition) {
  if (!condition) __builtin_trap();
}
// A view a reader returns lies within the answer (or is empty).
inline void CheckWithin(Utf16View part, Utf16View answer) {
  if (part.empty()) return;
  Check(part.data() >= answer.data() && part.data() + part.size() <= answer.data() + answer.size());
}

// Each family's rows, from its own file (fuzz/<Family>Readers.cpp).
CReaderRows TextReaderRows();
CReaderRows StructureReaderRows();
CReaderRows SymbolReaderRows();
CReaderRows RulesReaderRows();
CReaderRows ModPosReaderRows();

// All rows, in one table.
const CReaderRow* ReaderRowsBegin();
const CReaderRow* ReaderRowsEnd();

template <size_t N>
CReaderRows RowsOf(const CReaderRow (&rows)[N]) {
  return {rows, rows + N};
}
