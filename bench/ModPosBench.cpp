// The modifiable places: "N l c l c l c l c ..." read by the family's reader
// (count, array, places) and, as the floor, by a plain hand-written scan of
// the same numbers into the same array. Time per place must stay flat and
// within a few times the plain scan.
#include <windows.h>

#include <benchmark/benchmark.h>

#include <string>

#include "bench/BenchText.h"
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

void BM_ReadModPossibleList(benchmark::State& state) {
  const Utf16String text = PlacesAnswer(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    CModPossibleCount header;
    CRobEnumArray<RobPosExt> places;
    if (!ReadModPossibleCount(text, header) || FAILED(places.Allocate(header.count)) ||
        !ReadModPossiblePlaces(text, header.next, places)) {
      state.SkipWithError("places not read");
      break;
    }
    benchmark::DoNotOptimize(places.Data());
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size() * sizeof(OLECHAR)));
}
BENCHMARK(BM_ReadModPossibleList)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);

// The floor: unsigned decimals parted by blanks, no scanner, into the same array.
bool PlainNumber(const OLECHAR*& p, const OLECHAR* end, ULONG& value) {
  while (p < end && *p == OLECHAR(' ')) ++p;
  if (p == end || *p < OLECHAR('0') || *p > OLECHAR('9')) return false;
  ULONG v = 0;
  while (p < end && *p >= OLECHAR('0') && *p <= OLECHAR('9')) v = v * 10 + ULONG(*p++ - OLECHAR('0'));
  value = v;
  return true;
}

void BM_PlainScanModPossibleList(benchmark::State& state) {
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
BENCHMARK(BM_PlainScanModPossibleList)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);

}  // namespace
