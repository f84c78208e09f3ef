// Initial values, rules arguments and preferable data types: N elements read
// by their reader alone (views into the answer) and by the unpack operation
// of a bound helper (BSTRs, the element array and the enumerator), against a
// plain scan of the same buffer. Time per element must stay flat.
#include <windows.h>
#include <oleauto.h>

#include <benchmark/benchmark.h>

#include <string>

#include "RobKorvoModule.h"
#include "base/com/Bstr.h"
#include "base/com/ComPtr.h"
#include "bench/BenchText.h"
#include "connection/scripted/ScriptedController.h"
#include "rules/RulesWire.h"
#include "server/ObjectMap.h"
#include "text/InitialValueWire.h"

namespace {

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

Utf16String RulesArgs(size_t count) {
  Utf16String text;
  text.reserve(40 + count * 72);
  Append(text, "[2]3 {" + std::to_string(count) + "} {0} {1}");
  for (size_t i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    Append(text, " #{{" + n + "} {" + (i % 2 ? "TRUE" : "FALSE") + "} {Arg" + n + "} {FALSE} {sym" + n +
                     "} {" + n + "} {num} {Data} {" + std::to_string(i % 3) + "} {0}}");
  }
  return text;
}

Utf16String PreferableTypes(size_t count) {
  Utf16String text;
  text.reserve(40 + count * 30);
  Append(text, "-noelts,all,mark,cc " + std::to_string(count) + ",1,0,7");
  for (size_t i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    Append(text, " -name name" + n + " -type type" + n);
  }
  return text;
}

// The floor: every character looked at once.
void PlainScan(benchmark::State& state, const Utf16String& text) {
  for (auto _ : state) {
    size_t blanks = 0;
    for (OLECHAR c : text) blanks += c == OLECHAR(' ') ? 1 : 0;
    benchmark::DoNotOptimize(blanks);
  }
}

void Report(benchmark::State& state, const Utf16String& text) {
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size() * sizeof(OLECHAR)));
}

#define ROB_LIST_BENCH(name) \
  BENCHMARK(name)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN)

void BM_InitialValuesReader(benchmark::State& state) {
  const ULONG count = static_cast<ULONG>(state.range(0));
  const Utf16String text = InitialValues(count);
  const Utf16View answer(text);
  for (auto _ : state) {
    CListHeader header;
    size_t pos = 0;
    if (!ReadInitialValuesHeader(answer, header, &pos) || !CheckInitialValuesCount(answer, header.noOfElts, pos)) {
      state.SkipWithError("header refused");
      break;
    }
    for (ULONG i = 0; i < header.noOfElts; ++i) {
      CInitValueText element;
      if (!ReadInitialValuesElement(answer, &pos, element)) {
        state.SkipWithError("element refused");
        break;
      }
      benchmark::DoNotOptimize(element);
    }
  }
  Report(state, text);
}
ROB_LIST_BENCH(BM_InitialValuesReader);

void BM_RulesArgsReader(benchmark::State& state) {
  const ULONG count = static_cast<ULONG>(state.range(0));
  const Utf16String text = RulesArgs(count);
  for (auto _ : state) {
    CRulesCursor cursor{Utf16View(text)};
    CRulesArgsHeader header;
    if (!ParseRulesArgsHeader(cursor, header) || !CheckRulesArgsCount(cursor, header)) {
      state.SkipWithError("header refused");
      break;
    }
    for (LONG i = 0; i < header.count; ++i) {
      CRulesArgText element;
      if (!ParseRulesArg(cursor, header.version, element)) {
        state.SkipWithError("element refused");
        break;
      }
      benchmark::DoNotOptimize(element);
    }
  }
  Report(state, text);
}
ROB_LIST_BENCH(BM_RulesArgsReader);

void BM_PreferableDataTypesReader(benchmark::State& state) {
  const ULONG count = static_cast<ULONG>(state.range(0));
  const Utf16String text = PreferableTypes(count);
  const Utf16View answer(text);
  for (auto _ : state) {
    CListHeader header;
    size_t pos = 0;
    if (!ReadPreferableDataTypesHeader(answer, header, &pos) ||
        !CheckPreferableDataTypesCount(answer, header.noOfElts, pos)) {
      state.SkipWithError("header refused");
      break;
    }
    for (ULONG i = 0; i < header.noOfElts; ++i) {
      CPreferableTypeText element;
      if (!ReadPreferableDataType(answer, &pos, element)) {
        state.SkipWithError("element refused");
        break;
      }
      benchmark::DoNotOptimize(element);
    }
  }
  Report(state, text);
}
ROB_LIST_BENCH(BM_PreferableDataTypesReader);

void BM_PlainScanInitialValues(benchmark::State& state) {
  const Utf16String text = InitialValues(static_cast<size_t>(state.range(0)));
  PlainScan(state, text);
  Report(state, text);
}
ROB_LIST_BENCH(BM_PlainScanInitialValues);

void BM_PlainScanRulesArgs(benchmark::State& state) {
  const Utf16String text = RulesArgs(static_cast<size_t>(state.range(0)));
  PlainScan(state, text);
  Report(state, text);
}
ROB_LIST_BENCH(BM_PlainScanRulesArgs);

void BM_PlainScanPreferableDataTypes(benchmark::State& state) {
  const Utf16String text = PreferableTypes(static_cast<size_t>(state.range(0)));
  PlainScan(state, text);
  Report(state, text);
}
ROB_LIST_BENCH(BM_PlainScanPreferableDataTypes);

// A helper bound through the scripted connection; unpack operations need no request.
struct CBoundHelper {
  ScriptedController ctl;
  ComPtr<IRobKorvoModule> module;
  bool Bind(benchmark::State& state) {
    ComPtr<IClassFactory> factory;
    CBstr url;
    const Utf16String text = OLESTR("/ctrl1/KORVO/T_ROB1/MainModule");
    url.Assign(text.data(), static_cast<UINT>(text.size()));
    if (FAILED(ctl.RegistrationResult()) ||
        FAILED(RobGetClassFactory(CLSID_RobKorvoModule8, IID_IClassFactory, factory.OutVoid())) ||
        FAILED(factory->CreateInstance(nullptr, IID_IRobKorvoModule, module.OutVoid())) ||
        FAILED(module->Init(url.Get()))) {
      state.SkipWithError("helper not bound");
      return false;
    }
    return true;
  }
};

struct CAnswer {
  CBstr text;
  VARIANT var{};
  explicit CAnswer(const Utf16String& t) {
    text.Assign(t.data(), static_cast<UINT>(t.size()));
    V_VT(&var) = VT_BSTR;
    V_BSTR(&var) = text.Get();
  }
};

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
  Report(state, answerText);
}
ROB_LIST_BENCH(BM_UnpackInitialValues);

void BM_UnpackRulesArgs(benchmark::State& state) {
  CBoundHelper helper;
  if (!helper.Bind(state)) return;
  ComPtr<IRobKorvoRules3> rules;
  helper.module->QueryInterface(IID_IRobKorvoRules3, rules.OutVoid());
  const Utf16String answerText = RulesArgs(static_cast<size_t>(state.range(0)));
  CAnswer answer(answerText);
  for (auto _ : state) {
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

}  // namespace
