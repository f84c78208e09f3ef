#pragma once
// The automaton a regular expression compiles to: states that each consume
// one character or pass on without one (a fork, an anchor), any number of
// them active at once. Compile writes it, Matches runs it.
#include <cstdint>
#include <vector>

namespace vc::regex_detail {

enum class Op : uint8_t {
  kChar,   // the character c
  kAny,    // any character
  kClass,  // a character of class out1
  kSplit,  // on to out and to out1, consuming nothing
  kEmpty,  // on to out, consuming nothing
  kBegin,  // on to out at the name's first character
  kEnd,    // on to out after the name's last character
  kMatch,
};

constexpr uint32_t kNoState = UINT32_MAX;

struct State {
  Op op;
  char16_t c;
  uint32_t out;
  uint32_t out1;  // kSplit: the second way on; kClass: the class
};

struct CharRange {
  char16_t first;
  char16_t last;
};

// ranges[begin, end) of the program, sorted and disjoint.
struct CharClass {
  uint32_t begin;
  uint32_t end;
  bool negated;
};

struct Program {
  std::vector<State> states;
  std::vector<CharRange> ranges;
  std::vector<CharClass> classes;
  uint32_t start = 0;
};

}  // namespace vc::regex_detail
