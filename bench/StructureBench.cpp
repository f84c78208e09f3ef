// Routine argument lists: N format-2 elements read into RobArgument2
// elements (a data type string each), against a plain scan of the same
// buffer with the element format into locals. Time per element must stay
// flat from 1k to 1M and close to the plain scan.
#include <windows.h>
#include <oleauto.h>

#include <benchmark/benchmark.h>

#include <string>

#include "base/wire/Scanner.h"
#include "bench/BenchText.h"
#include "enum/EnumArray.h"
#include "structure/RoutineArguments.h"

namespace {

const char* const kTypes[] = {"num", "string", "robtarget", "tooldata", "wobjdata", "bool"};

Utf16String ArgumentAnswer(size_t count) {
  Utf16String text;
  text.reserve(48 + count * 48);
  Append(text, "-noelts,all,mark,cc " + std::to_string(count) + ",1,0,57 [2]");
  for (size_t i = 0; i < count; ++i) {
    const std::string line = std::to_string(20 + i / 8);
    Append(text, " " + std::to_string(i % 8 + 1) + " 0 {" + line + ",12," + line + ",16} 35 " + kTypes[i % 6] + " 0 0");
  }
  return text;
}

void BM_ReadRoutineArguments(benchmark::State& state) {
  const ULONG count = static_cast<ULONG>(state.range(0));
  const Utf16String text = ArgumentAnswer(count);
  for (auto _ : state) {
    CListHeader header;
    size_t pos = 0;
    CRobEnumArray<RobArgument2> elements;
    if (!ReadArgumentListHeader<RobArgument2>(text, header, &pos) ||
        !ReadArgumentElements(text, pos, header.noOfElts, elements)) {
      state.SkipWithError("answer refused");
      break;
    }
    benchmark::DoNotOptimize(elements.Data());
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadRoutineArguments)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// The floor: the header and every element scanned with the element format
// through a cursor, into locals, nothing allocated.
void BM_PlainScanArgumentList(benchmark::State& state) {
  const ULONG count = static_cast<ULONG>(state.range(0));
  const Utf16String text = ArgumentAnswer(count);
  for (auto _ : state) {
    WireCursor<OLECHAR> cursor(text);
    ULONG n = 0, mark = 0, cc = 0;
    LONG all = 0, format = 0;
    WireScan(cursor, OLESTR("-noelts,all,mark,cc %lu,%d,%lu,%lu [%d] "), &n, &all, &mark, &cc, &format);
    LONG v[7];
    ULONG l[2];
    Utf16View word;
    ULONG read = 0;
    for (ULONG i = 0; i < n; ++i) {
      if (WireScan(cursor, OLESTR("%d %d {%d,%d,%d,%d} %d %s %ld %ld "), &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                   &v[6], &word, &l[0], &l[1]) != 10) {
        break;
      }
      ++read;
    }
    if (read != count) {
      state.SkipWithError("scan stopped early");
      break;
    }
    benchmark::DoNotOptimize(word);
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainScanArgumentList)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace
