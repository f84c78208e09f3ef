// A symbol search answer of N records through the public interface: in the
// list suite UnpackSearchSymbols, RemNext of every record and the release of
// records and enumerator; alone, UnpackSearchSymbols into an enumerator.
// Time per record must stay flat from a thousand to a million records.
#include <windows.h>
#include <oleauto.h>

#include <benchmark/benchmark.h>

#include <cwchar>
#include <string>

#include "RobKorvoModule.h"
#include "base/com/Bstr.h"
#include "base/com/ComPtr.h"
#include "base/wire/Scanner.h"
#include "bench/BenchText.h"
#include "bench/ListBench.h"
#include "bench/SymbolReference.h"
#include "base/records/RecordOwners.h"
#include "symbols/SymbolAnswers.h"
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

Utf16String SearchText(size_t count) {
  Utf16String text;
  text.reserve(32 + count * 72);
  Append(text, "15;0;" + std::to_string(count) + ";1;#2;");
  for (size_t i = 0; i < count; ++i) Append(text, SearchRecord(i));
  return text;
}

CBstr SearchAnswer(size_t count) {
  const Utf16String text = SearchText(count);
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

// The scanner's share: the same buffer read once field by field with the
// cursor's "%[^;]" primitive and the ';', nothing converted or allocated.
void BM_ScanOnlySearchAnswer(benchmark::State& state) {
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
BENCHMARK(BM_ScanOnlySearchAnswer)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// ---- the list suite (bench/ListBench.h) ----------------------------------

constexpr ULONG kBatch = 16;  // what the command-line client asks RemNext for

// The answer as the BSTR a caller holds, made once per text before the
// timing (the suite reads the same text on every pass).
BSTR AnswerOf(Utf16View answer) {
  static CBstr held;
  static const OLECHAR* heldFrom = nullptr;
  if (heldFrom != answer.data() || held.Length() != answer.size()) {
    held.Assign(answer.data(), static_cast<UINT>(answer.size()));
    heldFrom = answer.data();
  }
  return held.Get();
}

// The public path: UnpackSearchSymbols, every record taken with RemNext in
// batches and freed as a caller frees it, the enumerator released.
size_t ReadSearch(Utf16View answer, size_t count) {
  static ComPtr<IRobKorvoSymbolSearch> search = MakeSearch();
  if (!search) return 0;
  VARIANT var;
  V_VT(&var) = VT_BSTR;
  V_BSTR(&var) = AnswerOf(answer);
  RobRetrievalParams retrieval{};
  ComPtr<IEnumRobSymbol> symbols;
  ULONG cc = 0;
  if (FAILED(search->UnpackSearchSymbols(&var, &retrieval, symbols.Out(), &cc)) ||
      static_cast<size_t>(retrieval.noOfElts) != count) {
    return 0;
  }
  RobSymbol batch[kBatch];
  size_t total = 0;
  for (;;) {
    ULONG fetched = 0;
    const HRESULT hr = symbols->RemNext(kBatch, batch, &fetched);
    for (ULONG i = 0; i < fetched; ++i) FreeRobSymbol(&batch[i]);
    total += fetched;
    if (hr != S_OK) break;
  }
  return total;
}

size_t ReadSearchReference(const std::wstring& answer, size_t count) {
  const wchar_t* p = answer.c_str();
  int level = 0, last = 0, version = 0, used = 0;
  unsigned long mark = 0, announced = 0;
  if (std::swscanf(p, L"%d;%lu;%lu;%d;#%d;%n", &level, &mark, &announced, &last, &version, &used) != 5 || used == 0 ||
      announced != count) {
    return 0;
  }
  p += used;
  const size_t read = SwscanfSymbolRecords(p, count);
  return *p == 0 ? read : 0;
}

const bool kSearchRegistered =
    RegisterListBench({"SymbolSearch", SearchText, OLECHAR(';'), ReadSearch, ReadSearchReference, 10000,
                       [](Utf16View answer) { AnswerOf(answer); }});

}  // namespace
