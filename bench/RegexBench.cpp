// The virtual controller's regular expressions: a pattern that makes a
// backtracking matcher take exponential time, over a 39-character name, and
// ordinary patterns over 100 000 symbol names, against a plain substring
// search over the same names.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "connection/virtual/core/match/Regex.h"

namespace {

vc::Text Times(size_t n, vc::TextView piece) {
  vc::Text out;
  for (size_t i = 0; i < n; ++i) out += piece;
  return out;
}

struct Pathological {
  const char* label;
  vc::Text pattern;
  vc::Text name;
  bool match;
};

const std::vector<Pathological>& PathologicalCases() {
  static const std::vector<Pathological> cases = {
      {"(a*)*b", u"(a*)*b", Times(39, u"a"), false},
      {"(a|a)*b", u"(a|a)*b", Times(39, u"a"), false},
      {"(x+x+)+y", u"(x+x+)+y", Times(39, u"x"), false},
      {"^a?x30 ax30$", u"^" + Times(30, u"a?") + Times(30, u"a") + u"$", Times(39, u"a"), true},
  };
  return cases;
}

void BM_RegexPathological(benchmark::State& state) {
  const Pathological& c = PathologicalCases()[size_t(state.range(0))];
  vc::Regex regex;
  if (!vc::Regex::Compile(c.pattern, &regex).accepted) {
    state.SkipWithError("refused");
    return;
  }
  for (auto _ : state) {
    if (regex.Matches(c.name) != c.match) {
      state.SkipWithError("wrong answer");
      break;
    }
  }
  state.SetLabel(c.label);
}
BENCHMARK(BM_RegexPathological)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// 100 000 names as a large module's symbols are named: a prefix, a number,
// a suffix, 10 to 20 characters.
const std::vector<vc::Text>& Names() {
  static const std::vector<vc::Text> names = [] {
    static const char16_t* const kPrefixes[] = {u"Path", u"Tool", u"target", u"speed", u"MoveStation", u"wobj"};
    static const char16_t* const kSuffixes[] = {u"_in", u"_out", u"Data", u"", u"_tmp"};
    std::vector<vc::Text> out;
    for (size_t i = 0; i < 100000; ++i) {
      out.push_back(vc::Text(kPrefixes[i % 6]) + vc::Ascii(std::to_string(i)) + kSuffixes[i % 5]);
    }
    return out;
  }();
  return names;
}

const char16_t* const kPlainPatterns[] = {u"Tool", u"^Path[0-9]+_(in|out)$", u"[Dd]ata$|tmp"};

void BM_RegexOverNames(benchmark::State& state) {
  const std::vector<vc::Text>& names = Names();
  vc::Regex regex;
  if (!vc::Regex::Compile(kPlainPatterns[state.range(0)], &regex).accepted) {
    state.SkipWithError("refused");
    return;
  }
  size_t found = 0;
  for (auto _ : state) {
    found = 0;
    for (const vc::Text& name : names) found += regex.Matches(name) ? 1 : 0;
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(names.size()));
  state.SetLabel(vc::ToUtf8(kPlainPatterns[state.range(0)]) + ", " + std::to_string(found) + " found");
}
BENCHMARK(BM_RegexOverNames)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The floor for the literal pattern: a substring search of each name.
void BM_FindOverNames(benchmark::State& state) {
  const std::vector<vc::Text>& names = Names();
  size_t found = 0;
  for (auto _ : state) {
    found = 0;
    for (const vc::Text& name : names) found += name.find(u"Tool") != vc::Text::npos ? 1 : 0;
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(names.size()));
  state.SetLabel("Tool, " + std::to_string(found) + " found");
}
BENCHMARK(BM_FindOverNames)->Unit(benchmark::kMillisecond);

}  // namespace
