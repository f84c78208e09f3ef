// The range list, the list of the shared answer readers: the header, then N
// position ranges, each read where the last one stopped, by ReadPositionRange
// (compiled formats) and by WireScan with the format as text. Time per
// element must stay flat from a thousand to a million elements.
#include <windows.h>

#include <benchmark/benchmark.h>

#include <cwchar>
#include <string>

#include "bench/BenchText.h"
#include "bench/ListBench.h"
#include "core/wire/ChangeCount.h"
#include "core/wire/ListHeader.h"
#include "core/wire/Positions.h"
#include "base/wire/Scanner.h"

namespace {

// "-noelts,all,mark,cc N,1,0,7 {l,c,l,c} {l,c,l,c} ...": ranges spread over
// a module of realistic line and column numbers.
Utf16String RangeList(size_t count) {
  Utf16String text;
  text.reserve(32 + count * 24);
  Append(text, "-noelts,all,mark,cc " + std::to_string(count) + ",1,0,7 ");
  for (size_t i = 0; i < count; ++i) {
    const size_t line = 10 + i * 3;
    Append(text, "{" + std::to_string(line) + "," + std::to_string(5 + i % 40) + "," + std::to_string(line + 2) + "," +
                     std::to_string(12 + i % 70) + "} ");
  }
  return text;
}

// ---- the list suite (bench/ListBench.h) ----------------------------------

size_t ReadRanges(Utf16View answer, size_t count) {
  size_t pos = 0;
  CListHeader header;
  if (!ReadListHeader(answer, &pos, &header) || header.noOfElts != count) return 0;
  while (pos < answer.size() && answer[pos] == OLECHAR(' ')) ++pos;
  size_t read = 0;
  LONG sum = 0;
  for (ULONG i = 0; i < header.noOfElts; ++i, ++read) {
    RobPosExt range;
    if (!ReadPositionRange(answer, &pos, &range)) break;
    sum += range.startPos.line ^ range.endPos.col;
  }
  benchmark::DoNotOptimize(sum);
  return read;
}

// The same with the format text read on every call.
size_t ReadRangesTextFormat(Utf16View answer, size_t count) {
  WireCursor<OLECHAR> cursor(answer);
  ULONG noOfElts = 0, mark = 0, cc = 0;
  LONG all = 0;
  if (WireScan(cursor, OLESTR("-noelts,all,mark,cc %lu,%d,%lu,%lu "), &noOfElts, &all, &mark, &cc) != 4 ||
      noOfElts != count) {
    return 0;
  }
  size_t read = 0;
  LONG sum = 0;
  for (ULONG i = 0; i < noOfElts; ++i, ++read) {
    LONG v[4];
    if (WireScan(cursor, OLESTR("{%d,%d,%d,%d} "), &v[0], &v[1], &v[2], &v[3]) != 4) break;
    sum += v[0] ^ v[3];
  }
  benchmark::DoNotOptimize(sum);
  return read;
}

// swscanf on the rest of the text per element (wide text: %l[ stores wchar_t).
size_t ReadRangesReference(const std::wstring& answer, size_t count) {
  const wchar_t* p = answer.c_str();
  unsigned long noOfElts = 0, mark = 0, cc = 0;
  int all = 0, used = 0;
  if (std::swscanf(p, L"-noelts,all,mark,cc %lu,%d,%lu,%lu %n", &noOfElts, &all, &mark, &cc, &used) != 4 ||
      noOfElts != count) {
    return 0;
  }
  p += used;
  size_t read = 0;
  long sum = 0;
  for (unsigned long i = 0; i < noOfElts; ++i, ++read) {
    int v[4];
    used = 0;
    if (std::swscanf(p, L"{%d,%d,%d,%d} %n", &v[0], &v[1], &v[2], &v[3], &used) != 4 || used == 0) break;
    p += used;
    sum += v[0] ^ v[3];
  }
  benchmark::DoNotOptimize(sum);
  return read;
}

const bool kRangeListRegistered =
    RegisterListBench({"RangeList", RangeList, OLECHAR('{'), ReadRanges, ReadRangesReference, 10000}) &&
    RegisterListBench({"RangeListTextFormat", RangeList, OLECHAR('{'), ReadRangesTextFormat, nullptr, 0});

}  // namespace
