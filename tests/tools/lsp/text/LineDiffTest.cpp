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

TEST(LineDiff, OnDemandComputesOnce) {
  const lsp::DiffOnDemand lazy(lsp::Text::FromUtf8("a\nb\n"), lsp::Text::FromUtf8("a\nc\n"));
  const lsp::LineDiff* first = &lazy.Get();
  EXPECT_EQ(first, &lazy.Get());
  EXPECT_EQ(first->MapOffset(1), 1u);
  EXPECT_FALSE(first->MapOffset(2));
  EXPECT_EQ(first->MapOffset(4), 4u);
}

}  // namespace
