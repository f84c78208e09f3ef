// Editing rules: the arguments of an instruction template and the preferable
// data types, N elements read by their readers (views into the answer) in the
// list suite, and by the unpack operations of a bound helper (a BSTR per text
// field, the element array and the enumerator).
#include <windows.h>
#include <oleauto.h>

#include <benchmark/benchmark.h>

#include <cwchar>
#include <string>

#include "RobKorvoModule.h"
#include "bench/BenchText.h"
#include "bench/BoundHelper.h"
#include "bench/ListBench.h"
#include "rules/RulesWire.h"

namespace {

// "[2]3 {N} {0} {1}" then N version-2 template elements.
Utf16String RulesArgs(size_t count) {
  Utf16String text;
  text.reserve(40 + count * 72);
  // The reference reader takes this header as version 2, select 3, the count, mark 0 and last 1.
  Append(text, "[2]3 {" + std::to_string(count) + "} {0} {1}");
  for (size_t i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    // Element 1 becomes " #{{1} {TRUE} {Arg1} {FALSE} {sym1} {1} {num} {Data} {1} {0}}". Its ten
    // fields must stay in the order the reference format lists them, and none may be empty, since
    // a %l[ conversion needs at least one character.
    Append(text, " #{{" + n + "} {" + (i % 2 ? "TRUE" : "FALSE") + "} {Arg" + n + "} {FALSE} {sym" + n + "} {" + n +
                     "} {num} {Data} {" + std::to_string(i % 3) + "} {0}}");
  }
  return text;
}

// The list header then N × " -name namei -type typei".
Utf16String PreferableTypes(size_t count) {
  Utf16String text;
  text.reserve(40 + count * 30);
  Append(text, "-noelts,all,mark,cc " + std::to_string(count) + ",1,0,7");
  for (size_t i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    // Element 12 becomes " -name name12 -type type12". The names hold no blank, because the
    // reference reads them with %ls, which stops at one.
    Append(text, " -name name" + n + " -type type" + n);
  }
  return text;
}

void Report(benchmark::State& state, const Utf16String& text) {
  // The complexity fit asked for in ROB_LIST_BENCH needs this N; without it there is nothing to
  // fit the times against.
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size() * sizeof(OLECHAR)));
}

#define ROB_LIST_BENCH(name) \
  BENCHMARK(name)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN)

void BM_UnpackRulesArgs(benchmark::State& state) {
  CBoundHelper helper;
  if (!helper.Bind(state)) return;
  ComPtr<IRobKorvoRules3> rules;
  helper.module->QueryInterface(IID_IRobKorvoRules3, rules.OutVoid());
  const Utf16String answerText = RulesArgs(static_cast<size_t>(state.range(0)));
  // Built once and passed to every pass, so the cost of making the answer stays out of the timing.
  CAnswer answer(answerText);
  for (auto _ : state) {
    // Declared inside the loop so that each pass starts from a zeroed record and an empty pointer,
    // and so that letting go of the enumerator counts as part of the unpacking time.
    RobRetrievalParams retrieval{};
    ComPtr<IEnumRobRulesArg2> args;
    ULONG cc = 0;
    int select = 0;
    if (FAILED(rules->UnpackInstructionTemplate2(&answer.var, &retrieval, args.Out(), &select, &cc))) {
      state.SkipWithError("unpack failed");
      break;
    }
  }
  Report(state, answerText);
}
ROB_LIST_BENCH(BM_UnpackRulesArgs);

void BM_UnpackPreferableDataTypes(benchmark::State& state) {
  CBoundHelper helper;
  if (!helper.Bind(state)) return;
  ComPtr<IRobKorvoRules3> rules;
  helper.module->QueryInterface(IID_IRobKorvoRules3, rules.OutVoid());
  const Utf16String answerText = PreferableTypes(static_cast<size_t>(state.range(0)));
  CAnswer answer(answerText);
  for (auto _ : state) {
    RobRetrievalParams retrieval{};
    ComPtr<IEnumRobPreferableDataTypes> types;
    if (FAILED(rules->UnpackPreferableDataTypes(&answer.var, &retrieval, types.Out()))) {
      state.SkipWithError("unpack failed");
      break;
    }
  }
  Report(state, answerText);
}
ROB_LIST_BENCH(BM_UnpackPreferableDataTypes);

// ---- the list suite (bench/ListBench.h) ----------------------------------

size_t ReadRulesArgs(Utf16View answer, size_t count) {
  WireCursor<OLECHAR> cursor{answer};
  CRulesArgsHeader header;
  // The cursor moves on through the header, and the count is checked before the first element is
  // parsed. A return of 0 makes RunReader report an error, as its counts start at 1000.
  if (!ParseRulesArgsHeader(cursor, header) || static_cast<size_t>(header.count) != count ||
      !CheckRulesArgsCount(cursor, header)) {
    return 0;
  }
  size_t read = 0;
  for (; read < count; ++read) {
    CRulesArgText element;
    // The version from the header is passed on to each element, and the cursor carries the
    // position from one element to the next.
    if (!ParseRulesArg(cursor, header.version, element)) break;
    benchmark::DoNotOptimize(element);
  }
  return read;
}

// swscanf per element, each text field into a buffer of its limit.
size_t ReadRulesArgsReference(const std::wstring& answer, size_t count) {
  const wchar_t* p = answer.c_str();
  int version = 0, select = 0, announced = 0, mark = 0, last = 0, used = 0;
  // %n is not counted in the result, so five conversions mean success. The cast turns a negative
  // count into a huge one, which cannot equal the expected count.
  if (std::swscanf(p, L"[%d]%d {%d} {%d} {%d}%n", &version, &select, &announced, &mark, &last, &used) != 5 ||
      static_cast<size_t>(announced) != count) {
    return 0;
  }
  p += used;
  size_t read = 0;
  for (; read < count; ++read) {
    unsigned long argno = 0, ndim = 0;
    int tail = 0;
    // Each buffer is one longer than the width in its conversion, 34 for %33l[ and 202 for %201l[,
    // to hold the terminating null. Change the two together or swscanf writes past the end.
    wchar_t required[34], argname[34], declare[34], argsym[202], datvalue[202], dattype[34], objtype[34];
    // Cleared for each element because all ten conversions can succeed while the closing braces do
    // not match. %n is then not stored, and an old value would move p by the wrong amount.
    used = 0;
    if (std::swscanf(p,
                     L" #{{%lu} {%33l[^}]} {%33l[^}]} {%33l[^}]} {%201l[^}]} {%201l[^}]} {%33l[^}]} {%33l[^}]} "
                     L"{%lu} {%d}}%n",
                     &argno, required, argname, declare, argsym, datvalue, dattype, objtype, &ndim, &tail,
                     &used) != 10 ||
        used == 0) {
      break;
    }
    p += used;
    benchmark::DoNotOptimize(argsym);
  }
  // Text left after the last element counts as a failure, so the result is the full count only
  // when the whole answer was consumed.
  return *p == 0 ? read : 0;
}

size_t ReadPreferableTypes(Utf16View answer, size_t count) {
  CListHeader header;
  size_t pos = 0;
  // The header reader leaves pos behind the header; the count check starts there, and each element
  // read then moves it on.
  if (!ReadPreferableDataTypesHeader(answer, header, &pos) || header.noOfElts != count ||
      !CheckPreferableDataTypesCount(answer, header.noOfElts, pos)) {
    return 0;
  }
  size_t read = 0;
  for (; read < count; ++read) {
    CPreferableTypeText element;
    if (!ReadPreferableDataType(answer, &pos, element)) break;
    benchmark::DoNotOptimize(element);
  }
  return read;
}

size_t ReadPreferableTypesReference(const std::wstring& answer, size_t count) {
  const wchar_t* p = answer.c_str();
  unsigned long n = 0, mark = 0, cc = 0;
  int all = 0, used = 0;
  if (std::swscanf(p, L"-noelts,all,mark,cc %lu,%d,%lu,%lu%n", &n, &all, &mark, &cc, &used) != 4 || n != count) {
    return 0;
  }
  p += used;
  size_t read = 0;
  for (; read < count; ++read) {
    // Room for 32 characters and the null. A longer name fails at the literal -type that must
    // follow, and a longer type fails at the next -name or at the end check.
    wchar_t name[33], type[33];
    used = 0;
    if (std::swscanf(p, L" -name %32ls -type %32ls%n", name, type, &used) != 2 || used == 0) break;
    p += used;
    benchmark::DoNotOptimize(name);
  }
  return *p == 0 ? read : 0;
}

// One '#' opens each template element; the preferable types have two '-' each.
const bool kRulesRegistered =
    RegisterListBench({"RulesArgs", RulesArgs, OLECHAR('#'), ReadRulesArgs, ReadRulesArgsReference, 10000}) &&
    RegisterListBench({"PreferableDataTypes", PreferableTypes, OLECHAR('-'), ReadPreferableTypes,
                       ReadPreferableTypesReference, 10000});

}  // namespace
