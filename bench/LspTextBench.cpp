// The language server's texts: a snapshot with its two line indices, the
// diff of a saved text against the controller's, and its push plan. Each is
// linear in the text (the diff O(N·D) over lines, D fixed here).
#include <benchmark/benchmark.h>

#include <string>

#include "tools/lsp/text/LineDiff.h"
#include "tools/lsp/text/PushPlan.h"

namespace {

// About bytes characters of module text, in lines of 40.
std::string Module(size_t bytes) {
  std::string s;
  s.reserve(bytes + 64);
  for (size_t i = 0; s.size() < bytes; ++i) s += "  MoveL p" + std::to_string(i) + ", v1000, z50, tool0;\r\n";
  return s;
}

// changes characters spread evenly over the text, each on its own line.
std::string Changed(std::string s, size_t changes) {
  for (size_t i = 1; i <= changes; ++i) s[s.size() * i / (changes + 1)] = '#';
  return s;
}

void BM_LspTextSnapshot(benchmark::State& state) {
  const Utf16String units = lsp::Text::FromUtf8(Module(static_cast<size_t>(state.range(0))))->Units();
  for (auto _ : state) benchmark::DoNotOptimize(lsp::Text::FromUtf16(units));
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LspTextSnapshot)
    ->RangeMultiplier(10)
    ->Range(1000, 10000000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

void BM_LspDiffTenHunks(benchmark::State& state) {
  const std::string c = Module(static_cast<size_t>(state.range(0)));
  const lsp::TextSnapshot from = lsp::Text::FromUtf8(c), to = lsp::Text::FromUtf8(Changed(c, 10));
  for (auto _ : state) benchmark::DoNotOptimize(lsp::Diff(*from, *to));
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LspDiffTenHunks)
    ->RangeMultiplier(10)
    ->Range(1000, 10000000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

void BM_LspPlanPushOneHunk(benchmark::State& state) {
  const std::string c = Module(static_cast<size_t>(state.range(0)));
  const lsp::TextSnapshot from = lsp::Text::FromUtf8(c), to = lsp::Text::FromUtf8(Changed(c, 1));
  for (auto _ : state) benchmark::DoNotOptimize(lsp::PlanPush(*from, *to, 5, false));
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LspPlanPushOneHunk)
    ->RangeMultiplier(10)
    ->Range(1000, 10000000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

}  // namespace
