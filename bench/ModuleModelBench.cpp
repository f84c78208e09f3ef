// The virtual controller's reading of modules: the outline of a module of
// the main job's shape (routines of six lines), and position requests
// answered from a module already outlined, its routine's body kept or read
// anew. Reports bytes of module per second and the memory the outline holds
// beyond the text.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/BigModule.h"
#include "connection/virtual/core/VirtualController.h"
#include "connection/virtual/core/model/ModuleModel.h"

namespace {

using rob_bench::BigFolder;
using rob_bench::BigShaped;

void BM_ModuleOutline(benchmark::State& state) {
  const std::string text = BigShaped(static_cast<size_t>(state.range(0)) << 20);
  size_t held = 0;
  for (auto _ : state) {
    const auto model = vc::model::ModuleModel::Read(text);
    if (!model->Reads()) state.SkipWithError("the module does not read");
    held = model->HeldBytes();
    benchmark::DoNotOptimize(model.get());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  state.counters["held/text"] = double(held) / double(text.size());
}
BENCHMARK(BM_ModuleOutline)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond);

// Get Object at the same place of each of `routines` routines, in turn.
void Lookups(benchmark::State& state, int routines) {
  const BigFolder folder(static_cast<size_t>(state.range(0)));
  std::string error;
  const auto controller = vc::VirtualController::Open(folder.Root(), vc::OpenOptions(), &error);
  std::vector<vc::Request> requests;
  for (int routine = 0; routine < routines; ++routine) {
    const std::string pos = std::to_string(4 + 6 * routine) + ",18";
    requests.push_back(vc::Request{u"Get", u"/VC1/KORVO/T/A", u"Object",
                                   u"-Pos " + vc::Text(pos.begin(), pos.end()) + u" -Dest Inner"});
  }
  for (const vc::Request& request : requests) {
    if (controller == nullptr || controller->Handle(request).result != 0) state.SkipWithError("no answer");
  }
  size_t next = 0;
  for (auto _ : state) benchmark::DoNotOptimize(controller->Handle(requests[next++ % requests.size()]));
}

// A position request on a module already read, through the controller (its
// locks, the argument reader, the answer's wording): its routine's body kept.
void BM_DerivedLookup(benchmark::State& state) { Lookups(state, 1); }
BENCHMARK(BM_DerivedLookup)->Arg(1000)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

// The same in routines taken in turn, more of them than the model keeps
// bodies of: every request reads its routine's body.
void BM_DerivedLookupNewBody(benchmark::State& state) { Lookups(state, 8); }
BENCHMARK(BM_DerivedLookupNewBody)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

}  // namespace
