// The scanner over a list answer: the header, then N position ranges, each
// read where the last one stopped. Time per element must stay flat from a
// thousand to a million elements.
#include <windows.h>

#include <benchmark/benchmark.h>

#include <cwchar>
#include <string>

#include "bench/BenchText.h"
#include "bench/ListBench.h"
#include "core/wire/ChangeCount.h"
#include "core/wire/ListHeader.h"
#include "core/wire/Positions.h"
#include "base/wire/Scanner.h"

namespace {

// "-noelts,all,mark,cc N,1,0,7 {l,c,l,c} {l,c,l,c} ...": ranges spread over
// a module of realistic line and column numbers.
Utf16String RangeList(size_t count) {
  Utf16String text;
  text.reserve(32 + count * 24);
  Append(text, "-noelts,all,mark,cc " + std::to_string(count) + ",1,0,7 ");
  for (size_t i = 0; i < count; ++i) {
    const size_t line = 10 + i * 3;
    Append(text, "{" + std::to_string(line) + "," + std::to_string(5 + i % 40) + "," + std::to_string(line + 2) + "," +
                     std::to_string(12 + i % 70) + "} ");
  }
  return text;
}

void BM_WireScanRangeList(benchmark::State& state) {
  const size_t count = static_cast<size_t>(state.range(0));
  const Utf16String text = RangeList(count);
  for (auto _ : state) {
    WireCursor<OLECHAR> cursor(text);
    ULONG noOfElts = 0, mark = 0, cc = 0;
    LONG all = 0;
    if (WireScan(cursor, OLESTR("-noelts,all,mark,cc %lu,%d,%lu,%lu "), &noOfElts, &all, &mark, &cc) != 4) {
      state.SkipWithError("header not read");
      break;
    }
    LONG sum = 0;
    for (ULONG i = 0; i < noOfElts; ++i) {
      LONG v[4];
      size_t used = 0;
      if (WireScan(cursor, OLESTR("{%d,%d,%d,%d} %n"), &v[0], &v[1], &v[2], &v[3], &used) != 4) {
        state.SkipWithError("range not read");
        break;
      }
      sum += v[0] ^ v[3];
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size() * sizeof(OLECHAR)));
}
BENCHMARK(BM_WireScanRangeList)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);

// The same list through the shared answer readers, which take an offset into
// the whole answer rather than a cursor.
void BM_ReadPositionRangeList(benchmark::State& state) {
  const size_t count = static_cast<size_t>(state.range(0));
  const Utf16String text = RangeList(count);
  const Utf16View answer(text);
  for (auto _ : state) {
    size_t pos = 0;
    CListHeader header;
    if (!ReadListHeader(answer, &pos, &header)) {
      state.SkipWithError("header not read");
      break;
    }
    while (pos < text.size() && text[pos] == OLECHAR(' ')) ++pos;
    LONG sum = 0;
    for (ULONG i = 0; i < header.noOfElts; ++i) {
      RobPosExt range;
      if (!ReadPositionRange(answer, &pos, &range)) {
        state.SkipWithError("range not read");
        break;
      }
      sum += range.startPos.line ^ range.endPos.col;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size() * sizeof(OLECHAR)));
}
BENCHMARK(BM_ReadPositionRangeList)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);

// ---- the list suite (bench/ListBench.h) ----------------------------------

size_t ReadRanges(Utf16View answer, size_t count) {
  size_t pos = 0;
  CListHeader header;
  if (!ReadListHeader(answer, &pos, &header) || header.noOfElts != count) return 0;
  while (pos < answer.size() && answer[pos] == OLECHAR(' ')) ++pos;
  size_t read = 0;
  LONG sum = 0;
  for (ULONG i = 0; i < header.noOfElts; ++i, ++read) {
    RobPosExt range;
    if (!ReadPositionRange(answer, &pos, &range)) break;
    sum += range.startPos.line ^ range.endPos.col;
  }
  benchmark::DoNotOptimize(sum);
  return read;
}

// The same with the format text read on every call.
size_t ReadRangesTextFormat(Utf16View answer, size_t count) {
  WireCursor<OLECHAR> cursor(answer);
  ULONG noOfElts = 0, mark = 0, cc = 0;
  LONG all = 0;
  if (WireScan(cursor, OLESTR("-noelts,all,mark,cc %lu,%d,%lu,%lu "), &noOfElts, &all, &mark, &cc) != 4 ||
      noOfElts != count) {
    return 0;
  }
  size_t read = 0;
  LONG sum = 0;
  for (ULONG i = 0; i < noOfElts; ++i, ++read) {
    LONG v[4];
    if (WireScan(cursor, OLESTR("{%d,%d,%d,%d} "), &v[0], &v[1], &v[2], &v[3]) != 4) break;
    sum += v[0] ^ v[3];
  }
  benchmark::DoNotOptimize(sum);
  return read;
}

// swscanf on the rest of the text per element (wide text: %l[ stores wchar_t).
size_t ReadRangesReference(const std::wstring& answer, size_t count) {
  const wchar_t* p = answer.c_str();
  unsigned long noOfElts = 0, mark = 0, cc = 0;
  int all = 0, used = 0;
  if (std::swscanf(p, L"-noelts,all,mark,cc %lu,%d,%lu,%lu %n", &noOfElts, &all, &mark, &cc, &used) != 4 ||
      noOfElts != count) {
    return 0;
  }
  p += used;
  size_t read = 0;
  long sum = 0;
  for (unsigned long i = 0; i < noOfElts; ++i, ++read) {
    int v[4];
    used = 0;
    if (std::swscanf(p, L"{%d,%d,%d,%d} %n", &v[0], &v[1], &v[2], &v[3], &used) != 4 || used == 0) break;
    p += used;
    sum += v[0] ^ v[3];
  }
  benchmark::DoNotOptimize(sum);
  return read;
}

const bool kRangeListRegistered =
    RegisterListBench({"RangeList", RangeList, OLECHAR('{'), ReadRanges, ReadRangesReference, 10000}) &&
    RegisterListBench({"RangeListTextFormat", RangeList, OLECHAR('{'), ReadRangesTextFormat, nullptr, 0});

}  // namespace
