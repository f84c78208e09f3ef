// The controller's regular expressions: what each construct matches, what is
// refused and where, agreement with the standard library's matcher on small
// expressions, and the -RegExp criterion of a search's argument string.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "connection/virtual/core/match/RegExpArgument.h"
#include "connection/virtual/core/match/Regex.h"

namespace {

using vc::Regex;
using vc::RegexOutcome;
using vc::Text;
using vc::TextView;

// Appends piece n times, so n of 0 gives an empty text. The tables and the nesting test use it for
// input too long to write out, such as a name of 39 letters or 100000 opening brackets.
Text Times(size_t n, TextView piece) {
  Text out;
  for (size_t i = 0; i < n; ++i) out += piece;
  return out;
}

// One expectation: pattern has to compile, and match says whether it is found somewhere in name. A
// row needs ^ and $ to speak of the whole name.
struct MatchRow {
  Text pattern;
  Text name;
  bool match;
};

// The rows are built on the first call and kept for the life of the program, so the reference
// returned stays valid.
const std::vector<MatchRow>& MatchRows() {
  // Some rows turn on precedence or code order. "^cat|dog$" finds "cats" because | binds loosest,
  // giving (^cat) or (dog$). "[!--]" is the range from '!' (0x21) to '-' (0x2D), so it holds '+'
  // (0x2B). Thirty "a?" followed by thirty "a", between anchors, take 30 to 60 letters: a name of
  // 39 matches, while 29 is too short and 61 too long.
  static const std::vector<MatchRow> rows = {
      // The empty expression, literals (case-sensitive), anywhere in the name.
      {u"", u"", true},
      {u"", u"abc", true},
      {u"abc", u"xabcx", true},
      {u"abc", u"ab", false},
      {u"abc", u"ABC", false},
      {u"aab", u"aaab", true},
      {u"^\u00e9+$", u"\u00e9\u00e9", true},
      // Any character.
      {u"a.c", u"abc", true},
      {u"a.c", u"ac", false},
      {u"^...$", u"a.c", true},
      // Classes, ranges, negation; overlapping ranges.
      {u"[abc]", u"xbx", true},
      {u"^[abc]$", u"d", false},
      {u"^[a-cx-z]+$", u"abzy", true},
      {u"^[a-cx-z]+$", u"abd", false},
      {u"[^a-c]", u"abc", false},
      {u"[^a-c]", u"abcd", true},
      {u"^[^a-c]*$", u"", true},
      {u"^[a-mc-z]+$", u"az", true},
      {u"^[a-ca-c]$", u"b", true},
      {u"^[a-cb]$", u"d", false},
      {u"^[\u03b1-\u03c9]+$", u"\u03bb\u03bc", true},
      // '-' for itself first or last, ']' and '-' escaped, '^' not first.
      {u"^[-a]$", u"-", true},
      {u"^[a-]$", u"-", true},
      {u"^[^-a]$", u"-", false},
      {u"^[^-a]$", u"b", true},
      {u"^[!--]$", u"+", true},
      {u"^[a\\-z]$", u"b", false},
      {u"^[a\\-z]$", u"-", true},
      {u"^[\\]]$", u"]", true},
      {u"^[a\\]]+$", u"a]a", true},
      {u"^[\\^a]$", u"^", true},
      {u"[a^]", u"^", true},
      {u"^[\\\\]$", u"\\", true},
      {u"^[.*]+$", u".*", true},
      {u"^[.*]+$", u"a", false},
      // Repetition.
      {u"^ab*c$", u"ac", true},
      {u"^ab*c$", u"abbbc", true},
      {u"^ab*c$", u"abxc", false},
      {u"^ab+c$", u"ac", false},
      {u"^ab+c$", u"abbc", true},
      {u"^ab?c$", u"ac", true},
      {u"^ab?c$", u"abc", true},
      {u"^ab?c$", u"abbc", false},
      // Alternation, with empty branches.
      {u"cat|dog", u"hotdog", true},
      {u"^(cat|dog)$", u"cats", false},
      {u"^cat|dog$", u"cats", true},
      {u"^(a|)$", u"", true},
      {u"^(|a)$", u"a", true},
      {u"^(a||b)$", u"", true},
      {u"^(a|b|)$", u"c", false},
      {u"|", u"x", true},
      {u"^(|)$", u"", true},
      {u"^(|)$", u"a", false},
      // Nested groups.
      {u"^((ab)+c)*$", u"ababcabc", true},
      {u"^((ab)+c)*$", u"abac", false},
      {u"^(a(b(c)?)?)?$", u"ab", true},
      {u"^(a(b(c)?)?)?$", u"ac", false},
      {u"^(a|ab)(c|bcd)(d*)$", u"abcd", true},
      {u"^()*$", u"", true},
      {u"^(a*)+b$", u"b", true},
      {u"^((a|b)*c)+$", u"abcbbc", true},
      // Anchors, anywhere in the expression.
      {u"^ab", u"abc", true},
      {u"^ab", u"cab", false},
      {u"ab$", u"cab", true},
      {u"ab$", u"abc", false},
      {u"^$", u"", true},
      {u"^$", u"a", false},
      {u"^", u"", true},
      {u"$", u"abc", true},
      {u"a^b", u"ab", false},
      {u"a$b", u"ab", false},
      {u"(^a|b)c", u"xbc", true},
      {u"(^a|b)c", u"xac", false},
      {u"(^a|b)c", u"acx", true},
      {u"a(b$|c)", u"abx", false},
      // Escapes; '}' and ']' alone stand for themselves.
      {u"a\\.b", u"a.b", true},
      {u"a\\.b", u"axb", false},
      {u"\\(\\)", u"()", true},
      {u"\\*", u"a*", true},
      {u"\\\\", u"a\\b", true},
      {u"\\{\\}", u"{}", true},
      {u"\\^", u"a^", true},
      {u"\\$", u"$", true},
      {u"\\|", u"|", true},
      {u"\\[\\]", u"[]", true},
      {u"\\?\\+\\-", u"?+-", true},
      {u"a}", u"a}", true},
      {u"a]", u"a]", true},
      // Patterns that make a backtracking matcher take exponential time.
      {u"(a*)*b", Times(39, u"a"), false},
      {u"(a|a)*b", Times(39, u"a"), false},
      {u"(a|aa)*c", Times(39, u"a"), false},
      {u"^(a|aa)*$", Times(39, u"a"), true},
      {u"(x+x+)+y", Times(39, u"x"), false},
      {u"(.*)*(.*)*z", Times(39, u"a"), false},
      {u"^(([a-z])+.)+[A-Z]([a-z])+$", Times(39, u"a"), false},
      {Times(30, u"a?") + Times(30, u"a"), Times(39, u"a"), true},
      {u"^" + Times(30, u"a?") + Times(30, u"a") + u"$", Times(39, u"a"), true},
      {u"^" + Times(30, u"a?") + Times(30, u"a") + u"$", Times(29, u"a"), false},
      {u"^" + Times(30, u"a?") + Times(30, u"a") + u"$", Times(61, u"a"), false},
      {Times(30, u"a?") + Times(30, u"a") + u"b", Times(39, u"a"), false},
  };
  return rows;
}

// Takes a new Regex for each row, so a result can't depend on the row before it.
TEST(Regex, MatchesByTheTable) {
  for (const MatchRow& row : MatchRows()) {
    SCOPED_TRACE(vc::ToUtf8(row.pattern) + " on " + vc::ToUtf8(row.name));
    Regex regex;
    const RegexOutcome outcome = Regex::Compile(row.pattern, &regex);
    // A refused pattern ends the whole test here, since matching with an expression that did not
    // compile would say nothing about the row. A wrong match below is only recorded, and the
    // remaining rows still run.
    ASSERT_TRUE(outcome.accepted) << vc::ToUtf8(outcome.reason);
    EXPECT_EQ(regex.Matches(row.name), row.match);
    // Matching again on the same scratch space gives the same answer.
    EXPECT_EQ(regex.Matches(row.name), row.match);
  }
}

// Uses one compiled object for name after name, with matches and misses mixed, so that anything a
// match leaves behind in the object would show as a wrong answer for a later name.
TEST(Regex, OneCompiledExpressionOverManyNames) {
  Regex regex;
  // The group needs one of its two words and $ allows nothing after it: "Path99_" fails for want
  // of a word, "Path12_outx" for the extra x, and "path9_in" because case counts.
  ASSERT_TRUE(Regex::Compile(u"^Path[0-9]+_(in|out)$", &regex).accepted);
  const std::vector<std::pair<Text, bool>> names = {{u"Path1_in", true},     {u"Path_in", false}, {u"Path12_out", true},
                                                    {u"Path12_outx", false}, {u"", false},        {u"Path9_in", true},
                                                    {u"path9_in", false},    {u"Path99_", false}, {u"Path0_out", true}};
  for (const auto& [name, match] : names) EXPECT_EQ(regex.Matches(name), match) << vc::ToUtf8(name);
}

// Pins down two states a caller can rely on: a Regex never compiled matches any name, and a
// refused Compile leaves the expression already held in place.
TEST(Regex, TheDefaultAndARefusedCompileMatchEverythingOrAsBefore) {
  Regex regex;
  EXPECT_TRUE(regex.Matches(u"anything"));
  ASSERT_TRUE(Regex::Compile(u"^abc$", &regex).accepted);
  // The lone bracket is refused, so the object must still hold ^abc$. That is why "abc" matches
  // below and "abcd" does not; had the refusal reset the object to its default, "abcd" would match
  // too.
  EXPECT_FALSE(Regex::Compile(u"(", &regex).accepted);
  EXPECT_TRUE(regex.Matches(u"abc"));
  EXPECT_FALSE(regex.Matches(u"abcd"));
}

// position counts characters from 0 and points at the construct complained of, not at where
// reading stopped: "x[a\]" gives 1, the opening bracket of the class. reason is the complete
// message, so rewording a message in the compiler means changing it here.
struct RefusalRow {
  Text pattern;
  size_t position;
  Text reason;
};

// Where several things are wrong, the rows fix which one is reported. "(a(b" names the innermost
// open group, at 2; "a(b(c)" names the one at 1, because the inner group was closed; "(a))(" names
// the stray ')' at 3, before the open group at 4 is considered.
TEST(Regex, RefusesWhatTheSyntaxLeavesOutAtItsPlace) {
  // The three repetition messages share these endings; a row puts the quoted sign in front, as in
  // '*' followed by kNothing.
  const Text kNothing = u" has nothing before it to repeat";
  const Text kAnchor = u" follows an anchor, which matches no character, so there is nothing to repeat";
  const Text kAgain = u" follows another repetition; put the first in ( ) to repeat it again";
  const Text kUnclosedClass = u"'[' opens a class that is never closed (write \\] for the character ] in a class)";
  const std::vector<RefusalRow> rows = {
      {u"a{2}", 1,
       u"'{' would begin a counted repetition {m,n}, which the syntax does not have; write \\{ for the character"},
      {u"a{2,3}", 1,
       u"'{' would begin a counted repetition {m,n}, which the syntax does not have; write \\{ for the character"},
      {u"(a)\\1", 3, u"\\1 is a back reference, which the syntax does not have"},
      {u"\\d+", 0, u"\\d is a class escape, which the syntax does not have; write a class such as [0-9]"},
      {u"x\\W", 1, u"\\W is a class escape, which the syntax does not have; write a class such as [0-9]"},
      {u"a\\bc", 1, u"\\b is an anchor the syntax does not have; it has ^ and $"},
      {u"\\n", 0, u"\\n is a character escape, which the syntax does not have; write the character itself"},
      {u"\\q", 0, u"\\q is no escape: \\ stands only before one of . [ ] ( ) { } * + ? | ^ $ - \\"},
      {u"\\\"", 0, u"\\\" is no escape: \\ stands only before one of . [ ] ( ) { } * + ? | ^ $ - \\"},
      {u"a\\", 1, u"'\\' ends the expression, with nothing to escape"},
      {u"(ab", 0, u"'(' opens a group that is never closed"},
      {u"a(b(c)", 1, u"'(' opens a group that is never closed"},
      {u"(a(b", 2, u"'(' opens a group that is never closed"},
      {u"ab)", 2, u"')' closes no group"},
      {u"(a))(", 3, u"')' closes no group"},
      {u"[]", 0, u"the class [] is empty; write \\] for the character ] in a class"},
      {u"x[]a]", 1, u"the class [] is empty; write \\] for the character ] in a class"},
      {u"[^]", 0, u"the class [^] is empty; write \\] for the character ] in a class"},
      {u"[abc", 0, kUnclosedClass},
      {u"x[a\\]", 1, kUnclosedClass},
      {u"[a-", 0, kUnclosedClass},
      {u"[", 0, kUnclosedClass},
      {u"[z-a]", 1, u"the range z-a is reversed; its first character must not come after its last"},
      {u"[ab-a]", 2, u"the range b-a is reversed; its first character must not come after its last"},
      {u"[a-c-e]", 4, u"'-' in a class stands for itself only first or last; write \\- for it elsewhere"},
      {u"[a--c]", 3, u"'-' in a class stands for itself only first or last; write \\- for it elsewhere"},
      {u"[[:alpha:]]", 1,
       u"'[' in a class: named classes such as [:alpha:] are not in the syntax; write \\[ for the character"},
      {u"[\\d]", 1, u"\\d is a class escape, which the syntax does not have; write a class such as [0-9]"},
      {u"*a", 0, u"'*'" + kNothing},
      {u"a|*b", 2, u"'*'" + kNothing},
      {u"(+a)", 1, u"'+'" + kNothing},
      {u"?", 0, u"'?'" + kNothing},
      {u"^*", 1, u"'*'" + kAnchor},
      {u"a$?", 2, u"'?'" + kAnchor},
      {u"a**", 2, u"'*'" + kAgain},
      {u"a+?", 2, u"'?'" + kAgain},
      {u"(a)*+", 4, u"'+'" + kAgain},
  };
  for (const RefusalRow& row : rows) {
    SCOPED_TRACE(vc::ToUtf8(row.pattern));
    Regex regex;
    const RegexOutcome outcome = Regex::Compile(row.pattern, &regex);
    EXPECT_FALSE(outcome.accepted);
    EXPECT_EQ(outcome.position, row.position);
    // Both sides are turned into UTF-8 so that a failure shows the two messages as ordinary
    // strings.
    EXPECT_EQ(vc::ToUtf8(outcome.reason), vc::ToUtf8(row.reason));
  }
}

// The third argument of Compile is the longest length accepted, itself included: with 3, "abc"
// passes and "abcd" is refused.
TEST(Regex, RefusesAnExpressionLongerThanARequestCarries) {
  Regex regex;
  EXPECT_TRUE(Regex::Compile(u"abc", &regex, 3).accepted);
  const RegexOutcome outcome = Regex::Compile(u"abcd", &regex, 3);
  EXPECT_FALSE(outcome.accepted);
  // The position is that of the first character beyond the limit, counted from 0, so a limit of 3
  // gives 3, the 'd'.
  EXPECT_EQ(outcome.position, 3u);
  // RefusalText puts the position and the reason into one sentence; the number after "character"
  // is the same zero-based position.
  EXPECT_EQ(vc::ToUtf8(vc::RefusalText(outcome)),
            "regular expression refused at character 3: the expression is 4 characters long; the longest a request "
            "can carry is 3");
  // The limit given is never above what any controller takes.
  const Text huge(vc::kLongestExpression + 1, u'a');
  // The text is one character over kLongestExpression and the caller asks for no limit at all, so
  // a position equal to kLongestExpression shows that the smaller of the two limits was applied.
  EXPECT_EQ(Regex::Compile(huge, &regex, SIZE_MAX).position, vc::kLongestExpression);
}

// A compiler or matcher that called itself once per bracket would need 100000 nested calls for
// these expressions and could exhaust the stack.
TEST(Regex, DeepNestingNeedsNoDeepStack) {
  const size_t depth = 100000;
  Regex regex;
  // Builds ((…(a)?)?…)?, where the outermost group is optional, so the expression matches the
  // empty name as well as "a".
  ASSERT_TRUE(Regex::Compile(Times(depth, u"(") + u"a" + Times(depth, u")?"), &regex).accepted);
  EXPECT_TRUE(regex.Matches(u"a"));
  EXPECT_TRUE(regex.Matches(u""));
  // Builds (a|(a|…(a|)…)), 400000 characters long. The innermost second branch is empty, so the
  // whole can match nothing at all, and is therefore found even in "b".
  ASSERT_TRUE(Regex::Compile(Times(depth, u"(a|") + Times(depth, u")"), &regex).accepted);
  EXPECT_TRUE(regex.Matches(u"b"));
  // With no group closed, the innermost is the one reported, at index 99999, as with "(a(b" in the
  // table of refusals.
  EXPECT_EQ(Regex::Compile(Times(depth, u"("), &regex).position, depth - 1);
}

// Random expressions over a small alphabet, in the part of the syntax whose
// meaning the standard library's ECMAScript flavour shares, against every
// name of up to six characters.
class ExpressionMaker {
 public:
  // The seed decides the whole sequence of expressions, so a failing pattern comes back on the
  // next run. Adding, removing or reordering calls of Pick changes what a seed yields.
  explicit ExpressionMaker(uint32_t seed) : m_random(seed) {}

  // Joins one to three atoms and sometimes adds an alternative. Make and Atom call each other, and
  // each call back into Make passes a smaller depth; at 0 neither recurses, which bounds the
  // nesting.
  std::string Make(int depth) {
    std::string out;
    const int atoms = 1 + Pick(3);
    for (int i = 0; i < atoms; ++i) {
      out += Atom(depth);
      // At most one repetition sign goes after an atom, since a second would give "a**" or "a+?".
      // This syntax refuses both, while ECMAScript reads the latter as a lazy repetition.
      if (Pick(3) == 0) out += "*+?"[Pick(3)];
    }
    // One alternative in three is left empty, as in "ab|", to compare empty branches too.
    if (depth > 0 && Pick(4) == 0) out += "|" + (Pick(3) == 0 ? std::string() : Make(depth - 1));
    return out;
  }

 private:
  // Gives 0 to n - 1; n must be above 0. It uses the generator's raw output because the standard
  // fixes that sequence, whereas the results of its distributions may differ between libraries.
  int Pick(int n) { return int(m_random() % uint32_t(n)); }
  std::string Atom(int depth) {
    static const char* const kAtoms[] = {"a", "b", ".", "[ab]", "[^a]", "[a-b]", "\\.", "^", "$"};
    if (depth > 0 && Pick(3) == 0) return "(" + Make(depth - 1) + ")";
    // The 9 is the number of entries in kAtoms and has to change with it.
    const std::string atom = kAtoms[Pick(9)];
    // An anchor takes no repetition in either syntax.
    return atom == "^" || atom == "$" ? "(" + atom + ")" : atom;
  }

  std::mt19937 m_random;
};

// The expected answers come from std::regex, so no table is needed, but only constructs with the
// same meaning in both may be added to ExpressionMaker.
TEST(Regex, AgreesWithTheStandardLibraryOnSmallExpressions) {
  std::vector<std::string> names = {""};
  // Each pass extends the names of the previous length by one letter, taking the list from 1 to 3,
  // 7, 15, 31, 63 and then 127 names, which is 1+2+4+8+16+32+64. The size is tested only between
  // passes, so the limit must be one of these totals to stop at a full length.
  for (size_t from = 0; names.size() < 127;) {
    // The end is fixed before the list grows; otherwise the inner loop would also walk the names
    // it is adding.
    const size_t to = names.size();
    for (size_t i = from; i < to; ++i) {
      names.push_back(names[i] + "a");
      names.push_back(names[i] + "b");
    }
    from = to;
  }
  ExpressionMaker maker(20270101);
  for (int n = 0; n < 400; ++n) {
    const std::string pattern = maker.Make(3);
    SCOPED_TRACE(pattern);
    Regex regex;
    ASSERT_TRUE(Regex::Compile(vc::FromUtf8(pattern), &regex).accepted);
    const std::regex reference(pattern, std::regex::ECMAScript);
    for (const std::string& name : names) {
      // regex_search is the counterpart of Matches, as both look anywhere in the name; regex_match
      // would demand the whole name and disagree on unanchored patterns.
      ASSERT_EQ(regex.Matches(vc::FromUtf8(name)), std::regex_search(name, reference)) << "on \"" << name << "\"";
    }
  }
}

// Any text at all: compiled or refused at a character inside it, and a
// compiled one matches names without reading outside them (the sanitizer
// builds watch).
TEST(Regex, AnyTextCompilesOrIsRefusedInsideIt) {
  static const char16_t kSoup[] = u"ab.[]()^$*+?|\\-{}d";
  std::mt19937 random(4711);
  const std::vector<Text> names = {u"", u"a", u"ab", u"ba-]", u"aab(b)"};
  for (int n = 0; n < 20000; ++n) {
    // Lengths run from 0 to 11. The empty text has to compile, because no position could be below
    // its size of 0.
    Text text(random() % 12, u'a');
    // The sizes divide to 19, and the 1 taken off leaves out the terminating null, so the 18
    // visible characters are drawn from.
    for (char16_t& c : text) c = kSoup[random() % (sizeof(kSoup) / sizeof(kSoup[0]) - 1)];
    Regex regex;
    const RegexOutcome outcome = Regex::Compile(text, &regex);
    if (!outcome.accepted) {
      EXPECT_LT(outcome.position, text.size()) << vc::ToUtf8(text);
      EXPECT_FALSE(outcome.reason.empty()) << vc::ToUtf8(text);
      continue;
    }
    // The answers are ignored: for arbitrary text there is no expected one, and the point is that
    // the matcher runs over these names.
    for (const Text& name : names) regex.Matches(name);
  }
}

// The -RegExp criterion.
struct ArgumentRow {
  Text args;
  // The outcome also settles the other fields: in the rows that are not kRead, the expression
  // stays empty and the reader has not moved, so rest equals args.
  vc::RegExpArgument result;
  Text expression;  // read
  Text rest;        // where the reader stands afterwards
};

// Quotes inside the expression are not escaped, so the closing one is found from the right. In "a"
// -SymTyp b" -SymTyp 7 the last quote followed by " -SymTyp " closes, and the earlier one belongs
// to the expression. Without such a place the string's last character must be the closing quote,
// which is why one trailing blank gives kNoClosingQuote.
TEST(RegExpArgument, ReadsToTheQuoteBeforeTheLastSymTypOrTheEnd) {
  using R = vc::RegExpArgument;
  const std::vector<ArgumentRow> rows = {
      {u"-RegExp \"^reg\"", R::kRead, u"^reg", u""},
      {u"-RegExp \"\"", R::kRead, u"", u""},
      {u"-RegExp\t\"a\"", R::kRead, u"a", u""},
      {u"-RegExp \"a\" -SymTyp 1264 -DatTyp \"num\"", R::kRead, u"a", u" -SymTyp 1264 -DatTyp \"num\""},
      {u"-RegExp \"a\" -SymTyp 5 -TypURL \"KORVO/x\" -Source 3", R::kRead, u"a",
       u" -SymTyp 5 -TypURL \"KORVO/x\" -Source 3"},
      {u"-RegExp \"\" -SymTyp 7", R::kRead, u"", u" -SymTyp 7"},
      {u"-RegExp \"say \"hi\"\" -SymTyp 5 -DatTyp \"\"", R::kRead, u"say \"hi\"", u" -SymTyp 5 -DatTyp \"\""},
      {u"-RegExp \"a\" -SymTyp b\" -SymTyp 7 -DatTyp \"x\"", R::kRead, u"a\" -SymTyp b", u" -SymTyp 7 -DatTyp \"x\""},
      {u"-RegExp \"a -SymTyp b\"", R::kRead, u"a -SymTyp b", u""},
      {u"-RegExp \"a\"b\"", R::kRead, u"a\"b", u""},
      {u"-RegExp \"\"\"", R::kRead, u"\"", u""},
      {u"-SymTyp 5", R::kAbsent, u"", u"-SymTyp 5"},
      {u"", R::kAbsent, u"", u""},
      {u"-RegExp", R::kNoOpeningQuote, u"", u"-RegExp"},
      {u"-RegExp a\"", R::kNoOpeningQuote, u"", u"-RegExp a\""},
      {u"-RegExp\"a\"", R::kNoOpeningQuote, u"", u"-RegExp\"a\""},
      {u"-RegExp \"", R::kNoClosingQuote, u"", u"-RegExp \""},
      {u"-RegExp \"abc", R::kNoClosingQuote, u"", u"-RegExp \"abc"},
      {u"-RegExp \"a\" ", R::kNoClosingQuote, u"", u"-RegExp \"a\" "},
      {u"-RegExp \"a\"-SymTyp 5", R::kNoClosingQuote, u"", u"-RegExp \"a\"-SymTyp 5"},
  };
  for (const ArgumentRow& row : rows) {
    SCOPED_TRACE(vc::ToUtf8(row.args));
    vc::ArgReader in(row.args);
    TextView expression;
    // This call moves the reader, so it has to come before Rest() is compared below.
    EXPECT_EQ(vc::ReadRegExpArgument(in, &expression), row.result);
    EXPECT_EQ(vc::ToUtf8(expression), vc::ToUtf8(row.expression));
    EXPECT_EQ(vc::ToUtf8(in.Rest()), vc::ToUtf8(row.rest));
  }
}

TEST(RegExpArgument, SaysWhatIsMissing) {
  using R = vc::RegExpArgument;
  EXPECT_STREQ(vc::RegExpArgumentFault(R::kNoOpeningQuote),
               "-RegExp is not followed by a blank and the quote that opens the expression");
  EXPECT_STREQ(vc::RegExpArgumentFault(R::kNoClosingQuote),
               "the expression after -RegExp has no closing quote (before the last \" -SymTyp \", or the argument "
               "string's last character)");
  // A successful read gives an empty string and not a null pointer, which EXPECT_STREQ would tell
  // apart.
  EXPECT_STREQ(vc::RegExpArgumentFault(R::kRead), "");
  EXPECT_STREQ(vc::kRegExpGrammar, "-RegExp \"expression\"");
}

}  // namespace
