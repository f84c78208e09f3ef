// Compiling an expression: one pass over its characters, without recursion
// (a stack of open groups instead), into the states of a nondeterministic
// automaton. Each character makes at most one state, and each empty branch one, so the
// automaton is at most about twice as large as the expression.
#include <algorithm>
#include <string>
#include <utility>

#include "connection/virtual/core/match/Regex.h"

namespace vc {

using namespace regex_detail;

namespace {

constexpr TextView kMetaCharacters = u".[]()\\{}*+?|^$-";

bool IsMeta(char16_t c) { return kMetaCharacters.find(c) != TextView::npos; }

// Why an escape of anything but a metacharacter is refused.
struct EscapeRefusal {
  const char* letters;
  const char* reason;
};
constexpr EscapeRefusal kEscapeRefusals[] = {
    {"123456789", " is a back reference, which the syntax does not have"},
    {"dDwWsS", " is a class escape, which the syntax does not have; write a class such as [0-9]"},
    {"bB<>AzZG", " is an anchor the syntax does not have; it has ^ and $"},
    {"nrtfvae0xuc", " is a character escape, which the syntax does not have; write the character itself"},
};
constexpr const char* kNoEscape = " is no escape: \\ stands only before one of . [ ] ( ) { } * + ? | ^ $ - \\";

Text EscapeReason(char16_t c) {
  Text reason = u"\\";
  reason += c;
  for (const EscapeRefusal& refusal : kEscapeRefusals) {
    for (const char* l = refusal.letters; *l != 0; ++l) {
      if (c == char16_t(*l)) return reason + Ascii(refusal.reason);
    }
  }
  return reason + Ascii(kNoEscape);
}

Text Quoted(char16_t c) { return Text(u"'") + c + u"'"; }

// A fragment of the automaton being built: its first state and its loose
// ends, the out slots still to be pointed at what follows. The loose slots
// are chained through their own values (slot = state * 2 + which of its two
// outs), so joining two fragments costs one step.
struct Fragment {
  uint32_t start;
  uint32_t head;
  uint32_t tail;
};

enum class Last : uint8_t { kNothing, kRepeatable, kAnchor, kRepeated };

// A group being read (the whole expression is the outermost): its branches
// before the last '|', the atoms of this branch before the last one, and the
// last atom, still open to a repetition.
struct Group {
  size_t open;  // where its '(' stands
  bool hasBranches = false;
  Fragment branches{};
  bool hasSequence = false;
  Fragment sequence{};
  Last last = Last::kNothing;
  Fragment atom{};
};

class Compiler {
 public:
  explicit Compiler(TextView expression) : m_x(expression) {}

  // False with Outcome() saying why.
  bool Run(Program* program);
  const RegexOutcome& Outcome() const { return m_outcome; }

 private:
  uint32_t Add(Op op, char16_t c = 0, uint32_t out = kNoState, uint32_t out1 = kNoState) {
    m_p.states.push_back(State{op, c, out, out1});
    return uint32_t(m_p.states.size() - 1);
  }
  uint32_t& Slot(uint32_t slot) {
    State& state = m_p.states[slot >> 1];
    return (slot & 1) != 0 ? state.out1 : state.out;
  }
  Fragment Single(Op op, char16_t c = 0, uint32_t out1 = kNoState) {
    const uint32_t s = Add(op, c, kNoState, out1);
    return Fragment{s, s * 2, s * 2};
  }
  void Patch(const Fragment& f, uint32_t target) {
    for (uint32_t slot = f.head; slot != kNoState;) {
      uint32_t& value = Slot(slot);
      const uint32_t next = value;
      value = target;
      slot = next;
    }
  }
  Fragment Concat(const Fragment& a, const Fragment& b) {
    Patch(a, b.start);
    return Fragment{a.start, b.head, b.tail};
  }
  Fragment Alternate(const Fragment& a, const Fragment& b) {
    const uint32_t s = Add(Op::kSplit, 0, a.start, b.start);
    Slot(a.tail) = b.head;
    return Fragment{s, a.head, b.tail};
  }
  Fragment Repeat(char16_t quantifier, const Fragment& e) {
    const uint32_t s = Add(Op::kSplit, 0, e.start, kNoState);
    const uint32_t loose = s * 2 + 1;
    if (quantifier == u'?') {
      Slot(e.tail) = loose;
      return Fragment{s, e.head, loose};
    }
    Patch(e, s);
    return Fragment{quantifier == u'*' ? s : e.start, loose, loose};
  }

  void AddAtom(const Fragment& atom, Last kind) {
    Group& g = m_groups.back();
    FoldAtom(g);
    g.atom = atom;
    g.last = kind;
  }
  void FoldAtom(Group& g) {
    if (g.last == Last::kNothing) return;
    g.sequence = g.hasSequence ? Concat(g.sequence, g.atom) : g.atom;
    g.hasSequence = true;
    g.last = Last::kNothing;
  }
  void EndBranch(Group& g) {
    FoldAtom(g);
    const Fragment branch = g.hasSequence ? g.sequence : Single(Op::kEmpty);
    g.branches = g.hasBranches ? Alternate(g.branches, branch) : branch;
    g.hasBranches = true;
    g.hasSequence = false;
  }

  bool Step(size_t* at);
  bool Quantifier(size_t at);
  bool Escape(size_t at, char16_t* c);
  bool ClassChar(size_t* at, bool dashHere, char16_t* c);
  bool Class(size_t* at);

  bool Refuse(size_t at, Text reason) {
    m_outcome = RegexOutcome{false, at, std::move(reason)};
    return false;
  }

  TextView m_x;
  Program m_p;
  std::vector<Group> m_groups;
  RegexOutcome m_outcome;
};

bool Compiler::Quantifier(size_t at) {
  Group& g = m_groups.back();
  const char16_t q = m_x[at];
  switch (g.last) {
    case Last::kNothing:
      return Refuse(at, Quoted(q) + u" has nothing before it to repeat");
    case Last::kAnchor:
      return Refuse(at, Quoted(q) + u" follows an anchor, which matches no character, so there is nothing to repeat");
    case Last::kRepeated:
      return Refuse(at, Quoted(q) + u" follows another repetition; put the first in ( ) to repeat it again");
    case Last::kRepeatable:
      break;
  }
  g.atom = Repeat(q, g.atom);
  g.last = Last::kRepeated;
  return true;
}

// The character after the '\' at `at`.
bool Compiler::Escape(size_t at, char16_t* c) {
  if (at + 1 == m_x.size()) return Refuse(at, u"'\\' ends the expression, with nothing to escape");
  const char16_t e = m_x[at + 1];
  if (!IsMeta(e)) return Refuse(at, EscapeReason(e));
  *c = e;
  return true;
}

// One character of a class; '-' stands for itself only where dashHere.
bool Compiler::ClassChar(size_t* at, bool dashHere, char16_t* c) {
  const char16_t here = m_x[*at];
  if (here == u'\\') {
    if (!Escape(*at, c)) return false;
    *at += 2;
    return true;
  }
  if (here == u'[') {
    return Refuse(
        *at, u"'[' in a class: named classes such as [:alpha:] are not in the syntax; write \\[ for the character");
  }
  if (here == u'-' && !dashHere) {
    return Refuse(*at, u"'-' in a class stands for itself only first or last; write \\- for it elsewhere");
  }
  *c = here;
  ++*at;
  return true;
}

// The class whose '[' is at *at; *at ends after its ']'.
bool Compiler::Class(size_t* at) {
  const size_t open = *at;
  size_t i = open + 1;
  const bool negated = i < m_x.size() && m_x[i] == u'^';
  if (negated) ++i;
  const size_t first = i;
  size_t close = first;
  while (close < m_x.size() && m_x[close] != u']') close += m_x[close] == u'\\' ? 2 : 1;
  if (close >= m_x.size()) {
    return Refuse(open, u"'[' opens a class that is never closed (write \\] for the character ] in a class)");
  }
  if (close == first) {
    return Refuse(open, Text(negated ? u"the class [^]" : u"the class []") +
                            u" is empty; write \\] for the character ] in a class");
  }
  const auto lastItem = [close](size_t k) { return k + 1 == close; };
  const uint32_t begin = uint32_t(m_p.ranges.size());
  while (i < close) {
    const size_t itemAt = i;
    char16_t low = 0;
    if (!ClassChar(&i, i == first || lastItem(i), &low)) return false;
    char16_t high = low;
    if (m_x[i] == u'-' && i + 1 < close) {
      ++i;
      if (!ClassChar(&i, lastItem(i), &high)) return false;
      if (high < low) {
        return Refuse(itemAt, Text(u"the range ") + low + u"-" + high +
                                  u" is reversed; its first character must not come after its last");
      }
    }
    m_p.ranges.push_back(CharRange{low, high});
  }
  *at = close + 1;
  // Sorted and merged, so that a character is looked up by halves.
  const auto from = m_p.ranges.begin() + begin;
  std::sort(from, m_p.ranges.end(), [](const CharRange& a, const CharRange& b) { return a.first < b.first; });
  auto kept = from;
  for (auto r = from + 1; r != m_p.ranges.end(); ++r) {
    if (uint32_t(r->first) <= uint32_t(kept->last) + 1) {
      kept->last = std::max(kept->last, r->last);
    } else {
      *++kept = *r;
    }
  }
  m_p.ranges.erase(kept + 1, m_p.ranges.end());
  m_p.classes.push_back(CharClass{begin, uint32_t(m_p.ranges.size()), negated});
  AddAtom(Single(Op::kClass, 0, uint32_t(m_p.classes.size() - 1)), Last::kRepeatable);
  return true;
}

// The construct at *at; *at ends after it.
bool Compiler::Step(size_t* at) {
  const size_t i = *at;
  const char16_t c = m_x[i];
  *at = i + 1;
  switch (c) {
    case u'(':
      m_groups.push_back(Group{i});
      return true;
    case u')': {
      if (m_groups.size() == 1) return Refuse(i, u"')' closes no group");
      EndBranch(m_groups.back());
      const Fragment group = m_groups.back().branches;
      m_groups.pop_back();
      AddAtom(group, Last::kRepeatable);
      return true;
    }
    case u'|':
      EndBranch(m_groups.back());
      return true;
    case u'*':
    case u'+':
    case u'?':
      return Quantifier(i);
    case u'{':
      return Refuse(
          i,
          u"'{' would begin a counted repetition {m,n}, which the syntax does not have; write \\{ for the character");
    case u'[':
      *at = i;
      return Class(at);
    case u'.':
      AddAtom(Single(Op::kAny), Last::kRepeatable);
      return true;
    case u'^':
      AddAtom(Single(Op::kBegin), Last::kAnchor);
      return true;
    case u'$':
      AddAtom(Single(Op::kEnd), Last::kAnchor);
      return true;
    case u'\\': {
      char16_t literal = 0;
      if (!Escape(i, &literal)) return false;
      AddAtom(Single(Op::kChar, literal), Last::kRepeatable);
      *at = i + 2;
      return true;
    }
    default:
      AddAtom(Single(Op::kChar, c), Last::kRepeatable);
      return true;
  }
}

bool Compiler::Run(Program* program) {
  m_p.states.reserve(m_x.size() + 2);
  m_groups.push_back(Group{m_x.size()});
  for (size_t i = 0; i < m_x.size();) {
    if (!Step(&i)) return false;
  }
  if (m_groups.size() > 1) return Refuse(m_groups.back().open, u"'(' opens a group that is never closed");
  EndBranch(m_groups.back());
  const Fragment whole = m_groups.back().branches;
  Patch(whole, Add(Op::kMatch));
  m_p.start = whole.start;
  *program = std::move(m_p);
  return true;
}

}  // namespace

Text RefusalText(const RegexOutcome& outcome) {
  return Ascii("regular expression refused at character " + std::to_string(outcome.position) + ": ") + outcome.reason;
}

RegexOutcome Regex::Compile(TextView expression, Regex* regex, size_t longest) {
  longest = std::min(longest, kLongestExpression);  // state numbers stay within 32 bits
  if (expression.size() > longest) {
    return RegexOutcome{false, longest,
                        Ascii("the expression is " + std::to_string(expression.size()) +
                              " characters long; the longest a request can carry is " + std::to_string(longest))};
  }
  Compiler compiler(expression);
  Program program;
  if (!compiler.Run(&program)) return compiler.Outcome();
  *regex = Regex(std::move(program));
  return RegexOutcome{};
}

}  // namespace vc
