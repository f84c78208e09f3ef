// A symbol search answer of N records read by UnpackSearchSymbols into an
// enumerator, against a plain scan of the same buffer. Time per record must
// stay flat from a thousand to a million records, and near the plain scan.
#include <windows.h>
#include <oleauto.h>

#include <benchmark/benchmark.h>

#include <string>

#include "RobKorvoModule.h"
#include "base/com/Bstr.h"
#include "base/com/ComPtr.h"
#include "base/wire/Scanner.h"
#include "bench/BenchText.h"
#include "server/ObjectMap.h"

namespace {

// One record with every part, format version 2: data of the three kinds
// (with and without dimensions), routines and parameters.
std::string SearchRecord(size_t i) {
  const std::string n = std::to_string(i);
  const std::string at = "/ctrl1/KORVO/T_ROB1/MainModule/";
  switch (i % 5) {
    case 0:
      return "reg" + n + ";" + at + "reg" + n + ";VAR;1;0;1;/KORVO/num;num;0;0;1;16;0;";
    case 1:
      return "p" + n + ";" + at + "p" + n + ";PER;1;0;1;0;/KORVO/robtarget;robtarget;1;0;1;0;10;";
    case 2:
      return "tab" + n + ";" + at + "tab" + n + ";CON;1;0;1;/KORVO/num;num;2;1;0;3;4;";
    case 3:
      return "Path" + n + ";" + at + "Path" + n + ";PRC;1;1;3;0;2;";
    default:
      return "speed" + n + ";" + at + "MoveTo/speed" + n + ";PAR;1;0;/KORVO/speeddata;speeddata;1;1;0;1;0;0;";
  }
}

CBstr SearchAnswer(size_t count) {
  Utf16String text;
  text.reserve(32 + count * 72);
  Append(text, "15;0;" + std::to_string(count) + ";1;#2;");
  for (size_t i = 0; i < count; ++i) Append(text, SearchRecord(i));
  CBstr answer;
  answer.Assign(text.data(), static_cast<UINT>(text.size()));
  return answer;
}

ComPtr<IRobKorvoSymbolSearch> MakeSearch() {
  ComPtr<IClassFactory> factory;
  ComPtr<IRobKorvoSymbolSearch> search;
  if (FAILED(RobGetClassFactory(CLSID_RobKorvoModule8, IID_IClassFactory, factory.OutVoid())) ||
      FAILED(factory->CreateInstance(nullptr, IID_IRobKorvoSymbolSearch, search.OutVoid()))) {
    search.Release();
  }
  return search;
}

// The caller's unpack: the answer read into a new enumerator. Its release,
// which frees every record, is not timed.
void BM_UnpackSearchSymbols(benchmark::State& state) {
  const ULONG count = static_cast<ULONG>(state.range(0));
  CBstr text = SearchAnswer(count);
  ComPtr<IRobKorvoSymbolSearch> search = MakeSearch();
  if (!search) {
    state.SkipWithError("no helper object");
    return;
  }
  VARIANT answer;
  V_VT(&answer) = VT_BSTR;
  V_BSTR(&answer) = text.Get();
  for (auto _ : state) {
    RobRetrievalParams retrieval{};
    ComPtr<IEnumRobSymbol> symbols;
    ULONG cc = 0;
    if (FAILED(search->UnpackSearchSymbols(&answer, &retrieval, symbols.Out(), &cc)) ||
        static_cast<ULONG>(retrieval.noOfElts) != count) {
      state.SkipWithError("answer refused");
      break;
    }
    benchmark::DoNotOptimize(symbols.Get());
    // Releasing (freeing every record) is the caller's later step.
    state.PauseTiming();
    symbols.Release();
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.Length() * sizeof(OLECHAR)));
}
BENCHMARK(BM_UnpackSearchSymbols)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The floor: the same buffer read once field by field with the scanner's
// "%[^;];" primitive, nothing converted or allocated.
void BM_PlainScanSearchAnswer(benchmark::State& state) {
  const ULONG count = static_cast<ULONG>(state.range(0));
  CBstr text = SearchAnswer(count);
  for (auto _ : state) {
    WireCursor<OLECHAR> cursor(Utf16View(text.Get(), text.Length()));
    size_t fields = 0;
    Utf16View field;
    while (!cursor.AtEnd()) {
      if (!cursor.Literal(OLECHAR(';')) && !(cursor.ReadUntil(field, OLECHAR(';')) && cursor.Literal(OLECHAR(';')))) {
        break;
      }
      ++fields;
    }
    benchmark::DoNotOptimize(fields);
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.Length() * sizeof(OLECHAR)));
}
BENCHMARK(BM_PlainScanSearchAnswer)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
