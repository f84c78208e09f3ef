#pragma once
// Symbol records: the ';'-separated texts in which the controller describes a
// symbol, read into `RobSymbol` with its properties block, copied and freed.
//
// A record has up to four parts, chosen by the part mask of the request:
//   1 name   "%[^;];"   at most 39 characters
//   2 URL    "%[^;];"   at most 299 characters
//   4 type   "%[^;];"   one of the codes "ATM" ... "TSK" (case-sensitive)
//   8 props  "named;" then the fields of the type, each ending with ';'
// The format version (0, 1, 2; above 2 reads as 2, below 0 as 0) changes a
// few fields of "VAR", "PER", "MOD" and "TSK". The field layout of every type
// is one table (base/records/SymbolLayout.h), shared by the readers here and
// the copy and the release of the record owners.
//
// What the readers do with texts the format does not allow (all refused with
// E_INVALIDARG, which the unpack operations report as E_FAIL through
// SymbolRecordFault):
//   - a name over 39, a URL over 299 or a type code over 9 characters;
//   - an empty name, URL or type code, or one without its ';';
//   - an `ndim` of "CON", "VAR" or "PER" outside 0..3 (`dim` holds three);
//   - a numeric field that is not a number or is not followed by ';';
//   - a text field with no ';' before the end of the answer (or a NUL).
// No reader moves past the end of the text or writes past a record.
//
// Ownership on failure: `ParseSymbol` empties the out record before it reads,
// so a record that failed half-way holds only what was read and is released
// with `FreeRobSymbol` (or by the `CRecord<RobSymbol>` or enumerator
// array that holds it). Every allocation that fails, a text field of the
// properties included, makes the reader return E_OUTOFMEMORY.
#include <windows.h>
#include <oleauto.h>

#include <cstddef>
#include <cstdint>

#include "RobKorvoModule.h"
#include "base/records/RecordOwners.h"
#include "base/wire/Scanner.h"
#include "core/Fault.h"
#include "core/ReportSite.h"

// Part-mask bits.
enum : int {
  RobSymbolPart_Name = 1,
  RobSymbolPart_URL = 2,
  RobSymbolPart_Type = 4,
  RobSymbolPart_Props = 8,
};

// The readers: Ok(), or a failure without a message whose HRESULT says why:
// E_INVALIDARG for a text the format does not allow, E_OUTOFMEMORY for an
// allocation, E_POINTER for a null record. The unpack that reads the record
// names the failure with SymbolRecordFault.

// The four part readers in order; stops at the first failure and returns it.
CStatus ParseSymbol(int parts, int version, WireCursor<OLECHAR>& cursor, RobSymbol* pSymbol, CSite site = CSite());

// The same record only checked: the cursor moves exactly as ParseSymbol's
// would and the verdict on its text is the same, but nothing is allocated
// or kept (never E_OUTOFMEMORY).
CStatus CheckSymbol(int parts, int version, WireCursor<OLECHAR>& cursor, CSite site = CSite());

CStatus ParseSymbolName(int parts, int version, WireCursor<OLECHAR>& cursor, RobSymbol* pSymbol, CSite site = CSite());
CStatus ParseSymbolURL(int parts, int version, WireCursor<OLECHAR>& cursor, RobSymbol* pSymbol, CSite site = CSite());
CStatus ParseSymbolType(int parts, int version, WireCursor<OLECHAR>& cursor, RobSymbol* pSymbol, CSite site = CSite());
// Reads the properties of pSymbol->props.type.
CStatus ParseSymbolProperties(int parts, int version, WireCursor<OLECHAR>& cursor, RobSymbol* pSymbol,
                              CSite site = CSite());
// The same into a RobSymbolPropertiesEx2 whose `type` the caller has set;
// it keeps the `taskvar` of a version-2 "VAR" record.
CStatus ParseSymbolProperties2(int parts, int version, WireCursor<OLECHAR>& cursor, RobSymbolPropertiesEx2* pProps,
                               CSite site = CSite());

// The records of a symbol list kept in one block between the unpack that
// reads them and the RemNext that makes them: each record is read once, as
// ParseSymbol reads it (the same verdict on its text, the cursor moved
// alike), and kept decoded (its numbers as numbers, its texts as bytes where
// every character is at most U+00FF), so that making it later only
// allocates and copies. The block is from the task allocator; Keep fails
// with E_OUTOFMEMORY only when it cannot grow.
class CKeptSymbols {
 public:
  CKeptSymbols() = default;
  CKeptSymbols(const CKeptSymbols&) = delete;
  CKeptSymbols& operator=(const CKeptSymbols&) = delete;
  ~CKeptSymbols();

  // Room for `bytes` before the block has to grow: twice the characters of
  // the records' text is room for them all but in rare cases. Pages never
  // written are never touched, and the block is not shrunk afterwards: a
  // list of the same size made again gets the same block size, which the
  // C library then serves from memory it already has.
  bool Reserve(size_t bytes);
  // Reads the record at the cursor and appends it. A refused record leaves
  // part of itself behind: the list it was to join is refused whole.
  CStatus Keep(int parts, int version, WireCursor<OLECHAR>& cursor, CSite site = CSite());

  // Where the first record begins; each record's size says where the next does.
  const BYTE* Data() const { return m_block; }
  size_t Size() const { return m_size; }

 private:
  friend class CKeepSink;
  bool Grow(size_t capacity);
  bool Room(size_t bytes);

  BYTE* m_block = nullptr;
  size_t m_size = 0;
  size_t m_capacity = 0;
};

// The bytes of the record kept at `at`.
size_t KeptSymbolSize(const BYTE* at);
// The record kept at `at` made into *pSymbol (whatever it held is not
// freed), with the part mask and version it was kept with. E_OUTOFMEMORY
// leaves *pSymbol owning nothing.
HRESULT MakeKeptSymbol(int parts, int version, const BYTE* at, RobSymbol* pSymbol);

// The format version before the records: "#%d;" when the text at the
// cursor begins with '#', else 0 and nothing is read. False (cursor
// unmoved) for a '#' without a number and its ';'.
bool ParseFormatVersion(WireCursor<OLECHAR>& cursor, int* pVersion);

// A reader's failure as an unpack reports it, with the unpack's message: a
// refused text is the answer's fault (E_FAIL), any other code stays.
CStatus SymbolRecordFault(const CStatus& parsed, CMessage message);
