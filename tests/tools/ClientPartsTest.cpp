// The client's pieces that need no component: what it accepts as a
// position, how it takes the helper's error text apart, what it lets reach a
// terminal, how often it draws the progress bar, and how it turns UTF-16
// into UTF-8, whole or in pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "connection/common/Utf8.h"
#include "tools/robkorvo/ErrorText.h"
#include "tools/robkorvo/Positions.h"
#include "tools/robkorvo/ProgressBar.h"
#include "tools/robkorvo/Terminal.h"

namespace {

// The parser must take the whole text as exactly two decimal numbers: no blanks, plus sign, hex
// prefix, third number or trailing character. Negative values are accepted in both places. The
// rows step over both limits by one, so 2147483647 passes while 2147483648 fails, and -2147483648
// passes while -2147483649 fails. The lowest value is written as -2147483647 - 1 because
// 2147483648 by itself does not fit a 32-bit LONG.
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
    // The quotes in the failure text make an empty input or a leading blank visible.
    EXPECT_EQ(c.ok, ParsePosition(c.text, line, col)) << '"' << c.text << '"';
    // For refused input only the return value is checked, so the zeros in those rows say nothing
    // about what the outputs hold.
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
    // Decides what an empty end means: with false it is accepted and gives 0,0 as the end, with
    // true it is refused.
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
      // A refusal has to come with a reason; its wording is left open here.
      EXPECT_FALSE(why.empty());
    }
  }
}

// Trace items are recognised only as an unbroken run at the very end of the text, each being one
// of the two source names, a number in brackets, then a semicolon and a blank. The message can run
// straight into the first name, as in "onRobKorvoModuleImpl[20]; ", so a separator cannot be
// relied on. One ':' before the first item is dropped, but only when a trace was found.
TEST(ErrorText, SplitsTheMessageFromItsTrace) {
  const struct {
    const char* text;
    const char* message;
    // Items in the order they have in the text, without the "; " that closes each.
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

// Line feed and tab pass through, and a carriage return passes only directly before a line feed.
// Multi-byte characters stay intact, so the escaping has to look at whole characters: the bytes C2
// 85 are one C1 control and come out as \x85, while C2 A0 is kept.
TEST(Terminal, ControlCharactersAreShownEscaped) {
  const struct {
    // A std::string and not a char pointer, because one row holds a NUL that would otherwise end
    // the text early.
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
  // The time is the clock's absolute reading at this step, not the time since the step before.
  ULONG done, total;
  std::uint64_t ms;
};

// Plays the steps through a bar that takes its time from a variable instead of a real clock, so
// the draw counts do not depend on the speed of the machine.
BarRun RunBar(const std::vector<Step>& steps) {
  std::FILE* file = std::tmpfile();
  std::uint64_t now = 0;
  unsigned draws = 0;
  {
    // The lambda holds a reference to now, so setting now before Show is what the bar sees as the
    // current time.
    CProgressBar bar(file, true, [&now] { return now; });
    for (const Step& step : steps) {
      now = step.ms;
      bar.Show(step.done, step.total);
    }
    bar.Finish();
    // Read after Finish, so a draw made there would be counted too.
    draws = bar.Draws();
  }
  std::string out;
  // The bar is gone by now, and the rewind is also what C requires between writing a stream and
  // reading it.
  std::rewind(file);
  // c is an int so that a byte of 0xFF stays distinct from EOF.
  for (int c; (c = std::fgetc(file)) != EOF;) out.push_back(static_cast<char>(c));
  std::fclose(file);
  return {out, draws};
}

// Builds evenly spaced steps from 0 to total inclusive, so total 100 with every 1 gives 101 steps.
// The value total itself is reached only if it is a multiple of every, and every must not be 0.
std::vector<Step> Steps(ULONG total, ULONG every, std::uint64_t msEach) {
  std::vector<Step> steps;
  for (ULONG done = 0; done <= total; done += every) steps.push_back({done, total, done / every * msEach});
  return steps;
}

// A draw needs a changed value and some time since the last one, except that reaching 100 % is
// drawn at once. With 200 ms a step all 101 values appear; with 10 ms a step the run lasts 1000 ms
// and 11 draws remain, about one each 100 ms. With 0 ms the clock stands still, leaving just the
// first and the last.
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
    // Stops the test here on empty output, because back() below needs at least one character.
    ASSERT_FALSE(run.out.empty()) << c.what;
    EXPECT_EQ('\n', run.out.back()) << c.what;
    // Together with the check above, the only line feed is the final one, so redraws stay on one
    // line.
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
  // The position is still 0 after the bar's destruction, so the destructor wrote nothing either.
  EXPECT_EQ(0L, std::ftell(file));
  std::fclose(file);
}

// UTF-8 as a plain loop writes it, one character at a time: the reference.
std::string PlainUtf8(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // The bound on i + 1 comes first, so a high surrogate at the end never reads past the text.
    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    // A surrogate that is still here had no partner and becomes U+FFFD, three bytes in UTF-8.
    if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// A small generator with a fixed seed gives the same texts on every run, so a failure can be
// repeated. The shift drops the low bits, which repeat after very few steps in a generator of this
// kind.
struct Random {
  uint32_t state;
  uint32_t Next() {
    state = state * 1103515245u + 12345u;
    return state >> 8;
  }
};

// Mostly ASCII runs of every length, with Latin-1, other BMP characters,
// surrogate pairs and lone surrogates among them.
std::u16string RandomUtf16(Random& random, size_t length) {
  std::u16string text;
  while (text.size() < length) {
    const uint32_t kind = random.Next() % 16;
    if (kind < 9) {
      const size_t run = random.Next() % 40;
      for (size_t i = 0; i < run; ++i) text += static_cast<char16_t>(random.Next() % 0x80);
    } else if (kind < 11) {
      text += static_cast<char16_t>(0x80 + random.Next() % 0x80);
    } else if (kind < 13) {
      // Ends at 0xD7FF, just below the surrogates.
      text += static_cast<char16_t>(0x100 + random.Next() % 0xD700);
    } else if (kind < 14) {
      text += static_cast<char16_t>(0xD800 + random.Next() % 0x400);
      text += static_cast<char16_t>(0xDC00 + random.Next() % 0x400);
    } else if (kind < 15) {
      text += static_cast<char16_t>(0xD800 + random.Next() % 0x800);  // alone
    } else {
      text += static_cast<char16_t>(0xE000 + random.Next() % 0x2000);
    }
  }
  return text;
}

// Only reinterprets the pointer, so OLECHAR must be 16 bits wide, and the result is valid only
// while the string lives unchanged.
const OLECHAR* Units(const std::u16string& text) { return reinterpret_cast<const OLECHAR*>(text.data()); }

TEST(Utf8, WholeTextsAsThePlainLoopWritesThem) {
  Random random{7};
  std::vector<std::u16string> texts = {u"", u"a", u"MODULE M\n", std::u16string(40000, u'x'),
                                       std::u16string(1, char16_t(0xD800)), std::u16string(1, char16_t(0xDC00)),
                                       u"\u00e9t\u00e9 \u20ac", std::u16string(u"ab") + char16_t(0xD83D)};
  for (int n = 0; n < 200; ++n) texts.push_back(RandomUtf16(random, random.Next() % (n < 150 ? 100 : 40000)));
  for (const std::u16string& text : texts) EXPECT_EQ(ToUtf8(Units(text), text.size()), PlainUtf8(text));
}

// Cut anywhere, a surrogate pair between two pieces too, the pieces give
// what the whole text gives; a high surrogate at the very end becomes U+FFFD.
TEST(Utf8, PiecesAppendAsTheWholeText) {
  Random random{11};
  for (int n = 0; n < 200; ++n) {
    std::u16string text = RandomUtf16(random, random.Next() % (n < 150 ? 200 : 30000));
    // Every fifth text ends in a high surrogate whose partner never comes, which only Finish can
    // settle.
    if (n % 5 == 0) text += char16_t(0xDA00);
    // The text already there shows that the appender adds to the string and does not replace it.
    std::string out = "kept:";
    CUtf8Appender append(out);
    for (size_t at = 0; at < text.size();) {
      // A piece can be empty; at then stays put and the loop draws again. Even rounds use pieces
      // of 0 to 4 units, which cut pairs often.
      const size_t piece = std::min<size_t>(text.size() - at, random.Next() % (n % 2 == 0 ? 5 : 5000));
      append.Append(Units(text) + at, piece);
      at += piece;
    }
    append.Finish();
    EXPECT_EQ(out, "kept:" + PlainUtf8(text));
  }
  std::string out;
  CUtf8Appender append(out);
  const std::u16string pair = {char16_t(0xD83D), char16_t(0xDE00)};
  append.Append(Units(pair), 1);
  // An empty piece between the halves must not make the waiting high surrogate count as alone.
  append.Append(Units(pair), 0);
  append.Append(Units(pair) + 1, 1);
  append.Finish();
  EXPECT_EQ(out, "\xF0\x9F\x98\x80");
  const std::u16string highThenA = {char16_t(0xD83D), u'a'};
  // The same appender is used again after Finish, so no half of a pair may be left over from
  // before.
  append.Append(Units(highThenA), 1);
  append.Append(Units(highThenA) + 1, 1);
  append.Finish();
  // The literal is split before "a" because the hex escape would otherwise take that letter as
  // another digit.
  EXPECT_EQ(out, "\xF0\x9F\x98\x80\xEF\xBF\xBD" "a");
}

}  // namespace
