#pragma once
// One shape for every list reader's benchmark, so that one run shows them all
// side by side and bench/run-benchmarks can tabulate and plot them:
//
//   List/<reader>/reader/<N>   the reader over an answer of N elements
//   List/<reader>/plain/<N>    a plain scan of the same buffer: a loop that
//                              counts the element separator (the floor)
//   List/<reader>/swscanf/<N>  the C library's swscanf applied to the rest of
//                              the text per element, as a straight port of the
//                              grammar would (only up to referenceMax elements:
//                              it rescans the rest of the text on every call)
//
// N runs 1 000, 10 000, 100 000 and 1 000 000. A family adds its readers with
// one static `RegisterListBench({...})` in its own bench file.
#include <windows.h>

#include <cstddef>
#include <string>

#include "base/com/Utf16.h"

struct ListBench {
  const char* name;                                // <reader> in the benchmark names
  Utf16String (*answer)(size_t count);             // an answer of count elements
  OLECHAR separator;                               // one per element in the answer
  size_t (*read)(Utf16View answer, size_t count);  // the reader; returns elements read
  // swscanf over the same answer as wchar_t text (32 bits on Linux); null for none.
  size_t (*reference)(const std::wstring& answer, size_t count);
  size_t referenceMax;  // the largest N the reference runs at
  // Run once with the answer before the reader is timed (null: nothing): what
  // a caller holds before it reads, such as the answer as a BSTR.
  void (*prepare)(Utf16View answer) = nullptr;
};

// Registers the three benchmarks of a reader at every N; returns true.
bool RegisterListBench(const ListBench& bench);
