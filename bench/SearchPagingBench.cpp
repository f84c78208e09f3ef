// Paging a symbol search through every routine of a module of the main
// job's Big shape in pages of 10, through VirtualController::Handle (locks,
// argument reader, records, wording): a page near the end costs what a page
// at the start costs, since each page goes on where the one before stopped.
// For comparison, pages near the end that each count from the start.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/BigModule.h"
#include "connection/virtual/core/VirtualController.h"

namespace {

using rob_bench::BigFolder;

constexpr int32_t kPage = 10;

vc::Text Wide(const std::string& text) { return vc::Text(text.begin(), text.end()); }

// One page of the routines from mark; false when it is refused or its mark is not the next one.
bool Page(vc::VirtualController& controller, int32_t mark, const std::string& criteria) {
  const vc::Answer answer =
      controller.Handle(vc::Request{u"Get", u"/VC1/KORVO/T/A", u"SearchSymbols",
                                    Wide(std::to_string(mark) + " " + std::to_string(kPage) + criteria)});
  const std::string next = ";" + std::to_string(mark + kPage) + ";";
  return answer.result == 0 && answer.text.find(Wide(next)) != vc::Text::npos;
}

struct Paging {
  explicit Paging(size_t bytes) : folder(bytes) {
    std::string error;
    controller = vc::VirtualController::Open(folder.Root(), vc::OpenOptions(), &error);
    const vc::Answer count = controller == nullptr
                                 ? vc::Answer{-1, {}}
                                 : controller->Handle(vc::Request{u"Get", u"/VC1/KORVO/T/A", u"SearchSymbols",
                                                                  u"0 -1 -Output 0 -SymTyp 2048"});
    if (count.result == 0) routines = std::stoi(vc::ToUtf8(count.text).substr(2));
  }
  BigFolder folder;
  std::shared_ptr<vc::VirtualController> controller;
  int32_t routines = 0;
};

Paging& Big() {
  static Paging paging(size_t(50) << 20);
  return paging;
}

// Pages of 10 in turn from the first routine (0) or from the 20 000th before
// the last (1), the first of them asked before the timing.
void BM_SearchPaging(benchmark::State& state) {
  Paging& big = Big();
  if (big.routines < 40000) {
    state.SkipWithError("the module did not read");
    return;
  }
  int32_t mark = state.range(0) == 0 ? 0 : big.routines - 20000;
  if (!Page(*big.controller, mark, " -SymTyp 2048")) state.SkipWithError("no first page");
  for (auto _ : state) {
    mark += kPage;
    if (!Page(*big.controller, mark, " -SymTyp 2048")) state.SkipWithError("no page");
  }
  state.counters["routines"] = big.routines;
  state.counters["last_mark"] = mark;
}
BENCHMARK(BM_SearchPaging)->Arg(0)->Arg(1)->Iterations(1000)->Unit(benchmark::kMicrosecond);

// Pages near the end whose criteria change every page, so none goes on from
// the one before: each counts the matches from the module's start.
void BM_SearchPagingCounted(benchmark::State& state) {
  Paging& big = Big();
  if (big.routines < 40000) {
    state.SkipWithError("the module did not read");
    return;
  }
  int32_t mark = big.routines - 20000;
  bool odd = false;
  for (auto _ : state) {
    mark += kPage;
    odd = !odd;
    if (!Page(*big.controller, mark, odd ? " -SymTyp 2048" : " -Output 7 -SymTyp 2048")) state.SkipWithError("no page");
  }
}
BENCHMARK(BM_SearchPagingCounted)->Iterations(30)->Unit(benchmark::kMicrosecond);

}  // namespace
