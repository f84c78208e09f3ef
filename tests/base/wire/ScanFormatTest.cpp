// The compiled scan formats beyond what the differential test compares: what
// does not compile, the cursor, targets whose bound is known only at run
// time, and the text form past the directives its check keeps.
#include "base/wire/Scanner.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/base/wire/WireTestText.h"

namespace {

// The result is a constant whose type alone carries the format, which is why the checks below can
// work on decltype(kInt) without a value. The text must be a literal; formats built at run time
// use the text form tested at the end.
#define F(text) WIRE_SCAN_FORMAT(text)

// The underlying type is fixed to 32 bits to match what %d stores. No enumerator is 0, so a zeroed
// variable cannot pass for a scanned colour.
enum class Colour : int32_t { Red = 1, Green = 2 };

// A format and the targets it takes, or does not, decided while compiling.
constexpr auto kInt = F("%d");
constexpr auto kShort = F("%hd");
constexpr auto kReal = F("%f,%lf");
constexpr auto kWord5 = F("%5s");
// A field up to the semicolon, then the position after it; it has no width, so the target has to
// supply the bound.
constexpr auto kField = F("%[^;];%n");
constexpr auto kSuppressed = F("%*d%c");
using Int = decltype(kInt);
using Short = decltype(kShort);
using Real = decltype(kReal);
using Word5 = decltype(kWord5);
using Field = decltype(kField);
using Suppressed = decltype(kSuppressed);

// These checks run in the compiler: a broken rule stops the build instead of failing a test.
static_assert(WireScanTakes<Int, OLECHAR, int32_t*>());
// The size decides, not the sign: an unsigned or an enumeration of 32 bits is as good as an
// int32_t.
static_assert(WireScanTakes<Int, OLECHAR, uint32_t*>());
static_assert(WireScanTakes<Int, OLECHAR, Colour*>());
static_assert(!WireScanTakes<Int, OLECHAR>(), "too few targets");
static_assert(!WireScanTakes<Int, OLECHAR, int32_t*, int32_t*>(), "too many targets");
static_assert(!WireScanTakes<Int, OLECHAR, int64_t*>(), "%d stores 32 bits");
static_assert(!WireScanTakes<Int, OLECHAR, int16_t*>(), "%d stores 32 bits");
static_assert(!WireScanTakes<Int, OLECHAR, const int32_t*>(), "a target is writable");
static_assert(!WireScanTakes<Int, OLECHAR, bool*>());
static_assert(!WireScanTakes<Int, OLECHAR, double*>());
static_assert(WireScanTakes<Short, OLECHAR, int16_t*>());
// OLECHAR is a 16-bit wchar_t on Windows, so it has the size that %hd stores.
static_assert(WireScanTakes<Short, OLECHAR, OLECHAR*>());
static_assert(!WireScanTakes<Short, OLECHAR, int32_t*>());
static_assert(WireScanTakes<Real, OLECHAR, float*, double*>());
static_assert(!WireScanTakes<Real, OLECHAR, double*, double*>(), "%f stores a float");
static_assert(!WireScanTakes<Real, OLECHAR, float*, float*>(), "%lf stores a double");
// Five characters and the ending null make 6; the next line shows that 5 is refused.
static_assert(WireScanTakes<Word5, OLECHAR, OLECHAR (&)[6]>());
static_assert(!WireScanTakes<Word5, OLECHAR, OLECHAR (&)[5]>(), "a width of 5 needs 6 characters");
static_assert(WireScanTakes<Word5, OLECHAR, WireSpan<OLECHAR>>(), "a span's capacity is checked when the call runs");
static_assert(WireScanTakes<Word5, OLECHAR, Utf16String*>());
static_assert(!WireScanTakes<Word5, OLECHAR, OLECHAR*>(), "a raw pointer carries no bound");
static_assert(!WireScanTakes<Word5, OLECHAR, char (&)[6]>(), "the array holds the text's characters");
// The same format may fill a view or an array, and its %n an int or a size_t; the target chooses.
static_assert(WireScanTakes<Field, OLECHAR, Utf16View*, size_t*>());
static_assert(WireScanTakes<Field, OLECHAR, OLECHAR (&)[2], int32_t*>());
static_assert(!WireScanTakes<Field, OLECHAR, OLECHAR (&)[1], int32_t*>(), "room for one character and the end");
static_assert(!WireScanTakes<Field, OLECHAR, Utf16View*, int16_t*>(), "%n stores an int or a size_t");
static_assert(WireScanTakes<Suppressed, OLECHAR, OLECHAR*>(), "%*d takes no target");

// Two results are kept apart here: a conversion stores its value as soon as it matches, while the
// cursor moves only if everything after it matches too.
TEST(WireScanFormatTest, CursorMovesOnlyWhenTheWholeFormatMatched) {
  struct Case {
    const char* input;
    size_t start;
    // Each format has its own type, so it cannot be a plain field of the table. A lambda without
    // captures converts to this one pointer type and hides the difference.
    int (*scan)(WireCursor<OLECHAR>&, int32_t*);
    int ret;
    int32_t value;    // stored by the first conversion (0: not stored)
    size_t position;  // of the cursor afterwards
  };
  // In "{1,2x" the 1 is stored and counted, then x fails against the closing brace, so the result
  // is 1 but the cursor stays at 0. In "{1,2} rest" the final blank matches too and the cursor
  // stops at 6, on the r. The result is kWireScanEof only when the input ends before any
  // conversion counted: "{1," still gives 1. From position 3 of "ab;cd;" the %n stores 3 while the
  // cursor reaches 6, and the result is 0 because neither %n nor a suppressed field counts.
  const Case cases[] = {
      {"{1,2} rest", 0, [](WireCursor<OLECHAR>& c, int32_t* v) { return WireScan(c, F("{%d,%*d} "), v); }, 1, 1, 6},
      {"{1,2x", 0, [](WireCursor<OLECHAR>& c, int32_t* v) { return WireScan(c, F("{%d,%*d}"), v); }, 1, 1, 0},
      {"{1,", 0, [](WireCursor<OLECHAR>& c, int32_t* v) { return WireScan(c, F("{%d,%*d}"), v); }, 1, 1, 0},
      {"", 0, [](WireCursor<OLECHAR>& c, int32_t* v) { return WireScan(c, F("%d"), v); }, kWireScanEof, 0, 0},
      {"x", 0, [](WireCursor<OLECHAR>& c, int32_t* v) { return WireScan(c, F("%d"), v); }, 0, 0, 0},
      // %n counts from the cursor, not from the start of the range
      {"ab;cd;", 3, [](WireCursor<OLECHAR>& c, int32_t* v) { return WireScan(c, F("%*[^;];%n"), v); }, 0, 3, 6},
      {"ab;cd", 3, [](WireCursor<OLECHAR>& c, int32_t* v) { return WireScan(c, F("%*[^;];%n"), v); }, kWireScanEof, 0,
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const Utf16String text = W(c.input);
    WireCursor<OLECHAR> cursor(text);
    cursor.Advance(c.start);
    // Starts at 0 because the table uses 0 for "not stored".
    int32_t value = 0;
    EXPECT_EQ(c.ret, c.scan(cursor, &value));
    EXPECT_EQ(c.value, value);
    EXPECT_EQ(c.position, cursor.Position());
  }
}

TEST(WireScanFormatTest, TextTargetsAndTheirBounds) {
  const ExactText input(W("abcdefgh;ij"));
  {
    SCOPED_TRACE("an array bounds a field without a width; the rest stays in the input");
    // Room for three characters and the null: of "abcdefgh" only "abc" is taken, and %n gives 3.
    // Running out of room ends the field and is not an error.
    OLECHAR word[4];
    size_t used = 0;
    EXPECT_EQ(1, WireScan(input.View(), F("%s%n"), word, &used));
    EXPECT_EQ("abc", Narrow(word));
    EXPECT_EQ(3u, used);
  }
  {
    SCOPED_TRACE("a span the same");
    // The same rule with six: five characters and the null, so %n gives 5.
    OLECHAR buffer[6];
    size_t used = 0;
    EXPECT_EQ(1, WireScan(input.View(), F("%[^;]%n"), WireSpan<OLECHAR>{buffer, 6}, &used));
    EXPECT_EQ("abcde", Narrow(buffer));
    EXPECT_EQ(5u, used);
  }
  {
    SCOPED_TRACE("a string and a view take the whole field");
    Utf16String first;
    Utf16View second;
    EXPECT_EQ(2, WireScan(input.View(), F("%[^;];%s"), &first, &second));
    EXPECT_EQ("abcdefgh", Narrow(first));
    EXPECT_EQ("ij", Narrow(second));
    // The field takes 8 characters and the semicolon one, so the view must begin at offset 9 of
    // the input itself. It is no copy, and is valid only as long as the input is.
    EXPECT_EQ(input.View().data() + 9, second.data());
  }
  {
    SCOPED_TRACE("from a string");
    const Utf16String text = W("-CC 4711");
    uint32_t cc = 0;
    EXPECT_EQ(1, WireScan(text, F("-CC %lu"), &cc));
    EXPECT_EQ(4711u, cc);
  }
  {
    SCOPED_TRACE("%hd into a short, an enumeration, %n into a size_t");
    const Utf16String text = W("-7 2 x");
    int16_t small = 0;
    Colour colour = Colour::Red;
    size_t used = 0;
    // The blank before %n skips the one after the 2, so in "-7 2 x" the position is 5, that of the
    // x. The colour starts as Red, so Green proves that it was stored.
    EXPECT_EQ(2, WireScan(text, F("%hd%d %n"), &small, &colour, &used));
    EXPECT_EQ(-7, small);
    EXPECT_EQ(Colour::Green, colour);
    EXPECT_EQ(5u, used);
  }
}

// The capacity of a span is known only when the call runs, so this is the run-time counterpart of
// the array checks above.
TEST(WireScanFormatTest, ASpanTooSmallIsAMisuseBeforeAnythingIsRead) {
  MisuseRecorder misuse;
  const Utf16String text = W("12 abcdef");
  struct Case {
    const char* what;
    size_t capacity;
    int (*scan)(Utf16View, int32_t*, WireSpan<OLECHAR>);  // a %d, then a text field into the span
  };
  using Span = WireSpan<OLECHAR>;
  // Capacity 1 holds only the null, capacity 0 not even that, and a width of 4 needs 5.
  const Case cases[] = {
      {"capacity 1", 1, [](Utf16View in, int32_t* n, Span s) { return WireScan(in, F("%d %s"), n, s); }},
      {"capacity 0", 0, [](Utf16View in, int32_t* n, Span s) { return WireScan(in, F("%d %[a-z]"), n, s); }},
      {"width 4 in 4", 4, [](Utf16View in, int32_t* n, Span s) { return WireScan(in, F("%d %4s"), n, s); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The buffer is larger than any capacity claimed, so a failing check would show up as a
    // changed Z and not as an overrun of the test's own memory.
    OLECHAR buffer[8] = {OLECHAR('Z'), 0};
    int32_t number = -1;
    const int before = misuse.Count();
    EXPECT_EQ(kWireScanMisuse, c.scan(text, &number, WireSpan<OLECHAR>{buffer, c.capacity}));
    EXPECT_EQ(before + 1, misuse.Count());
    // The text begins with 12, so a scan that converted the number before looking at the span
    // would leave 12 here.
    EXPECT_EQ(-1, number);
    EXPECT_EQ(OLECHAR('Z'), buffer[0]);
  }
}

// The text form keeps the first directives its check reads and reads the
// format again past them: a format longer than that reads the same.
TEST(WireScanFormatTest, LongFormatsReadTheSameInBothForms) {
  // Two runs of 40 letters push the later conversions far into the format, past what the check
  // keeps.
  const std::string literal(40, 'k');
  const Utf16String input = W(literal + " 17,x;" + literal + "9 ");
  const Utf16String format = W(literal + " %d,%c;" + literal + "%d %n");
  int32_t a = 0, b = 0, ca = 0, cb = 0;
  OLECHAR c = 0, cc = 0;
  size_t used = 0, cused = 0;
  // Two %d and one %c count, %n does not, hence 3. The whole input is used: 40 letters, 6
  // characters of " 17,x;", 40 letters and "9 " make 88.
  EXPECT_EQ(3, WireScan(Utf16View(input), format.c_str(), &a, &c, &b, &used));
  // The compiled form needs a literal, so the letters are spelled out; both runs must stay 40 long
  // to match the format built above.
  EXPECT_EQ(3, WireScan(Utf16View(input),
                        F("kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk %d,%c;"
                          "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk%d %n"),
                        &ca, &cc, &cb, &cused));
  EXPECT_EQ(17, a);
  EXPECT_EQ(OLECHAR('x'), c);
  EXPECT_EQ(9, b);
  EXPECT_EQ(input.size(), used);
  EXPECT_EQ(a, ca);
  EXPECT_EQ(c, cc);
  EXPECT_EQ(b, cb);
  EXPECT_EQ(used, cused);

  // A fault past the kept directives is still found before anything is stored.
  MisuseRecorder misuse;
  // The %d is valid and would match the 17 in the input, while %q at the end is no conversion.
  // That a keeps its -5 shows the whole format is checked before scanning starts.
  const Utf16String bad = W(literal + "%d" + literal + "%q");
  a = -5;
  EXPECT_EQ(kWireScanMisuse, WireScan(Utf16View(input), bad.c_str(), &a));
  EXPECT_EQ(1, misuse.Count());
  EXPECT_EQ(-5, a);
}

}  // namespace
