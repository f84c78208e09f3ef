// Initial values: N elements read by the family's reader (views into the
// answer), in the list suite, and by UnpackInitialValues of a bound helper
// (a BSTR per text field, the element array and the enumerator).
#include <windows.h>
#include <oleauto.h>

#include <benchmark/benchmark.h>

#include <cwchar>
#include <string>

#include "RobKorvoModule.h"
#include "bench/BenchText.h"
#include "bench/BoundHelper.h"
#include "bench/ListBench.h"
#include "text/InitialValueWire.h"

namespace {

// "-noelts,all,mark,cc N,1,N,7" then N × ";{i,10,i,30} {i} i 1 L [i, {i}]".
Utf16String InitialValues(size_t count) {
  Utf16String text;
  text.reserve(40 + count * 40);
  Append(text, "-noelts,all,mark,cc " + std::to_string(count) + ",1," + std::to_string(count) + ",7");
  for (size_t i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    const std::string value = "[" + n + ", {" + n + "}]";
    Append(text, ";{" + n + ",10," + n + ",30} {" + n + "} " + n + " 1 " + std::to_string(value.size()) + " " + value);
  }
  return text;
}

void BM_UnpackInitialValues(benchmark::State& state) {
  CBoundHelper helper;
  if (!helper.Bind(state)) return;
  ComPtr<IRobKorvoText2> text;
  helper.module->QueryInterface(IID_IRobKorvoText2, text.OutVoid());
  const Utf16String answerText = InitialValues(static_cast<size_t>(state.range(0)));
  CAnswer answer(answerText);
  for (auto _ : state) {
    RobRetrievalParams retrieval{};
    ComPtr<IEnumRobInitValue> values;
    ULONG cc = 0;
    if (FAILED(text->UnpackInitialValues(&answer.var, &retrieval, values.Out(), &cc))) {
      state.SkipWithError("unpack failed");
      break;
    }
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(answerText.size() * sizeof(OLECHAR)));
}
BENCHMARK(BM_UnpackInitialValues)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// ---- the list suite (bench/ListBench.h) ----------------------------------

size_t ReadInitialValues(Utf16View answer, size_t count) {
  CListHeader header;
  size_t pos = 0;
  if (!ReadInitialValuesHeader(answer, header, &pos) || header.noOfElts != count ||
      !CheckInitialValuesCount(answer, header.noOfElts, pos)) {
    return 0;
  }
  size_t read = 0;
  for (; read < header.noOfElts; ++read) {
    CInitValueText element;
    if (!ReadInitialValuesElement(answer, &pos, element)) break;
    benchmark::DoNotOptimize(element);
  }
  return read;
}

// swscanf per element; the value is taken by its length, as the reader does.
size_t ReadInitialValuesReference(const std::wstring& answer, size_t count) {
  const wchar_t* p = answer.c_str();
  const wchar_t* const end = p + answer.size();
  unsigned long n = 0, mark = 0, cc = 0;
  int all = 0, used = 0;
  if (std::swscanf(p, L"-noelts,all,mark,cc %lu,%d,%lu,%lu%n", &n, &all, &mark, &cc, &used) != 4 || n != count) {
    return 0;
  }
  p += used;
  size_t read = 0;
  for (; read < n && p < end; ++read) {
    ++p;  // the separator
    int v[4], seqNo = 0, size = 0, length = 0;
    wchar_t index[80];
    used = 0;
    if (std::swscanf(p, L"{%d,%d,%d,%d} %79ls %d %d %d %n", &v[0], &v[1], &v[2], &v[3], index, &seqNo, &size, &length,
                     &used) != 8 ||
        used == 0 || length < 0 || length > end - (p + used)) {
      break;
    }
    p += used + length;
    benchmark::DoNotOptimize(index);
  }
  return p == end ? read : 0;
}

const bool kInitialValuesRegistered = RegisterListBench(
    {"InitialValues", InitialValues, OLECHAR(';'), ReadInitialValues, ReadInitialValuesReference, 10000});

}  // namespace
