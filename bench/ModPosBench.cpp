// The modifiable places: "N l c l c l c l c ..." read by the family's reader
// (count, array, places) in the list suite, and by a hand-written loop of
// unsigned decimals into the same array, the least a reader of these numbers
// can do. Time per place must stay flat.
#include <windows.h>

#include <benchmark/benchmark.h>

#include <cwchar>
#include <string>

#include "bench/BenchText.h"
#include "bench/ListBench.h"
#include "enum/EnumArray.h"
#include "modpos/ModifyPosition.h"

namespace {

Utf16String PlacesAnswer(size_t count) {
  Utf16String text;
  text.reserve(16 + count * 20);
  Append(text, std::to_string(count));
  for (size_t i = 0; i < count; ++i) {
    const size_t line = 10 + i * 3;
    Append(text, " " + std::to_string(line) + " " + std::to_string(4 + i % 40) + " " + std::to_string(line) + " " +
                     std::to_string(30 + i % 70));
  }
  return text;
}

// Unsigned decimals parted by blanks, no scanner, into the same array.
bool PlainNumber(const OLECHAR*& p, const OLECHAR* end, ULONG& value) {
  while (p < end && *p == OLECHAR(' ')) ++p;
  if (p == end || *p < OLECHAR('0') || *p > OLECHAR('9')) return false;
  ULONG v = 0;
  while (p < end && *p >= OLECHAR('0') && *p <= OLECHAR('9')) v = v * 10 + ULONG(*p++ - OLECHAR('0'));
  value = v;
  return true;
}

void BM_HandWrittenModPossibleList(benchmark::State& state) {
  const Utf16String text = PlacesAnswer(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    const OLECHAR* p = text.data();
    const OLECHAR* end = p + text.size();
    ULONG count = 0;
    CRobEnumArray<RobPosExt> places;
    if (!PlainNumber(p, end, count) || FAILED(places.Allocate(count))) {
      state.SkipWithError("count not read");
      break;
    }
    bool ok = true;
    for (ULONG i = 0; i < count && ok; ++i) {
      RobPosExt& r = places[i];
      ok = PlainNumber(p, end, r.startPos.line) && PlainNumber(p, end, r.startPos.col) &&
           PlainNumber(p, end, r.endPos.line) && PlainNumber(p, end, r.endPos.col);
    }
    if (!ok) {
      state.SkipWithError("place not read");
      break;
    }
    benchmark::DoNotOptimize(places.Data());
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size() * sizeof(OLECHAR)));
}
BENCHMARK(BM_HandWrittenModPossibleList)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

// ---- the list suite (bench/ListBench.h) ----------------------------------

size_t ReadPlaces(Utf16View answer, size_t count) {
  CModPossibleCount header;
  CRobEnumArray<RobPosExt> places;
  if (!ReadModPossibleCount(answer, header) || header.count != count || FAILED(places.Allocate(header.count)) ||
      !ReadModPossiblePlaces(answer, header.next, places)) {
    return 0;
  }
  benchmark::DoNotOptimize(places.Data());
  return places.Count();
}

size_t ReadPlacesReference(const std::wstring& answer, size_t count) {
  const wchar_t* p = answer.c_str();
  unsigned long n = 0;
  int used = 0;
  if (std::swscanf(p, L"%lu%n", &n, &used) != 1 || n != count) return 0;
  p += used;
  CRobEnumArray<RobPosExt> places;
  if (FAILED(places.Allocate(static_cast<ULONG>(n)))) return 0;
  size_t read = 0;
  for (; read < n; ++read) {
    unsigned long v[4];
    used = 0;
    if (std::swscanf(p, L" %lu %lu %lu %lu%n", &v[0], &v[1], &v[2], &v[3], &used) != 4 || used == 0) break;
    p += used;
    RobPosExt& r = places[static_cast<ULONG>(read)];
    r.startPos.line = v[0];
    r.startPos.col = v[1];
    r.endPos.line = v[2];
    r.endPos.col = v[3];
  }
  benchmark::DoNotOptimize(places.Data());
  return *p == 0 ? read : 0;
}

// Four blanks per place.
const bool kPlacesRegistered =
    RegisterListBench({"ModPossiblePlaces", PlacesAnswer, OLECHAR(' '), ReadPlaces, ReadPlacesReference, 10000});

}  // namespace
