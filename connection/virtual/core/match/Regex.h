#pragma once
// The controller's own regular expressions for name criteria (README.md in
// this folder has the syntax). An expression is compiled once into an
// automaton whose set of states advances one character of the name at a
// time, so matching a name costs at most name length x expression length
// steps on any expression: nothing backtracks, and no expression can hold the
// folder's lock for long. Memory is bounded by the expression's length.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "connection/virtual/core/ControllerFolder.h"
#include "connection/virtual/core/VcText.h"
#include "connection/virtual/core/match/RegexProgram.h"

namespace vc {

// What Compile made of an expression: accepted, or refused at a character.
struct RegexOutcome {
  bool accepted = true;
  size_t position = 0;  // the character at fault, counted from 0
  Text reason;          // what is wrong there
};

// "regular expression refused at character N: <reason>", for a 0x80040201
// refusal (the caller puts the request's name in front).
Text RefusalText(const RegexOutcome& outcome);

// An expression is part of a request, and no request is meant to be longer
// than the largest message a controller takes; a caller may give its own,
// smaller limit.
constexpr size_t kLongestExpression = kMaxMessageSize;

class Regex {
 public:
  // Matches every name (the empty expression).
  Regex();

  // An expression longer than `longest` (itself at most kLongestExpression)
  // is refused. A refused expression leaves *regex as it was. Throws only
  // std::bad_alloc.
  static RegexOutcome Compile(TextView expression, Regex* regex, size_t longest = kLongestExpression);

  // Whether the expression matches somewhere in the name (where the
  // anchors allow). Uses the regex's own scratch space and allocates
  // nothing, so one thread at a time.
  bool Matches(TextView name);

 private:
  explicit Regex(regex_detail::Program program);
  void NextStep();
  // State t on the stack of states still to follow in this step, unless it
  // has been reached in this step already.
  void Push(uint32_t t, size_t* top) {
    if (m_addedAt[t] == m_step) return;
    m_addedAt[t] = m_step;
    m_pending[(*top)++] = t;
  }
  // Follows the stack's states and where they lead without consuming a
  // character, atBegin and atEnd saying whether ^ and $ hold: the states
  // that consume one go into list, and reaching the match sets *matched.
  void Close(size_t top, bool atBegin, bool atEnd, uint32_t* list, size_t* count, bool* matched);

  regex_detail::Program m_program;
  // The state sets of the current and the next character, the states already
  // added for the current one, and the stack that follows empty transitions.
  std::vector<uint32_t> m_current;
  std::vector<uint32_t> m_next;
  std::vector<uint32_t> m_addedAt;
  std::vector<uint32_t> m_pending;
  uint32_t m_step = 0;
  // Where the start leads inside the name, found once.
  std::vector<uint32_t> m_startInside;
  bool m_startInsideMatches = false;
};

}  // namespace vc
