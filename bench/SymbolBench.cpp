// Symbol lists: N records of mixed types read one after the other with
// ParseSymbol, as a search answer holds them (in the list suite), and the
// same handed to an enumerator and read back with RemNext. Time per record
// must stay flat.
#include <windows.h>
#include <oleauto.h>

#include <benchmark/benchmark.h>

#include <cwchar>
#include <string>

#include "bench/BenchText.h"
#include "bench/ListBench.h"
#include "bench/SymbolReference.h"
#include "base/com/ComPtr.h"
#include "enum/EnumArray.h"
#include "enum/EnumHandOff.h"
#include "core/wire/SymbolRecord.h"

namespace {

constexpr int kAllParts = RobSymbolPart_Name | RobSymbolPart_URL | RobSymbolPart_Type | RobSymbolPart_Props;

// One record of format version 2, the type chosen by i: data of the three
// kinds (with and without dimensions) and routines.
std::string Record(size_t i) {
  const std::string n = std::to_string(i);
  const std::string task = "/ctrl1/KORVO/T_ROB1/";
  switch (i % 6) {
    case 0:
      return "reg" + n + ";" + task + "user/reg" + n + ";VAR;1;0;1;/KORVO/num;num;0;0;1;16;0;";
    case 1:
      return "p" + n + ";" + task + "MainModule/p" + n + ";PER;1;0;1;0;/KORVO/robtarget;robtarget;1;0;1;0;10;";
    case 2:
      return "tab" + n + ";" + task + "MainModule/tab" + n + ";CON;1;0;1;/KORVO/num;num;2;1;0;3;4;";
    case 3:
      return "Path" + n + ";" + task + "MainModule/Path" + n + ";PRC;1;1;3;0;2;";
    case 4:
      return "Calc" + n + ";" + task + "MainModule/Calc" + n + ";FUN;1;0;1;/KORVO/num;num;2;100;1;";
    default:
      return "wobj" + n + ";" + task + "MainModule/wobj" + n + ";VAR;1;0;0;/KORVO/wobjdata;wobjdata;2;0;0;4;5;6;1;";
  }
}

Utf16String SymbolAnswer(size_t count) {
  Utf16String text;
  text.reserve(16 + count * 64);
  Append(text, "#2;");
  for (size_t i = 0; i < count; ++i) Append(text, Record(i));
  return text;
}

// Reads every record into elements; false and a message on the first refusal.
bool ParseAll(const Utf16String& text, CRobEnumArray<RobSymbol>& elements, ULONG count, benchmark::State& state) {
  if (FAILED(elements.Allocate(count))) {
    state.SkipWithError("no memory for the array");
    return false;
  }
  WireCursor<OLECHAR> cursor(text.data(), text.data() + text.size());
  int version = 0;
  if (!ParseFormatVersion(cursor, &version)) {
    state.SkipWithError("format version not read");
    return false;
  }
  for (ULONG i = 0; i < count; ++i) {
    if (FAILED(ParseSymbol(kAllParts, version, cursor, &elements[i]).Hr())) {
      state.SkipWithError("record refused");
      return false;
    }
  }
  if (!cursor.AtEnd()) {
    state.SkipWithError("records left unread");
    return false;
  }
  return true;
}

// What a caller of a symbol search sees: the list parsed, the enumerator made
// and every element fetched (deep copies, freed by the caller) in batches.
void BM_SymbolListThroughEnumerator(benchmark::State& state) {
  const ULONG count = static_cast<ULONG>(state.range(0));
  const Utf16String text = SymbolAnswer(count);
  constexpr ULONG kBatch = 100;
  for (auto _ : state) {
    CRobEnumArray<RobSymbol> elements;
    if (!ParseAll(text, elements, count, state)) break;
    ComPtr<IEnumRobSymbol> symbols;
    if (FAILED(CRobEnumHandOff<RobSymbol>().Give(elements, symbols.Out()))) {
      state.SkipWithError("enumerator not made");
      break;
    }
    RobSymbol batch[kBatch];
    ULONG total = 0;
    for (;;) {
      ULONG fetched = 0;
      const HRESULT hr = symbols->RemNext(kBatch, batch, &fetched);
      for (ULONG i = 0; i < fetched; ++i) FreeRobSymbol(&batch[i]);
      total += fetched;
      if (hr != S_OK) break;
    }
    if (total != count) {
      state.SkipWithError("enumerator lost elements");
      break;
    }
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SymbolListThroughEnumerator)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// ---- the list suite (bench/ListBench.h) ----------------------------------

// The records as a symbol list reads them: every one read once and kept
// (CKeptSymbols, at unpack time), then made in batches of 16 from what was
// kept (MakeKeptSymbol, as RemNext makes them) and freed as the caller frees
// them; the kept block is freed at the end, as the enumerator's release
// frees it.
size_t ReadSymbols(Utf16View answer, size_t count) {
  WireCursor<OLECHAR> cursor(answer.data(), answer.data() + answer.size());
  int version = 0;
  if (!ParseFormatVersion(cursor, &version)) return 0;
  CKeptSymbols kept;
  if (!kept.Reserve(cursor.Rest().size() * sizeof(OLECHAR))) return 0;
  for (size_t i = 0; i < count; ++i) {
    if (!kept.Keep(kAllParts, version, cursor)) return 0;
  }
  if (!cursor.AtEnd()) return 0;
  constexpr size_t kBatch = 16;
  RobSymbol batch[kBatch];
  const BYTE* at = kept.Data();
  size_t read = 0;
  while (read < count) {
    const size_t n = count - read < kBatch ? count - read : kBatch;
    size_t made = 0;
    while (made < n && SUCCEEDED(MakeKeptSymbol(kAllParts, version, at, &batch[made]))) {
      at += KeptSymbolSize(at);
      ++made;
    }
    for (size_t i = 0; i < made; ++i) FreeRobSymbol(&batch[i]);
    read += made;
    if (made != n) break;
  }
  return read;
}

// The swscanf port of the same grammar (bench/SymbolReference.h).
size_t ReadSymbolsReference(const std::wstring& answer, size_t count) {
  const wchar_t* p = answer.c_str();
  int version = 0, used = 0;
  if (std::swscanf(p, L"#%d;%n", &version, &used) != 1 || used == 0) return 0;
  p += used;
  const size_t read = SwscanfSymbolRecords(p, count);
  return *p == 0 ? read : 0;
}

const bool kSymbolsRegistered =
    RegisterListBench({"Symbols", SymbolAnswer, OLECHAR(';'), ReadSymbols, ReadSymbolsReference, 10000});

}  // namespace
