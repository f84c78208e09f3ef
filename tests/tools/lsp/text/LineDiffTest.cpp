#include <gtest/gtest.h>

#include <vector>

#include "tests/tools/lsp/text/TextCases.h"
#include "tools/lsp/text/LineDiff.h"

namespace {

using lsp::Hunk;
using lsp::OffsetRange;

// C with each hunk's text replaced by D's, and every check of the map.
void CheckDiff(const lsp::Text& c, const lsp::Text& d) {
  const lsp::LineDiff diff = lsp::Diff(c, d);
  const Utf16View a = c.View(), b = d.View();
  Utf16String rebuilt;
  size_t fromAt = 0, toAt = 0, changedUnits = 0;
  for (const Hunk& h : diff.Hunks()) {
    ASSERT_LE(h.fromBegin, h.fromEnd);
    ASSERT_LE(h.toBegin, h.toEnd);
    ASSERT_TRUE(h.fromEnd > h.fromBegin || h.toEnd > h.toBegin);
    if (&h != &diff.Hunks().front()) {
      ASSERT_TRUE(h.fromBegin > fromAt && h.toBegin > toAt);  // never touching
    }
    ASSERT_EQ(h.fromBegin - fromAt, h.toBegin - toAt);  // the same run between
    rebuilt.append(a.substr(fromAt, h.fromBegin - fromAt)).append(b.substr(h.toBegin, h.toEnd - h.toBegin));
    fromAt = h.fromEnd;
    toAt = h.toEnd;
    changedUnits += h.toEnd - h.toBegin;
  }
  ASSERT_EQ(a.size() - fromAt, b.size() - toAt);
  rebuilt.append(a.substr(fromAt));
  ASSERT_TRUE(rebuilt == b);

  size_t mapped = 0;
  for (size_t o = 0; o < b.size(); ++o) {
    const std::optional<size_t> x = diff.MapOffset(o);
    if (!x) continue;
    ++mapped;
    ASSERT_LT(*x, a.size());
    ASSERT_EQ(a[*x], b[o]) << "offset " << o;
    ASSERT_EQ(diff.MapBack(*x), o);
  }
  EXPECT_EQ(mapped, b.size() - changedUnits);
  EXPECT_EQ(diff.MapOffset(b.size()), a.size());  // the ends meet
}

TEST(LineDiff, TheHunksTurnOneTextIntoTheOtherAndMappedOffsetsHoldEqualCharacters) {
  for (uint32_t seed = 0; seed < 300; ++seed) {
    const auto [c, d] = Pair(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    CheckDiff(T(c), T(d));
    CheckDiff(T(d), T(c));
  }
}

TEST(LineDiff, Hunks) {
  struct Case {
    std::string from, to;
    std::vector<Hunk> hunks;
  };
  const Case cases[] = {
      {"a\nb\n", "a\nb\n", {}},
      {"", "", {}},
      {"", "a\n", {{0, 0, 0, 2}}},
      {"a\nb\n", "", {{0, 4, 0, 0}}},
      {"a\nb\n", "a\nx\nb\n", {{2, 2, 2, 4}}},                         // a line inserted
      {"a\nb\nc\n", "a\nc\n", {{2, 4, 2, 2}}},                         // a line dropped
      {"a\nb\nc\nd\n", "a\nB\nc\nD\n", {{2, 4, 2, 4}, {6, 8, 6, 8}}},  // whole lines
      {"k\nx\ny\nk\nx\ny\nk\n", "k\nx\ny\nk\nk\n", {{8, 12, 8, 8}}},
      {"a\r\nb\r\n", "a\nb\r\n", {{0, 3, 0, 2}}},  // a CR dropped: its line
      {"1\n2\n3\n", "0\n1\n2\n3\n4\n", {{0, 0, 0, 2}, {6, 6, 8, 10}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from + " -> " + c.to);
    EXPECT_EQ(lsp::Diff(T(c.from), T(c.to)).Hunks(), c.hunks);
  }
}

TEST(LineDiff, PastTheMostChangedLinesTheMiddleIsOneHunk) {
  std::string c, d, some;
  for (int i = 0; i < 3000; ++i) {
    c += "line " + std::to_string(i) + "\n";
    d += "LINE " + std::to_string(i) + "\n";
    some += (i % 3 == 0 ? "LINE " : "line ") + std::to_string(i) + "\n";
  }
  const lsp::LineDiff all = lsp::Diff(T("head\n" + c + "tail\n"), T("head\n" + d + "tail\n"));
  ASSERT_EQ(all.Hunks().size(), 1u);
  EXPECT_EQ(all.Hunks()[0].fromBegin, 5u);
  // 1 000 lines replaced (2 000 changed) are still diffed line by line.
  EXPECT_EQ(lsp::Diff(T(c), T(some)).Hunks().size(), 1000u);
  CheckDiff(T(c), T(some));
}

TEST(LineDiff, RangesThatTouchAHunkAreDropped) {
  // Line 2 replaced by two lines.
  const lsp::LineDiff diff = lsp::Diff(T("ab\ncd\nef\n"), T("ab\nXY\nZ\nef\n"));
  ASSERT_EQ(diff.Hunks(), (std::vector<Hunk>{{3, 6, 3, 8}}));
  struct Case {
    OffsetRange from;
    std::optional<OffsetRange> to;
  };
  const Case cases[] = {
      {{0, 2}, OffsetRange{0, 2}},  {{0, 3}, OffsetRange{0, 3}},  // up to the hunk
      {{0, 4}, std::nullopt},       {{4, 5}, std::nullopt},       // into it, inside it
      {{6, 9}, OffsetRange{8, 11}}, {{2, 7}, std::nullopt},       // after it, across it
      {{3, 3}, std::nullopt},       {{6, 6}, OffsetRange{8, 8}},  // empty: at its start, at its end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from.begin) + "," + std::to_string(c.from.end));
    EXPECT_EQ(diff.MapRangeBack(c.from), c.to);
  }
  // An insertion inside a range changes it too.
  const lsp::LineDiff insert = lsp::Diff(T("a\nb\nc\n"), T("a\nb\nX\nc\n"));
  EXPECT_FALSE(insert.MapRangeBack({0, 6}));
  EXPECT_EQ(insert.MapRangeBack({0, 4}), (OffsetRange{0, 4}));
  EXPECT_EQ(insert.MapRangeBack({4, 6}), (OffsetRange{6, 8}));
}

// Each LF's line end made CR LF or LF at random.
std::string FlipLineEnds(const std::string& text, Random& r) {
  std::string out;
  for (const char c : text) {
    if (c == '\n' && r.Below(2) == 0) {
      if (!out.empty() && out.back() == '\r')
        out.pop_back();
      else
        out += '\r';
    }
    out += c;
  }
  return out;
}

// A unit of a line end: an LF, or the CR before one.
bool LineEndUnit(Utf16View s, size_t at) {
  return s[at] == u'\n' || (s[at] == u'\r' && at + 1 < s.size() && s[at + 1] == u'\n');
}

// Every check of the positions' map from c to d: a mapped offset holds the
// same character, or a line end's unit for a line end's; the way back
// gives the first unit of the line end. Returns how many offsets map.
size_t CheckPositions(const std::string& c, const std::string& d) {
  const lsp::Text from = T(c), to = T(d);
  const lsp::LineDiff diff = lsp::DiffForPositions(from, to);
  const Utf16View a = from.View(), b = to.View();
  size_t mapped = 0;
  for (size_t o = 0; o < b.size(); ++o) {
    const std::optional<size_t> x = diff.MapOffset(o);
    if (!x) continue;
    ++mapped;
    EXPECT_LT(*x, a.size());
    if (*x >= a.size()) break;
    if (LineEndUnit(b, o)) {
      EXPECT_TRUE(LineEndUnit(a, *x) && !(a[*x] == u'\n' && *x > 0 && a[*x - 1] == u'\r')) << "offset " << o;
      EXPECT_EQ(diff.MapBack(*x), b[o] == u'\n' && o > 0 && b[o - 1] == u'\r' ? o - 1 : o) << "offset " << o;
    } else {
      EXPECT_EQ(a[*x], b[o]) << "offset " << o;
      EXPECT_EQ(diff.MapBack(*x), o) << "offset " << o;
    }
  }
  EXPECT_EQ(diff.MapOffset(b.size()), a.size());  // the ends meet
  return mapped;
}

TEST(LineDiff, ForPositionsCRLFAndLFAreTheSameLineEnd) {
  for (uint32_t seed = 0; seed < 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Random r(seed);
    const auto [c, d] = Pair(seed);
    // A text and itself with other line ends map everywhere.
    const std::string flipped = FlipLineEnds(c, r);
    EXPECT_EQ(CheckPositions(c, flipped), T(flipped).Size());
    EXPECT_EQ(CheckPositions(flipped, c), T(c).Size());
    CheckPositions(c, FlipLineEnds(d, r));
    CheckPositions(FlipLineEnds(d, r), c);
  }
}

TEST(LineDiff, ForPositionsLineEndsOfEitherKind) {
  constexpr std::optional<size_t> n = std::nullopt;
  struct Case {
    const char *from, *to;
    std::vector<std::optional<size_t>> mapped;  // MapOffset of each offset of to, its end too
  };
  const Case cases[] = {
      {"a\nbc\n", "a\r\nbc\r\n", {0, 1, 1, 2, 3, 4, 4, 5}},
      {"a\r\nbc\r\n", "a\nbc\n", {0, 1, 3, 4, 5, 7}},
      {"a\nbc\nd\n", "a\r\nXY\r\nd\r\n", {0, 1, 1, n, n, n, n, 5, 6, 6, 7}},
      {"a\rb\n", "a\rb\r\n", {0, 1, 2, 3, 3, 4}},  // a lone CR is a character
      {"a\rb\n", "a\nb\n", {n, n, n, n, 4}},       // and no line end
      {"a\nb", "a\r\nb", {0, 1, 1, 2, 3}},         // no final line end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " <- " + c.to);
    const lsp::LineDiff diff = lsp::DiffForPositions(T(c.from), T(c.to));
    std::vector<std::optional<size_t>> mapped;
    for (size_t o = 0; o <= T(c.to).Size(); ++o) mapped.push_back(diff.MapOffset(o));
    EXPECT_EQ(mapped, c.mapped);
  }
  // The push still sees every line changed.
  EXPECT_EQ(lsp::Diff(T("a\nbc\n"), T("a\r\nbc\r\n")).Hunks(), (std::vector<Hunk>{{0, 5, 0, 7}}));
  EXPECT_EQ(lsp::DiffForPositions(T("ab\ncd\nef\n"), T("ab\r\nXY\r\nef\r\n")).Hunks(),
            (std::vector<Hunk>{{3, 6, 4, 8}}));
}

TEST(LineDiff, ForPositionsARangeEndingWithALineEndEndsWithTheOthers) {
  struct Case {
    const char *from, *to;
    OffsetRange range;
    std::optional<OffsetRange> back;
  };
  const Case cases[] = {
      {"ab\ncd\n", "ab\r\ncd\r\n", {0, 2}, OffsetRange{0, 2}},
      {"ab\ncd\n", "ab\r\ncd\r\n", {0, 3}, OffsetRange{0, 4}},
      {"ab\ncd\n", "ab\r\ncd\r\n", {2, 3}, OffsetRange{2, 4}},
      {"ab\ncd\n", "ab\r\ncd\r\n", {3, 6}, OffsetRange{4, 8}},
      {"ab\ncd\n", "ab\r\ncd\r\n", {3, 3}, OffsetRange{4, 4}},
      {"ab\ncd\n", "ab\r\ncd\r\n", {6, 6}, OffsetRange{8, 8}},
      {"ab\r\ncd\r\n", "ab\ncd\n", {0, 4}, OffsetRange{0, 3}},
      {"ab\r\ncd\r\n", "ab\ncd\n", {2, 4}, OffsetRange{2, 3}},
      {"ab\r\ncd\r\n", "ab\ncd\n", {4, 8}, OffsetRange{3, 6}},
      {"ab\ncd\nef\n", "ab\r\nXY\r\nef\r\n", {0, 3}, OffsetRange{0, 4}},
      {"ab\ncd\nef\n", "ab\r\nXY\r\nef\r\n", {3, 6}, std::nullopt},
      {"ab\ncd\nef\n", "ab\r\nXY\r\nef\r\n", {2, 4}, std::nullopt},
      {"ab\ncd\nef\n", "ab\r\nXY\r\nef\r\n", {6, 9}, OffsetRange{8, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to + " " + std::to_string(c.range.begin) + "," +
                 std::to_string(c.range.end));
    EXPECT_EQ(lsp::DiffForPositions(T(c.from), T(c.to)).MapRangeBack(c.range), c.back);
  }
}

TEST(LineDiff, OnDemandComputesOnce) {
  const lsp::DiffOnDemand lazy(lsp::Text::FromUtf8("a\nb\n"), lsp::Text::FromUtf8("a\nc\n"));
  const lsp::LineDiff* first = &lazy.Get();
  EXPECT_EQ(first, &lazy.Get());
  EXPECT_EQ(first->MapOffset(1), 1u);
  EXPECT_FALSE(first->MapOffset(2));
  EXPECT_EQ(first->MapOffset(4), 4u);
}

}  // namespace
