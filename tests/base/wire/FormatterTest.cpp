// The request writer: each conversion with the argument types the requests
// pass, padding as printf pads, and misuse marked in the text.
#include "base/wire/Formatter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "tests/base/wire/WireTestText.h"

namespace {

// The negative enumerator makes the sign visible: -3 must print as -3 with %d and as 4294967293
// with %u.
enum LegacyMode { kModeNegative = -3, kModeSeven = 7 };
// A scoped enumeration does not convert to an integer by itself, so the writer has to accept it as
// an enumeration. Its top value must come out as 4294967295 with %lu, not as -1.
enum class Keyword : uint32_t { Last = 0xFFFFFFFFu };

// The exact decimal value of the double nearest to 1e300, which is why the digits are not a one
// followed by zeros. With 301 digits before the point, it also shows that long results are not
// cut.
const char* const k1e300 =
    "1000000000000000052504760255204420248704468581108159154915854115511802457988908195786371375080447864043704443"
    "8328838781769425232353604305756447921847867069828483872009265758037378302337947880900593689532349707999450811"
    "19038967640880074652742780142494579258788820056842838115669472196386865459400540160.000000";
// The largest finite double has 309 digits before the point, the longest integer part %f can meet.
const char* const kMaxDouble =
    "1797693134862315708145274237317043567980705675258449965989174768031572607800285387605895586327668781715404589"
    "5351438246423432132688946418276846754670353751698604991057655128207624549009038932894407586850845513394230458"
    "3236903222948165808559332123348274797826204144723168738177180919299881250404026184124858368.000000";

// The formatting call runs while the table is being built, not when the cases are compared. A
// recorder meant to observe those calls must therefore exist before the table.
struct FormatCase {
  std::string expected;
  Utf16String got;
};

// A mismatch does not stop the loop, so one run reports every wrong case. The index printed counts
// from 0 in the order of the table.
void ExpectAll(const std::vector<FormatCase>& cases) {
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(cases[i].expected, Narrow(cases[i].got)) << "case " << i;
  }
}

TEST(WireFormatTest, Text) {
  // Declared ahead of the table, because the initializers below already do the formatting whose
  // misuse count is checked at the end.
  MisuseRecorder misuse;
  // The typed pointer gives %s a null text rather than a bare nullptr. It must print as empty text
  // and still be padded: "[   ]" for a width of 3.
  const OLECHAR* const null = nullptr;
  OLECHAR writable[] = OLESTR("mut");
  // A full array with no terminator: its size ends the text, not what follows.
  struct {
    // The second array sits behind the first in the same struct, so a reader that ignored the
    // array size would print "xyz!!!" instead of "xyz".
    OLECHAR full[3];
    OLECHAR after[4];
  } unterminated = {{OLECHAR('x'), OLECHAR('y'), OLECHAR('z')}, {OLECHAR('!'), OLECHAR('!'), OLECHAR('!'), 0}};
  // Here the null at index 2 comes before the end of the array and ends the text: the expected
  // result is "ab", without the later 'c'.
  OLECHAR shortText[8] = {OLECHAR('a'), OLECHAR('b'), 0, OLECHAR('c')};
  // Width is a minimum and never cuts, while precision is a maximum that applies first: "%5.2s" on
  // "abc" keeps "ab" and then adds three blanks.
  const std::vector<FormatCase> cases = {
      {"[abc]", WireFormat(OLESTR("[%s]"), OLESTR("abc"))},
      {"[]", WireFormat(OLESTR("[%s]"), null)},
      {"[   ]", WireFormat(OLESTR("[%3s]"), null)},
      {"[mut]", WireFormat(OLESTR("[%s]"), static_cast<OLECHAR*>(writable))},
      {"[mut]", WireFormat(OLESTR("[%s]"), writable)},
      {"[xyz]", WireFormat(OLESTR("[%s]"), unterminated.full)},
      {"[xy]", WireFormat(OLESTR("[%.2s]"), unterminated.full)},
      {"[ab]", WireFormat(OLESTR("[%s]"), shortText)},
      {"[str]", WireFormat(OLESTR("[%s]"), Utf16String(OLESTR("str")))},
      {"[view]", WireFormat(OLESTR("[%ls]"), Utf16View(OLESTR("view")))},
      {"[  abc]", WireFormat(OLESTR("[%5s]"), OLESTR("abc"))},
      {"[abc  ]", WireFormat(OLESTR("[%-5s]"), OLESTR("abc"))},
      {"[abc]", WireFormat(OLESTR("[%2s]"), OLESTR("abc"))},
      {"[ab]", WireFormat(OLESTR("[%.2s]"), OLESTR("abc"))},
      {"[   ab]", WireFormat(OLESTR("[%5.2s]"), OLESTR("abc"))},
      {"[x]", WireFormat(OLESTR("[%c]"), OLECHAR('x'))},
      {"[  x]", WireFormat(OLESTR("[%3c]"), OLECHAR('x'))},
      {"[x  ]", WireFormat(OLESTR("[%-3c]"), OLECHAR('x'))},
      {"100%", WireFormat(OLESTR("100%%"))},
      {"%d", WireFormat(OLESTR("%%d"))},
      {"", WireFormat(OLESTR(""))},
      {"RobKorvoModuleImpl[42]; ", WireFormat(OLESTR("%s[%d]; "), OLESTR("RobKorvoModuleImpl"), 42)},
      {"-NewModuleName Main2", WireFormat(OLESTR("-NewModuleName %s"), Utf16String(OLESTR("Main2")))},
  };
  ExpectAll(cases);
  EXPECT_EQ(0, misuse.Count());

  // With a precision, a pointer is read no further than that.
  const ExactText bare(W("xyz"));
  // A raw pointer carries no length, so the precision is the only bound. The %.3s case below
  // equals the length of the text, so not even one more unit may be read to look for a terminator.
  EXPECT_EQ("[xy]", Narrow(WireFormat(OLESTR("[%.2s]"), bare.View().data())));
  EXPECT_EQ("[xyz]", Narrow(WireFormat(OLESTR("[%.3s]"), bare.View().data())));

  // Units outside ASCII pass as they are.
  const OLECHAR* const wide = OLESTR("\u00e9\u20ac\xd83d\xde00");
  // Compared as UTF-16 without narrowing, so that the surrogate pair at the end is checked unit by
  // unit.
  EXPECT_EQ(Utf16String(wide), WireFormat(OLESTR("%s"), wide));
  Utf16String out = W("a");
  // The append form must keep what the string already holds: "a" becomes "a5b".
  WireAppendFormat(out, OLESTR("%d%s"), 5, OLESTR("b"));
  EXPECT_EQ("a5b", Narrow(out));
}

TEST(WireFormatTest, Integers) {
  MisuseRecorder misuse;
  // Width counts the sign, and zeros go between sign and digits: "%05d" of -42 gives "-0042". A
  // minus flag overrides the zero flag, so "%-05d" pads with blanks on the right. A uint16_t of
  // 0xFFFF must print as 65535, not be sign-extended.
  const std::vector<FormatCase> cases = {
      {"0", WireFormat(OLESTR("%d"), 0)},
      {"-1", WireFormat(OLESTR("%d"), -1)},
      {"-2147483648", WireFormat(OLESTR("%d"), std::numeric_limits<int32_t>::min())},
      {"2147483647", WireFormat(OLESTR("%ld"), std::numeric_limits<int32_t>::max())},
      {"-7", WireFormat(OLESTR("%i"), int16_t(-7))},
      // a 32-bit unsigned line or column of 2^31 or more goes out negative
      {"-2147483648", WireFormat(OLESTR("%d"), uint32_t(0x80000000u))},
      {"-1", WireFormat(OLESTR("%d"), uint32_t(0xFFFFFFFFu))},
      {"4294967295", WireFormat(OLESTR("%lu"), uint32_t(0xFFFFFFFFu))},
      // unsigned conversions of negative values wrap to 32 bits
      {"4294967295", WireFormat(OLESTR("%u"), -1)},
      {"4294967294", WireFormat(OLESTR("%lu"), int32_t(-2))},
      {"4294967295", WireFormat(OLESTR("%lu"), int64_t(-1))},
      {"65535", WireFormat(OLESTR("%u"), uint16_t(0xFFFF))},
      {"ffffffff", WireFormat(OLESTR("%x"), -1)},
      {"1F", WireFormat(OLESTR("%lX"), 31u)},
      // enums
      {"-3", WireFormat(OLESTR("%d"), kModeNegative)},
      {"7", WireFormat(OLESTR("%ld"), kModeSeven)},
      {"4294967293", WireFormat(OLESTR("%u"), kModeNegative)},
      {"4294967295", WireFormat(OLESTR("%lu"), Keyword::Last)},
      // widths and flags
      {"[   42]", WireFormat(OLESTR("[%5d]"), 42)},
      {"[42   ]", WireFormat(OLESTR("[%-5d]"), 42)},
      {"[-0042]", WireFormat(OLESTR("[%05d]"), -42)},
      {"[00042]", WireFormat(OLESTR("[%05lu]"), 42u)},
      {"[-42  ]", WireFormat(OLESTR("[%-05d]"), -42)},
      {"[123]", WireFormat(OLESTR("[%2d]"), 123)},
      {"[4294967295]", WireFormat(OLESTR("[%03u]"), -1)},
      {"-BegPos 1,2 -EndPos 30,-4", WireFormat(OLESTR("-BegPos %d,%d -EndPos %d,%d"), 1, 2, 30, -4)},
      {"-CC 4294967295", WireFormat(OLESTR("-CC %lu"), 0xFFFFFFFFu)},
  };
  ExpectAll(cases);
  // The wrapped values above are accepted conversions, not misuse, so nothing may have been
  // reported.
  EXPECT_EQ(0, misuse.Count());
}

TEST(WireFormatTest, FixedPoint) {
  MisuseRecorder misuse;
  // Only values that are exact in binary are true ties: 0.125 goes to the even 0.12 and 2.5 to 2.
  // The double written as 1.005 lies slightly below it and gives 1.00. Rounding can carry into a
  // new digit, as 999999.96 does to 1000000.0, and a negative value that rounds to zero keeps its
  // sign.
  const std::vector<FormatCase> cases = {
      {"1.500000", WireFormat(OLESTR("%f"), 1.5)},
      {"2.500000", WireFormat(OLESTR("%lf"), 2.5)},
      {"0.000000", WireFormat(OLESTR("%f"), 0.0)},
      {"-0.000000", WireFormat(OLESTR("%f"), -0.0)},
      {"0.100000", WireFormat(OLESTR("%f"), 0.1f)},
      {"-12345678.125000", WireFormat(OLESTR("%f"), -12345678.125)},
      {k1e300, WireFormat(OLESTR("%f"), 1e300)},
      {std::string("-") + k1e300, WireFormat(OLESTR("%f"), -1e300)},
      {kMaxDouble, WireFormat(OLESTR("%f"), std::numeric_limits<double>::max())},
      // rounding of the exact binary value, halfway cases to even
      {"0.000002", WireFormat(OLESTR("%f"), 1.5e-6)},
      {"0.000000", WireFormat(OLESTR("%f"), 5e-7)},
      {"-0.000000", WireFormat(OLESTR("%f"), -1e-9)},
      {"0", WireFormat(OLESTR("%.0f"), 0.5)},
      {"2", WireFormat(OLESTR("%.0f"), 1.5)},
      {"2", WireFormat(OLESTR("%.0f"), 2.5)},
      {"-0", WireFormat(OLESTR("%.0f"), -0.5)},
      {"0.12", WireFormat(OLESTR("%.2f"), 0.125)},
      {"1.00", WireFormat(OLESTR("%.2f"), 1.005)},
      {"2.67", WireFormat(OLESTR("%.2f"), 2.675)},
      {"0.2", WireFormat(OLESTR("%.1f"), 0.25)},
      {"1000000.0", WireFormat(OLESTR("%.1f"), 999999.96)},
      // widths and flags
      {"[    -3.142]", WireFormat(OLESTR("[%10.3f]"), -3.14159)},
      {"[-00003.142]", WireFormat(OLESTR("[%010.3f]"), -3.14159)},
      {"[-3.142    ]", WireFormat(OLESTR("[%-10.3f]"), -3.14159)},
      {"[1.5]", WireFormat(OLESTR("[%2.1f]"), 1.5)},
  };
  ExpectAll(cases);
  EXPECT_EQ(0, misuse.Count());
}

TEST(WireFormatTest, MisuseIsMarkedAndReported) {
  // The calls are wrapped in functions so that each runs inside the loop under its own recorder,
  // unlike the tables above, which format while they are built.
  const struct {
    const char* expected;
    std::function<Utf16String()> format;
  } cases[] = {
      {"1 <?>", [] { return WireFormat(OLESTR("%d %d"), 1); }},
      {"<?> <?> <?>", [] { return WireFormat(OLESTR("%d %s %f")); }},
      {"1", [] { return WireFormat(OLESTR("%d"), 1, 2); }},
      {"<?>", [] { return WireFormat(OLESTR("%d"), OLESTR("x")); }},
      {"<?>", [] { return WireFormat(OLESTR("%u"), 1.5); }},
      {"<?>", [] { return WireFormat(OLESTR("%s"), 5); }},
      {"<?>", [] { return WireFormat(OLESTR("%s"), "narrow"); }},
      {"<?>", [] { return WireFormat(OLESTR("%f"), 1); }},
      {"<?>", [] { return WireFormat(OLESTR("%c"), 1.5); }},
      {"[<?>|2]", [] { return WireFormat(OLESTR("[%s|%d]"), 1, 2); }},
      {"50<?>", [] { return WireFormat(OLESTR("50%")); }},
      {"ab<?>", [] { return WireFormat(OLESTR("ab%q"), 1); }},
      {"ab<?>", [] { return WireFormat(OLESTR("ab%q")); }},
  };
  // A wrong argument is still consumed: in "[%s|%d]" with 1 and 2, the 1 is marked and the 2 goes
  // to %d. A surplus argument leaves the text "1" unchanged, so there the report is the only sign.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    // A new recorder for each case keeps one case's reports from satisfying the next.
    MisuseRecorder misuse;
    EXPECT_EQ(c.expected, Narrow(c.format()));
    // A lower bound, since one call can hold several mistakes, such as three conversions without
    // an argument.
    EXPECT_GE(misuse.Count(), 1);
  }
}

}  // namespace
