/*
 * Turns one ListBench record into timed runs: RegisterListBench walks the sizes and hands the
 * benchmark library a runner, the record and a count. Each runner builds its answer before the
 * timed loop, so only the reading is measured. In every pass it compares what was read with the
 * count and stops with an error on a mismatch, so a reader that gives up early cannot pass for a
 * fast one. Finish then sets the item and byte rates.
 */
#include "bench/ListBench.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace {

constexpr size_t kSizes[] = {1000, 10000, 100000, 1000000};

void Finish(benchmark::State& state, size_t count, const Utf16String& text) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size() * sizeof(OLECHAR)));
}

void RunReader(benchmark::State& state, ListBench bench, size_t count) {
  const Utf16String text = bench.answer(count);
  if (bench.prepare != nullptr) bench.prepare(Utf16View(text));
  for (auto _ : state) {
    const size_t read = bench.read(Utf16View(text), count);
    if (read != count) {
      state.SkipWithError("the reader did not read every element");
      break;
    }
    benchmark::DoNotOptimize(read);
  }
  Finish(state, count, text);
}

void RunPlain(benchmark::State& state, ListBench bench, size_t count) {
  const Utf16String text = bench.answer(count);
  const OLECHAR separator = bench.separator;
  for (auto _ : state) {
    benchmark::ClobberMemory();  // the text is read again on every pass
    size_t seen = 0;
    for (const OLECHAR c : text) seen += c == separator ? 1 : 0;
    // More separators than elements is accepted because a header may hold some too: 1000
    // preferable types give 2001 dashes, two per element and one before noelts.
    if (seen < count) {
      state.SkipWithError("fewer separators than elements");
      break;
    }
    benchmark::DoNotOptimize(seen);
  }
  Finish(state, count, text);
}

void RunReference(benchmark::State& state, ListBench bench, size_t count) {
  const Utf16String text = bench.answer(count);
  const std::wstring wide(text.begin(), text.end());
  for (auto _ : state) {
    const size_t read = bench.reference(wide, count);
    if (read != count) {
      state.SkipWithError("the reference did not read every element");
      break;
    }
    benchmark::DoNotOptimize(read);
  }
  Finish(state, count, text);
}

}  // namespace

bool RegisterListBench(const ListBench& bench) {
  const std::string prefix = std::string("List/") + bench.name + "/";
  for (size_t count : kSizes) {
    const std::string n = std::to_string(count);
    benchmark::RegisterBenchmark((prefix + "reader/" + n).c_str(), RunReader, bench, count)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((prefix + "plain/" + n).c_str(), RunPlain, bench, count)
        ->Unit(benchmark::kMicrosecond);
    // With referenceMax 10000 the reference runs at 1000 and 10000 only.
    if (bench.reference != nullptr && count <= bench.referenceMax) {
      benchmark::RegisterBenchmark((prefix + "swscanf/" + n).c_str(), RunReference, bench, count)
          ->Unit(benchmark::kMicrosecond);
    }
  }
  // The constant result lets a namespace-scope bool run the registration before main and lets
  // several calls be chained with &&.
  return true;
}
