// The benchmark program's entry: COM for the main thread, on which every
// benchmark runs, then the benchmarks the command line selects.
#include <windows.h>
#include <objbase.h>

#include <benchmark/benchmark.h>

#include <cstdio>

#include "connection/scripted/ComInit.h"

int main(int argc, char** argv) {
  ScopedComInit com;
  if (FAILED(com.Result())) {
    std::fprintf(stderr, "CoInitializeEx failed: 0x%08X\n", static_cast<unsigned>(com.Result()));
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
