// Routine argument lists, the one list reader of the structure family (object
// children, declarations and object lists are fixed records, not lists): N
// elements of format 2 (a data type string each) and of format 0 read into
// their element arrays, in the list suite; and the same list scanned with the
// element format as text, to show the scanner's share.
#include <windows.h>
#include <oleauto.h>

#include <benchmark/benchmark.h>

#include <cwchar>
#include <string>

#include "base/wire/Scanner.h"
#include "bench/BenchText.h"
#include "bench/ListBench.h"
#include "enum/EnumArray.h"
#include "structure/RoutineArguments.h"

namespace {

const char* const kTypes[] = {"num", "string", "robtarget", "tooldata", "wobjdata", "bool"};

Utf16String ArgumentAnswer(size_t count) {
  Utf16String text;
  text.reserve(48 + count * 48);
  Append(text, "-noelts,all,mark,cc " + std::to_string(count) + ",1,0,57 [2]");
  for (size_t i = 0; i < count; ++i) {
    const std::string line = std::to_string(20 + i / 8);
    Append(text, " " + std::to_string(i % 8 + 1) + " 0 {" + line + ",12," + line + ",16} 35 " + kTypes[i % 6] + " 0 0");
  }
  return text;
}

// Format 0: no tag, parNo, altNo and the range only.
Utf16String ArgumentAnswer0(size_t count) {
  Utf16String text;
  text.reserve(48 + count * 24);
  Append(text, "-noelts,all,mark,cc " + std::to_string(count) + ",1,0,57");
  for (size_t i = 0; i < count; ++i) {
    const std::string line = std::to_string(20 + i / 8);
    Append(text, " " + std::to_string(i % 8 + 1) + " 0 {" + line + ",12," + line + ",16}");
  }
  return text;
}

// The scanner with the element format as text, header and tag too, into
// locals: nothing allocated.
void BM_WireScanArgumentList(benchmark::State& state) {
  const ULONG count = static_cast<ULONG>(state.range(0));
  const Utf16String text = ArgumentAnswer(count);
  for (auto _ : state) {
    WireCursor<OLECHAR> cursor(text);
    ULONG n = 0, mark = 0, cc = 0;
    LONG all = 0, format = 0;
    WireScan(cursor, OLESTR("-noelts,all,mark,cc %lu,%d,%lu,%lu [%d] "), &n, &all, &mark, &cc, &format);
    LONG v[7];
    ULONG l[2];
    Utf16View word;
    ULONG read = 0;
    for (ULONG i = 0; i < n; ++i) {
      if (WireScan(cursor, OLESTR("%d %d {%d,%d,%d,%d} %d %s %ld %ld "), &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                   &v[6], &word, &l[0], &l[1]) != 10) {
        break;
      }
      ++read;
    }
    if (read != count) {
      state.SkipWithError("scan stopped early");
      break;
    }
    benchmark::DoNotOptimize(word);
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WireScanArgumentList)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// ---- the list suite (bench/ListBench.h) ----------------------------------

// Header, tag and elements into the array, freed afterwards (RobArgument,
// format 0: UnpackRoutineArguments).
size_t ReadArguments0(Utf16View answer, size_t count) {
  CListHeader header;
  size_t pos = 0;
  CRobEnumArray<RobArgument> elements;
  if (!ReadArgumentListHeader<RobArgument>(answer, header, &pos) || header.noOfElts != count ||
      !ReadArgumentElements(answer, pos, header.noOfElts, elements)) {
    return 0;
  }
  benchmark::DoNotOptimize(elements.Data());
  return elements.Count();
}

// Format 2 as UnpackRoutineArguments2 reads it: the header, every element
// read and kept by a source (ReadArgumentList), then made in batches of 16
// as RemNext makes them and freed as a caller frees them, the source let go.
size_t ReadArguments2(Utf16View answer, size_t count) {
  CListHeader header;
  size_t pos = 0;
  CRobElementSource<RobArgument2>* source = nullptr;
  if (!ReadArgumentListHeader<RobArgument2>(answer, header, &pos) || header.noOfElts != count ||
      !ReadArgumentList(answer, pos, header.noOfElts, &source)) {
    return 0;
  }
  constexpr size_t kBatch = 16;
  RobArgument2 batch[kBatch];
  size_t at = source->First();
  size_t read = 0;
  while (read < count) {
    const size_t n = count - read < kBatch ? count - read : kBatch;
    size_t made = 0;
    while (made < n && SUCCEEDED(source->Make(at, batch[made], &at))) ++made;
    for (size_t i = 0; i < made; ++i) SysFreeString(batch[i].dattyp);
    read += made;
    if (made != n) break;
  }
  source->Release();
  return read;
}

// A straight port: swscanf per element, the data type into a string as the
// reader makes it.
size_t ReadArgumentsReference(const std::wstring& answer, size_t count, bool tagged) {
  const wchar_t* p = answer.c_str();
  unsigned long n = 0, mark = 0, cc = 0;
  int all = 0, format = 0, used = 0;
  if (std::swscanf(p, L"-noelts,all,mark,cc %lu,%d,%lu,%lu %n", &n, &all, &mark, &cc, &used) != 4 || n != count) {
    return 0;
  }
  p += used;
  if (tagged) {
    used = 0;
    if (std::swscanf(p, L"[%d] %n", &format, &used) != 1 || used == 0) return 0;
    p += used;
  }
  size_t read = 0;
  long sum = 0;
  for (; read < n; ++read) {
    int v[7] = {};
    long l[2] = {};
    wchar_t dattyp[500];
    used = 0;
    if (format == 2) {
      if (std::swscanf(p, L"%d %d {%d,%d,%d,%d} %d %499ls %ld %ld %n", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
                       dattyp, &l[0], &l[1], &used) != 10 ||
          used == 0) {
        break;
      }
      const size_t length = std::wcslen(dattyp);
      BSTR copy = SysAllocStringLen(nullptr, static_cast<UINT>(length));
      if (copy == nullptr) break;
      for (size_t i = 0; i < length; ++i) copy[i] = static_cast<OLECHAR>(dattyp[i]);
      SysFreeString(copy);
    } else if (std::swscanf(p, L"%d %d {%d,%d,%d,%d} %n", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &used) != 6 ||
               used == 0) {
      break;
    }
    p += used;
    sum += v[0] ^ v[5];
  }
  benchmark::DoNotOptimize(sum);
  return *p == 0 ? read : 0;
}
size_t ReadArgumentsReference2(const std::wstring& answer, size_t count) {
  return ReadArgumentsReference(answer, count, true);
}
size_t ReadArgumentsReference0(const std::wstring& answer, size_t count) {
  return ReadArgumentsReference(answer, count, false);
}

const bool kArgumentsRegistered = RegisterListBench({"RoutineArguments", ArgumentAnswer, OLECHAR('{'), ReadArguments2,
                                                     ReadArgumentsReference2, 10000}) &&
                                  RegisterListBench({"RoutineArgumentsFormat0", ArgumentAnswer0, OLECHAR('{'),
                                                     ReadArguments0, ReadArgumentsReference0, 10000});

}  // namespace
