// The client's pieces that need no component: what it accepts as a
// position, how it takes the helper's error text apart, what it lets reach a
// terminal, and how often it draws the progress bar.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/robkorvo/ErrorText.h"
#include "tools/robkorvo/Positions.h"
#include "tools/robkorvo/ProgressBar.h"
#include "tools/robkorvo/Terminal.h"

namespace {

TEST(Positions, TakeOnlyNumbersThatFitThirtyTwoBits) {
  const struct {
    const char* text;
    bool ok;
    LONG line, col;
  } cases[] = {
      {"1,0", true, 1, 0},
      {"35,-1", true, 35, -1},
      {"2147483647,2147483647", true, 2147483647, 2147483647},
      {"-2147483648,0", true, -2147483647 - 1, 0},
      // Would wrap to line 2, column 0, column 1215752191.
      {"4294967298,0", false, 0, 0},
      {"1,4294967296", false, 0, 0},
      {"1,99999999999", false, 0, 0},
      {"2147483648,0", false, 0, 0},
      {"1,-2147483649", false, 0, 0},
      {"", false, 0, 0},
      {"1", false, 0, 0},
      {"1,", false, 0, 0},
      {",1", false, 0, 0},
      {"1,2,3", false, 0, 0},
      {" 1,2", false, 0, 0},
      {"1, 2", false, 0, 0},
      {"+1,2", false, 0, 0},
      {"1,2x", false, 0, 0},
      {"0x10,0", false, 0, 0},
  };
  for (const auto& c : cases) {
    LONG line = 0, col = 0;
    EXPECT_EQ(c.ok, ParsePosition(c.text, line, col)) << '"' << c.text << '"';
    if (c.ok) {
      EXPECT_EQ(c.line, line) << c.text;
      EXPECT_EQ(c.col, col) << c.text;
    }
  }
}

TEST(Positions, RangeEndsAsTypedOrThroughALine) {
  const struct {
    const char* from;
    const char* to;
    bool needEnd;
    bool ok;
    CRangeArg range;
  } cases[] = {
      {"1,0", "", false, true, {1, 0, 0, 0}},
      {"1,0", "", true, false, {}},
      {"3,2", "5,8", true, true, {3, 2, 5, 8}},
      {"1,0", "40", false, true, {1, 0, 41, -1}},
      {"1,0", "2147483646", false, true, {1, 0, 2147483647, -1}},
      {"1,0", "2147483647", false, false, {}},  // no line after it
      {"1,0", "4294967298", false, false, {}},
      {"1,0", "5,99999999999", false, false, {}},
      {"1,99999999999", "5", false, false, {}},
  };
  for (const auto& c : cases) {
    CRangeArg range;
    std::string why;
    EXPECT_EQ(c.ok, ToRange(RangeOptions{c.from, c.to}, "--from", c.needEnd, range, why)) << c.from << " " << c.to;
    if (c.ok) {
      EXPECT_EQ(c.range.startLine, range.startLine) << c.from;
      EXPECT_EQ(c.range.startCol, range.startCol) << c.from;
      EXPECT_EQ(c.range.endLine, range.endLine) << c.to;
      EXPECT_EQ(c.range.endCol, range.endCol) << c.to;
    } else {
      EXPECT_FALSE(why.empty());
    }
  }
}

TEST(ErrorText, SplitsTheMessageFromItsTrace) {
  const struct {
    const char* text;
    const char* message;
    std::vector<std::string> trace;
  } cases[] = {
      // A controller's answer, then the item of the report site.
      {"SearchText: \"x\" does not occur from 1,0 onRobKorvoModuleImpl[20]; ",
       "SearchText: \"x\" does not occur from 1,0 on",
       {"RobKorvoModuleImpl[20]"}},
      // A message the component formatted: ':' before the first item.
      {"Init. Invalid URL: /VC1/MainModule:RobKorvoModuleImpl[128]; ",
       "Init. Invalid URL: /VC1/MainModule",
       {"RobKorvoModuleImpl[128]"}},
      // Levels that passed it on, innermost first; both sources.
      {"bad answer:RobSymbolSearchImpl[7]; RobKorvoModuleImpl[311]; RobKorvoModuleImpl[9]; ",
       "bad answer",
       {"RobSymbolSearchImpl[7]", "RobKorvoModuleImpl[311]", "RobKorvoModuleImpl[9]"}},
      {":RobKorvoModuleImpl[5]; ", "", {"RobKorvoModuleImpl[5]"}},
      // No trace: the text stays whole, its colons too.
      {"TextRange: the range ends at 2,0:", "TextRange: the range ends at 2,0:", {}},
      {"", "", {}},
      // Only whole items of the two sources count.
      {"see OtherImpl[3]; ", "see OtherImpl[3]; ", {}},
      {"RobKorvoModuleImpl[]; ", "RobKorvoModuleImpl[]; ", {}},
      {"RobKorvoModuleImpl[4];", "RobKorvoModuleImpl[4];", {}},
      {"in RobKorvoModuleImpl[4]; then text", "in RobKorvoModuleImpl[4]; then text", {}},
  };
  for (const auto& c : cases) {
    const CErrorText split = SplitErrorText(c.text);
    EXPECT_EQ(c.message, split.message) << c.text;
    EXPECT_EQ(c.trace, split.trace) << c.text;
  }
}

TEST(Terminal, ControlCharactersAreShownEscaped) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"MODULE M\n\tx := 1;\r\n", "MODULE M\n\tx := 1;\r\n"},
      {"caf\xC3\xA9 \xE2\x86\x92", "caf\xC3\xA9 \xE2\x86\x92"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\x1B]0;title\x07", "\\x1B]0;title\\x07"},
      {"over\rwrite", "over\\x0Dwrite"},
      {"end\r", "end\\x0D"},
      {"\x7F", "\\x7F"},
      {"\xC2\x85\xC2\x9B\xC2\xA0", "\\x85\\x9B\xC2\xA0"},  // C1 controls; no-break space stays
  };
  for (const auto& c : cases) EXPECT_EQ(c.shown, EscapeControls(c.text)) << c.shown;
}

// The bar's output and how many times it was drawn.
struct BarRun {
  std::string out;
  unsigned draws;
};

struct Step {
  ULONG done, total;
  std::uint64_t ms;
};

BarRun RunBar(const std::vector<Step>& steps) {
  std::FILE* file = std::tmpfile();
  std::uint64_t now = 0;
  unsigned draws = 0;
  {
    CProgressBar bar(file, true, [&now] { return now; });
    for (const Step& step : steps) {
      now = step.ms;
      bar.Show(step.done, step.total);
    }
    bar.Finish();
    draws = bar.Draws();
  }
  std::string out;
  std::rewind(file);
  for (int c; (c = std::fgetc(file)) != EOF;) out.push_back(static_cast<char>(c));
  std::fclose(file);
  return {out, draws};
}

std::vector<Step> Steps(ULONG total, ULONG every, std::uint64_t msEach) {
  std::vector<Step> steps;
  for (ULONG done = 0; done <= total; done += every) steps.push_back({done, total, done / every * msEach});
  return steps;
}

TEST(ProgressBar, DrawsOnlyWhatChangesAndEndsItsLine) {
  const struct {
    const char* what;
    std::vector<Step> steps;
    unsigned draws;
  } cases[] = {
      // 50,000 notifications over 5 s: one draw a percent at most.
      {"fast notifications", Steps(50000, 1, 0) , 2},
      {"one percent each 200 ms", Steps(100, 1, 200), 101},
      {"one percent each 10 ms", Steps(100, 1, 10), 11},
      {"the same value again", {{5, 10, 0}, {5, 10, 500}, {5, 10, 1000}}, 1},
      {"100 % is always drawn", {{0, 10, 0}, {10, 10, 1}}, 2},
  };
  for (const auto& c : cases) {
    const BarRun run = RunBar(c.steps);
    EXPECT_EQ(c.draws, run.draws) << c.what;
    ASSERT_FALSE(run.out.empty()) << c.what;
    EXPECT_EQ('\n', run.out.back()) << c.what;
    EXPECT_EQ(1u, static_cast<size_t>(std::count(run.out.begin(), run.out.end(), '\n'))) << c.what;
  }
}

TEST(ProgressBar, OffTheTerminalItWritesNothing) {
  std::FILE* file = std::tmpfile();
  {
    CProgressBar bar(file, false, [] { return std::uint64_t(0); });
    bar.Show(1, 2);
    bar.Finish();
  }
  EXPECT_EQ(0L, std::ftell(file));
  std::fclose(file);
}

}  // namespace
