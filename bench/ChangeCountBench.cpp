// The change count sits at the end of most answers, after the payload, so
// finding it costs one pass over the text: linear in its length.
#include <windows.h>

#include <benchmark/benchmark.h>

#include "bench/BenchText.h"
#include "core/wire/ChangeCount.h"
#include "core/wire/ListHeader.h"
#include "core/wire/Positions.h"

namespace {

// N characters of answer body that hold '-' and 'C' often (as a module text
// does) but no "-CC ", then "-CC 4711".
Utf16String AnswerWithCountAtEnd(size_t length) {
  static const char kBody[] = "  MoveL p10-C, v1000, z50, tool0 -CX;\r\n";
  Utf16String text;
  text.reserve(length + 16);
  for (size_t i = 0; text.size() < length; ++i) text.push_back(static_cast<OLECHAR>(kBody[i % (sizeof(kBody) - 1)]));
  Append(text, " -CC 4711");
  return text;
}

void BM_ParseChangeCount(benchmark::State& state) {
  const Utf16String text = AnswerWithCountAtEnd(static_cast<size_t>(state.range(0)));
  const Utf16View answer(text);
  for (auto _ : state) {
    const ULONG cc = ParseChangeCount(answer);
    if (cc != 4711) {
      state.SkipWithError("change count not read");
      break;
    }
    benchmark::DoNotOptimize(cc);
  }
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size() * sizeof(OLECHAR)));
}
BENCHMARK(BM_ParseChangeCount)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

}  // namespace
