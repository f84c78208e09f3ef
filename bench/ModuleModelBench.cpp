// The virtual controller's reading of modules: the whole read of a module of
// the main job's shape (routines of six lines), and one request answered
// from a module already read. Reports bytes of module per second and the
// memory the read holds beyond the text.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "connection/virtual/core/ControllerFolder.h"
#include "connection/virtual/core/VirtualController.h"
#include "connection/virtual/core/model/ModuleModel.h"

namespace {

namespace fs = std::filesystem;

// The main job's Big module, cut to about `bytes`.
std::string BigShaped(size_t bytes) {
  std::string text = "MODULE Big\n";
  for (size_t i = 0; text.size() + 10 < bytes; ++i) {
    const std::string n = std::to_string(i);
    text += "  PROC Part" + n + "()\n    VAR num count" + n + " := " + n +
            ";\n    Travel Lift(target, 50), fast;\n    WaitTime 0.5;\n  ENDPROC\n\n";
  }
  return text + "ENDMODULE\n";
}

size_t HeldBytes(const vc::model::ModuleModel& model) {
  size_t held = model.Nodes().capacity() * sizeof(vc::model::Node) +
                model.Names().capacity() * sizeof(vc::model::NameUse);
  for (const vc::model::Node& node : model.Nodes()) held += node.children.capacity() * sizeof(int32_t);
  return held;
}

void BM_ModuleOutline(benchmark::State& state) {
  const std::string text = BigShaped(static_cast<size_t>(state.range(0)) << 20);
  size_t held = 0;
  for (auto _ : state) {
    const auto model = vc::model::ModuleModel::Read(text);
    if (!model->Reads()) state.SkipWithError("the module does not read");
    held = HeldBytes(*model);
    benchmark::DoNotOptimize(model.get());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  state.counters["held/text"] = double(held) / double(text.size());
}
BENCHMARK(BM_ModuleOutline)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond);

// A position request on a module already read, through the controller (its
// locks, the argument reader, the answer's wording).
void BM_DerivedLookup(benchmark::State& state) {
  std::random_device random;
  const fs::path root = fs::temp_directory_path() / ("rob-bench-model-" + std::to_string(random()));
  fs::create_directories(root / "T");
  std::ofstream(root / vc::kSettingsFile) << "name VC1\n";
  std::ofstream(root / "catalogue.txt") << "type num size 8 literal number\ntype speed\ndata CONST speed fast\n"
                                           "proc Travel(num p, speed s)\nproc WaitTime(num t)\n";
  std::ofstream(root / "T" / "A.txt", std::ios::binary) << BigShaped(static_cast<size_t>(state.range(0)));
  std::string error;
  {
    const auto controller = vc::VirtualController::Open(root, vc::OpenOptions(), &error);
    const vc::Request request{u"Get", u"/VC1/KORVO/T/A", u"Object", u"-Pos 4,18 -Dest Inner"};
    if (controller == nullptr || controller->Handle(request).result != 0) state.SkipWithError("no answer");
    for (auto _ : state) benchmark::DoNotOptimize(controller->Handle(request));
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
}
BENCHMARK(BM_DerivedLookup)->Arg(1000)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

}  // namespace
