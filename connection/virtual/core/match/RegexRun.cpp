// Running the automaton over a name: the set of states reached so far moves
// on one character at a time; a state already in the set for this character
// is not added again, so a step costs at most one visit of every state, on
// any expression.
#include <algorithm>
#include <utility>

#include "connection/virtual/core/match/Regex.h"

namespace vc {

using namespace regex_detail;

namespace {

Program MatchEverything() {
  Program program;
  program.states.push_back(State{Op::kMatch, 0, kNoState, kNoState});
  return program;
}

bool InClass(const Program& program, const CharClass& cls, char16_t c) {
  const auto first = program.ranges.begin() + cls.begin;
  const auto last = program.ranges.begin() + cls.end;
  // The first range that begins after c; the one before it may hold c.
  const auto after = std::upper_bound(first, last, c, [](char16_t ch, const CharRange& r) { return ch < r.first; });
  const bool in = after != first && c <= (after - 1)->last;
  return in != cls.negated;
}

bool Consumes(const Program& program, const State& state, char16_t c) {
  switch (state.op) {
    case Op::kChar:
      return state.c == c;
    case Op::kAny:
      return true;
    case Op::kClass:
      return InClass(program, program.classes[state.out1], c);
    default:
      return false;
  }
}

// How many states a set can hold at most.
size_t ConsumingStates(const Program& program) {
  return size_t(std::count_if(program.states.begin(), program.states.end(), [](const State& state) {
    return state.op == Op::kChar || state.op == Op::kAny || state.op == Op::kClass;
  }));
}

}  // namespace

Regex::Regex() : Regex(MatchEverything()) {}

Regex::Regex(Program program)
    : m_program(std::move(program)),
      m_current(ConsumingStates(m_program)),
      m_next(m_current.size()),
      m_addedAt(m_program.states.size(), 0),
      m_pending(m_program.states.size()),
      m_startInside(m_current.size()) {
  size_t count = 0;
  size_t top = 0;
  NextStep();
  Push(m_program.start, &top);
  Close(top, false, false, m_startInside.data(), &count, &m_startInsideMatches);
  m_startInside.resize(count);
  m_startInside.shrink_to_fit();
}

void Regex::NextStep() {
  if (++m_step == 0) {
    std::fill(m_addedAt.begin(), m_addedAt.end(), 0);
    m_step = 1;
  }
}

void Regex::Close(size_t top, bool atBegin, bool atEnd, uint32_t* list, size_t* count, bool* matched) {
  const std::vector<State>& states = m_program.states;
  while (top > 0) {
    const uint32_t t = m_pending[--top];
    const State& state = states[t];
    switch (state.op) {
      case Op::kSplit:
        Push(state.out, &top);
        Push(state.out1, &top);
        break;
      case Op::kEmpty:
        Push(state.out, &top);
        break;
      case Op::kBegin:
        if (atBegin) Push(state.out, &top);
        break;
      case Op::kEnd:
        if (atEnd) Push(state.out, &top);
        break;
      case Op::kMatch:
        *matched = true;
        break;
      default:
        list[(*count)++] = t;
        break;
    }
  }
}

bool Regex::Matches(TextView name) {
  const size_t length = name.size();
  size_t count = 0;
  bool matched = false;
  NextStep();
  size_t top = 0;
  Push(m_program.start, &top);
  Close(top, true, length == 0, m_current.data(), &count, &matched);
  for (size_t pos = 0; pos < length && !matched; ++pos) {
    const char16_t c = name[pos];
    const bool last = pos + 1 == length;
    NextStep();
    size_t nextCount = 0;
    top = 0;
    // Not anchored: a match may also begin after this character. Inside
    // the name no anchor holds, so where the start leads is known already.
    if (last) {
      Push(m_program.start, &top);
    } else {
      matched = matched || m_startInsideMatches;
      for (const uint32_t t : m_startInside) {
        if (m_addedAt[t] == m_step) continue;
        m_addedAt[t] = m_step;
        m_next[nextCount++] = t;
      }
    }
    for (size_t i = 0; i < count; ++i) {
      const State& state = m_program.states[m_current[i]];
      if (Consumes(m_program, state, c)) Push(state.out, &top);
    }
    if (top > 0) Close(top, false, last, m_next.data(), &nextCount, &matched);
    std::swap(m_current, m_next);
    count = nextCount;
  }
  return matched;
}

}  // namespace vc
