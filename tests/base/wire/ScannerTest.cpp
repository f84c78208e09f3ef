// The answer reader, case by case: each conversion the answer grammars use,
// return counts, field bounds, and the end of the range (a view's end, a NUL).
#include "base/wire/Scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tests/base/wire/WireTestText.h"

namespace {

using namespace std::string_view_literals;

// Targets are filled with this pattern before a scan. No case in the tables expects it as a parsed
// value, so finding it afterwards means that nothing was stored there.
constexpr uint32_t kUnset = 0xA5A5A5A5u;
// As the count given to substr it takes everything that is left, so a case that names no view
// scans its whole input.
constexpr size_t kWhole = std::string_view::npos;
// A stored position is zero or more, so a -1 still in place shows that the scan never got as far
// as %n.
constexpr int kNoPosition = -1;

// Expected values are kept unsigned, so a negative result is written by its two's complement bits:
// Bits(-17) is 0xFFFFFFEF.
uint32_t Bits(int32_t v) { return static_cast<uint32_t>(v); }

// Every case runs twice: on an exact copy of the scanned range (nothing after
// it to read) and on the range as a prefix of the whole input, whose next
// character would change the result if the reader looked at it.
template <class Check>
void OnBothRanges(std::string_view input, size_t view, Check check) {
  const Utf16String whole = W(input);
  const Utf16View range = Utf16View(whole).substr(0, view);
  {
    SCOPED_TRACE("exact copy");
    const ExactText exact(range);
    check(exact.View());
  }
  // When the view covers the whole input there is no character behind it, and a second run would
  // only repeat the first. With "123456" and a view of 3, both runs must give 123; a reader that
  // overran the range would pick up the 4 here.
  if (range.size() != whole.size()) {
    SCOPED_TRACE("prefix of a longer text");
    check(range);
  }
}

std::string Trace(const char* format, std::string_view input, size_t view) {
  std::string text = std::string("format \"") + format + "\" input \"" + Narrow(W(input)) + "\"";
  if (view != kWhole) text += " scanning " + std::to_string(view);
  return text;
}

// ---- integers: %d %ld %u %lu, with literals, blanks, widths and %n --------

struct IntCase {
  const char* format;
  std::string_view input;
  // The count of stored conversions, without %n. It is -1 when the input ends before the first
  // conversion has begun ("-C" against "-CC %lu") and 0 when a mismatch comes first ("-CX 1"). A
  // lone "-" for %d also gives 0, because a character was already there to be judged.
  int ret;
  // The length matters as well: ScanInts picks its call by it, so there must be one entry for each
  // target of the format, the %n position included.
  std::vector<uint32_t> values;  // every target in order, kUnset where nothing may be stored
  // The number of leading characters of the input that the reader may see; the rest is there to
  // catch reads past the range.
  size_t view = kWhole;
};

// The number of targets is part of the WireScan call itself, so the run-time size of the vector
// has to be mapped to a written-out call. A case with more than five targets needs another branch.
// All targets are uint32_t, for %d too, since only the 32 bits are compared.
int ScanInts(Utf16View input, const OLECHAR* format, std::vector<uint32_t>& t) {
  switch (t.size()) {
    case 1:
      return WireScan(input, format, &t[0]);
    case 2:
      return WireScan(input, format, &t[0], &t[1]);
    case 3:
      return WireScan(input, format, &t[0], &t[1], &t[2]);
    case 4:
      return WireScan(input, format, &t[0], &t[1], &t[2], &t[3]);
    case 5:
      return WireScan(input, format, &t[0], &t[1], &t[2], &t[3], &t[4]);
    default:
      ADD_FAILURE() << "no dispatch for " << t.size() << " targets";
      // No case expects 99, so the comparison of the return value fails too instead of passing by
      // chance.
      return 99;
  }
}

// The return count alone does not show a full match. "{1,2,3,4 }" returns 4 just as "{1,2,3,4}"
// does, because all four numbers were stored before the literal '}' met a blank; only the unset %n
// target tells them apart. That is why the brace cases list a fifth value.
TEST(WireScanTest, IntegerConversions) {
  // Worked values: -4294967297 is -(2^32 + 1), which leaves -1, or 0xFFFFFFFF, modulo 2^32.
  // "%2d%n" on "-57" spends one of its two places on the sign, stores -5 and leaves the 7, so the
  // position is 2. In "{1,2,3,4}  next" the closing brace ends at 9 and the blank in the format
  // takes both spaces, giving 11.
  const IntCase cases[] = {
      // sign, white space before the number, where it stops
      {"%d", "42", 1, {42}},
      {"%d", " \t\r\n\v\f-17x", 1, {Bits(-17)}},
      {"%d", "+8", 1, {8}},
      {"%d", "007", 1, {7}},
      {"%d", "x1", 0, {kUnset}},
      {"%d", "-", 0, {kUnset}},
      {"%d", "- 1", 0, {kUnset}},
      {"%d", "+-1", 0, {kUnset}},
      {"%d", "", -1, {kUnset}},
      {"%d", " \t\n", -1, {kUnset}},
      // 32 bits, wrapping modulo 2^32, never saturating
      {"%d", "2147483647", 1, {0x7FFFFFFFu}},
      {"%d", "2147483648", 1, {0x80000000u}},
      {"%d", "-2147483648", 1, {0x80000000u}},
      {"%d", "4294967297", 1, {1}},
      {"%d", "-4294967297", 1, {0xFFFFFFFFu}},
      {"%ld", "123456789012345678901234567890", 1, {0x4E3F0AD2u}},
      {"%u", "-1", 1, {0xFFFFFFFFu}},
      {"%lu", "-1", 1, {0xFFFFFFFFu}},
      {"%lu", "4294967295", 1, {0xFFFFFFFFu}},
      {"%lu", "4294967296", 1, {0}},
      {"%lu", "-4294967295", 1, {1}},
      {"%lu", "99999999999999999999", 1, {0x630FFFFFu}},
      // widths count the sign; the rest stays for the next conversion
      {"%3d%d", "12345", 2, {123, 45}},
      {"%1d", "-5", 0, {kUnset}},
      {"%2d%n", "-57", 1, {Bits(-5), 2}},
      {"%2lu%n", "-15", 1, {0xFFFFFFFFu, 2}},
      {"%*d%d", "1 2", 1, {2}},
      // literals match exactly; a blank in the format matches any white space, none included
      {"%ld,%ld", "3,-4", 2, {3, Bits(-4)}},
      {"%ld,%ld", "3, 4", 2, {3, 4}},
      {"%ld,%ld", "3 ,4", 1, {3, kUnset}},
      {"%ld,%ld", "3;4", 1, {3, kUnset}},
      {"%ld,%ld", "3,", 1, {3, kUnset}},
      {"%ld,%ld", ",4", 0, {kUnset, kUnset}},
      {"-CC %lu", "-CC 17", 1, {17}},
      {"-CC %lu", "-CC17", 1, {17}},
      {"-CC %lu", "-CC \r\n\t 17 -X", 1, {17}},
      {"-CC %lu", "-CC -1", 1, {0xFFFFFFFFu}},
      {"-CC %lu", "-CX 1", 0, {kUnset}},
      {"-CC %lu", " -CC 1", 0, {kUnset}},
      {"-CC %lu", "-CC", -1, {kUnset}},
      {"-CC %lu", "-C", -1, {kUnset}},
      {"-CC %lu", "", -1, {kUnset}},
      {"{%d,%d,%d,%d} %n", "{1,2,3,4}  next", 4, {1, 2, 3, 4, 11}},
      {"{%d,%d,%d,%d} %n", "{1,2,3,4}", 4, {1, 2, 3, 4, 9}},
      {"{%d,%d,%d,%d} %n", "{-1, -2,+3,\t4}x", 4, {Bits(-1), Bits(-2), 3, 4, 14}},
      {"{%d,%d,%d,%d} %n", "{1,2,3}", 3, {1, 2, 3, kUnset, kUnset}},
      {"{%d,%d,%d,%d} %n", "{1,2,3,4", 4, {1, 2, 3, 4, kUnset}},
      {"{%d,%d,%d,%d} %n", "{1,2,3,4 }", 4, {1, 2, 3, 4, kUnset}},
      {"{%d,%d,%d,%d} %n", "(1,2,3,4)", 0, {kUnset, kUnset, kUnset, kUnset, kUnset}},
      {"{%d,%d,%d,%d} %n", "{", -1, {kUnset, kUnset, kUnset, kUnset, kUnset}},
      {"-noelts,all,mark,cc %lu,%d,%lu,%lu%n", "-noelts,all,mark,cc 3,1,0,17 rest", 4, {3, 1, 0, 17, 28}},
      {"-noelts,all,mark,cc %lu,%d,%lu,%lu%n", "-noelts,all,mark,cc 3,1,0", 3, {3, 1, 0, kUnset, kUnset}},
      {"-noelts,all,mark,cc %lu,%d,%lu,%lu%n", "-noelts,all,mark,cc", -1, {kUnset, kUnset, kUnset, kUnset, kUnset}},
      {"-noelts,all,mark,cc %lu,%d,%lu,%lu%n", "-noelts,all", -1, {kUnset, kUnset, kUnset, kUnset, kUnset}},
      {"-noelts,all,mark,cc %lu,%d,%lu,%lu%n", "-noelts,some", 0, {kUnset, kUnset, kUnset, kUnset, kUnset}},
      // %n is the position and is not counted
      {"%n", "abc", 0, {0}},
      {"%n", "", 0, {0}},
      {"ab%n", "ab", 0, {2}},
      {"ab%n", "a", -1, {kUnset}},
      {" %n", " \t x", 0, {3}},
      // the end of the range is the end of the input ...
      {"%d", "123456", 1, {123}, 3},
      {"%d", " 7", -1, {kUnset}, 1},
      {"-CC %lu", "-CC 17", 1, {1}, 5},
      {"-CC %lu", "-CC 17", -1, {kUnset}, 4},
      {"%ld,%ld", "3,4", 1, {3, kUnset}, 2},
      {"{%d,%d,%d,%d} %n", "{1,2,3,4}   ", 4, {1, 2, 3, 4, 9}, 9},
      {"{%d,%d,%d,%d} %n", "{1,2,3,4}", 4, {1, 2, 3, 4, kUnset}, 8},
      {"ab%n", "ab", -1, {kUnset}, 1},
      // ... and so is a NUL inside it
      {"%d",
       "12\0"
       "34"sv,
       1,
       {12}},
      {"%d%n",
       "\0"
       "5"sv,
       -1,
       {kUnset, kUnset}},
      {"%d %d",
       "1\0"
       " 2"sv,
       1,
       {1, kUnset}},
      {"{%d,%d,%d,%d} %n", "{1,2,3,4}\0 "sv, 4, {1, 2, 3, 4, 9}},
      {"-CC %lu", "-CC\0 5"sv, -1, {kUnset}},
  };
  for (const IntCase& c : cases) {
    SCOPED_TRACE(Trace(c.format, c.input, c.view));
    const Utf16String format = W(c.format);
    OnBothRanges(c.input, c.view, [&](Utf16View input) {
      // Filled afresh inside the lambda, so the second run cannot pass on values left by the
      // first.
      std::vector<uint32_t> got(c.values.size(), kUnset);
      EXPECT_EQ(c.ret, ScanInts(input, format.c_str(), got));
      // Comparing the whole vector also checks that the targets behind the stopping point still
      // hold kUnset.
      EXPECT_EQ(c.values, got);
    });
  }
}

// Signed, unsigned and enum targets of four bytes get the same 32 bits.
TEST(WireScanTest, IntegerTargetTypes) {
  // The fixed underlying types make both enums exactly four bytes wide, the size an integer
  // conversion fills here.
  enum class Mode : int32_t { Unknown = 0 };
  enum Flags : uint32_t { NoFlags = 0 };
  int32_t s = 0;
  uint32_t u = 0;
  Mode m = Mode::Unknown;
  Flags f = NoFlags;
  // One text, -2, goes through signed and unsigned conversions into four kinds of target; each
  // must end up with the bits 0xFFFFFFFE.
  EXPECT_EQ(4, WireScan(W("-2 -2 -2 -2"), OLESTR("%d %lu %d %u"), &s, &u, &m, &f));
  EXPECT_EQ(-2, s);
  EXPECT_EQ(0xFFFFFFFEu, u);
  EXPECT_EQ(-2, static_cast<int32_t>(m));
  EXPECT_EQ(0xFFFFFFFEu, static_cast<uint32_t>(f));
  // A %n target may be a size_t, unlike the integer targets above. The scan returns 0 although the
  // position is stored, because %n does not count as a conversion.
  size_t position = 0;
  EXPECT_EQ(0, WireScan(W("  "), OLESTR(" %n"), &position));
  EXPECT_EQ(2u, position);
}

// ---- strings: %s %Ns %[^x] %N[^x], bounded by the field ------------------

struct TextCase {
  const char* format;  // one string conversion, maybe followed by %n
  // ScanTextInto has a branch for each size in use, so a new capacity in the table needs a branch
  // there.
  size_t capacity;     // of the character array, terminator included
  std::string_view input;
  int ret;
  const char* field;  // null: the array must be untouched
  // Stays at kNoPosition in the cases that fail, which also checks that %n is not stored after a
  // failed conversion.
  int position = kNoPosition;
  size_t view = kWhole;
};

// What is left of a scan once the array is gone. The array's type depends on its size, so the
// results are copied into this one type that the table loop can check for every capacity.
struct TextResult {
  int ret = 0;
  bool touched = false;
  std::string field;
  int position = kNoPosition;
  bool canaryIntact = true;
};

// Marks array elements that were not written. Touched() works by looking for anything else, so a
// case whose field consisted of '#' alone could not be judged.
constexpr OLECHAR kFill = OLECHAR('#');
// Lies outside the ASCII range of the case inputs and is not zero, so a character or a terminator
// written over it is noticed.
constexpr OLECHAR kCanary = OLECHAR(0xBEEF);

// An array with marked elements directly behind it. The two members have the same element type, so
// an overrun of up to four characters lands in the canary, where it can be detected.
template <size_t N>
struct GuardedField {
  OLECHAR text[N];
  OLECHAR canary[4];

  GuardedField() {
    std::fill(std::begin(text), std::end(text), kFill);
    std::fill(std::begin(canary), std::end(canary), kCanary);
  }
  bool CanaryIntact() const {
    return std::all_of(std::begin(canary), std::end(canary), [](OLECHAR c) { return c == kCanary; });
  }
  // A terminator alone counts as a write too, so a failed conversion may not even leave an empty
  // string behind.
  bool Touched() const {
    return std::any_of(std::begin(text), std::end(text), [](OLECHAR c) { return c != kFill; });
  }
  // The search stays within the N elements, so a missing terminator is reported as text instead of
  // being read past. An untouched array gives the same text, since it holds only '#'.
  std::string Field() const {
    const OLECHAR* nul = std::find(std::begin(text), std::end(text), OLECHAR(0));
    if (nul == std::end(text)) return "<no terminator>";
    return Narrow(Utf16View(text, size_t(nul - text)));
  }
};

// The array is passed as an array, not as a pointer, so the reader knows N and can bound the
// field: "%s" into four elements stores at most three characters and the terminator.
template <size_t N>
TextResult ScanText(Utf16View input, const OLECHAR* format, bool withPosition) {
  GuardedField<N> f;
  TextResult r;
  // The number of targets must match the format; one too many or too few is refused as misuse, so
  // the position is passed only when the format has a %n.
  r.ret = withPosition ? WireScan(input, format, f.text, &r.position) : WireScan(input, format, f.text);
  r.touched = f.Touched();
  r.field = f.Field();
  r.canaryIntact = f.CanaryIntact();
  return r;
}

// N is a template argument while the table holds a run-time number, so each capacity used in the
// table is spelled out here.
TextResult ScanTextInto(size_t capacity, Utf16View input, const OLECHAR* format, bool withPosition) {
  switch (capacity) {
    case 2:
      return ScanText<2>(input, format, withPosition);
    case 4:
      return ScanText<4>(input, format, withPosition);
    case 6:
      return ScanText<6>(input, format, withPosition);
    case 33:
      return ScanText<33>(input, format, withPosition);
    case 64:
      return ScanText<64>(input, format, withPosition);
    case 201:
      return ScanText<201>(input, format, withPosition);
    default:
      ADD_FAILURE() << "no array of " << capacity;
      return TextResult();
  }
}

// The cases keep views and pointers into these strings and not copies, so they must be named
// objects that outlive the table; a temporary would dangle.
const std::string kLong250(250, 'a');
const std::string kA200(200, 'a');
// The prefix with its blank has 15 characters and %32s takes 32 of the 40 letters, so the scan
// stops at 47 and leaves eight letters unread.
const std::string kModuleName40 = "-NewModuleName " + std::string(40, 'M');

// Each case checks four things together: the return value, the field, the position and the
// elements behind the array. A field cut short by the array is still a success, and the position
// shows where the remainder begins: "abcdefgh" into four elements gives "abc" and position 3.
TEST(WireScanTest, StringConversions) {
  // The blank in "-NewModuleName %32s" may match nothing, so "-NewModuleNameX" yields "X". With
  // "-NewModule" the input ends inside the literal and the result is -1, while "-NewModuleSize 3"
  // differs from the literal and gives 0. A set conversion keeps leading blanks, and it fails when
  // the stop character comes first, as in ";x".
  const TextCase cases[] = {
      // %s skips white space and takes a word
      {"%s%n", 64, "hello world", 1, "hello", 5},
      {"%s%n", 64, " \t\r\n\v\fword\tx", 1, "word", 10},
      {"%s%n", 64, "", -1, nullptr},
      {"%s%n", 64, " \t\n", -1, nullptr},
      {"%*s%s%n", 64, "one two three", 1, "two", 7},
      {"%5s%n", 64, "abcdefgh", 1, "abcde", 5},
      {"%1s%n", 2, "xy", 1, "x", 1},
      // without a width the array bounds the field; the rest stays in the input
      {"%s%n", 4, "abcdefgh", 1, "abc", 3},
      {"%s%n", 2, "abc", 1, "a", 1},
      {"-NewModuleName %32s%n", 33, "-NewModuleName MyModule extra", 1, "MyModule", 23},
      {"-NewModuleName %32s%n", 33, kModuleName40, 1, "MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM", 47},
      {"-NewModuleName %32s%n", 33, "-NewModuleNameX", 1, "X", 15},
      {"-NewModuleName %32s%n", 33, "-NewModuleName ", -1, nullptr},
      {"-NewModuleName %32s%n", 33, "-NewModule", -1, nullptr},
      {"-NewModuleName %32s%n", 33, "-NewModuleSize 3", 0, nullptr},
      // %[^x] takes one character at least and skips nothing
      {"%[^;]%n", 64, "ab c;d", 1, "ab c", 4},
      {"%[^;]%n", 64, "  lead", 1, "  lead", 6},
      {"%[^;]%n", 64, ";x", 0, nullptr},
      {"%[^;]%n", 64, "", -1, nullptr},
      {"%3[^;]%n", 64, "abcdef", 1, "abc", 3},
      {"%200[^;]%n", 201, kLong250, 1, kA200.c_str(), 200},
      {"%200[^;]%n", 201, "x;y", 1, "x", 1},
      {"%[^x]%n", 6, "abcdefghx", 1, "abcde", 5},
      {"%[^x]%n", 64, "\n\tx", 1, "\n\t", 2},
      // other sets: ranges, a leading ']'
      {"%[a-z]%n", 64, "abcXYZ", 1, "abc", 3},
      {"%[_a-z0-9]%n", 64, "a_9-b", 1, "a_9", 3},
      {"%[^a-c]%n", 64, "xyzbq", 1, "xyz", 3},
      {"%[]a]%n", 64, "]a]b", 1, "]a]", 3},
      {"%[a-]%n", 64, "-a-b", 1, "-a-", 3},
      // the end of the range and a NUL end the field
      {"%s%n", 64, "abcdef", 1, "abc", 3, 3},
      {"%[^/]%n", 64, "ab/c", 1, "a", 1, 1},
      {"%[^/]%n", 64, "abc", 1, "ab", 2, 2},
      {"%s%n", 64, "  x", -1, nullptr, kNoPosition, 2},
      {"%s%n", 64,
       "ab\0"
       "cd"sv,
       1, "ab", 2},
      {"%[^;]%n", 64,
       "a\0"
       "b;"sv,
       1, "a", 1},
      {"%s%n", 64,
       "\0"
       "abc"sv,
       -1, nullptr},
      {"%[^;]%n", 64,
       "\0"
       "abc"sv,
       -1, nullptr},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(Trace(c.format, c.input, c.view) + " array " + std::to_string(c.capacity));
    const Utf16String format = W(c.format);
    // Taken from the format text, so that the number of targets passed always agrees with it.
    const bool withPosition = std::string_view(c.format).find("%n") != std::string_view::npos;
    OnBothRanges(c.input, c.view, [&](Utf16View input) {
      const TextResult r = ScanTextInto(c.capacity, input, format.c_str(), withPosition);
      EXPECT_EQ(c.ret, r.ret);
      EXPECT_TRUE(r.canaryIntact) << "written past the array";
      // After a failed conversion the array must be exactly as it was. An expected field, on the
      // other hand, is compared up to its terminator.
      if (c.field == nullptr) {
        EXPECT_FALSE(r.touched) << r.field;
      } else {
        EXPECT_EQ(c.field, r.field);
      }
      EXPECT_EQ(c.position, r.position);
    });
  }
}

// A std::basic_string, a view into the input and a WireSpan take the same
// field as an array; the view points into the input itself.
TEST(WireScanTest, StringTargetKinds) {
  const struct {
    const char* format;
    const char* input;
    const char* field;
  } cases[] = {
      {"%s", "  word rest", "word"},
      {"%3s", "abcdef", "abc"},
      {"%[^;]", "ab c;d", "ab c"},
      {"-NewModuleName %32s", "-NewModuleName Name2", "Name2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Trace(c.format, c.input, kWhole));
    // Kept in a named string because the view target points into it; a temporary would be gone
    // before the view is compared.
    const Utf16String input = W(c.input);
    const Utf16String format = W(c.format);
    // Starts with three characters so that a reader that appended to the string instead of
    // replacing its content would show up as "zzzword".
    Utf16String text(3, OLECHAR('z'));
    Utf16View view;
    OLECHAR buffer[40] = {};
    EXPECT_EQ(1, WireScan(Utf16View(input), format.c_str(), &text));
    EXPECT_EQ(1, WireScan(Utf16View(input), format.c_str(), &view));
    EXPECT_EQ(1, WireScan(Utf16View(input), format.c_str(), WireSpan<OLECHAR>{buffer, 40}));
    EXPECT_EQ(c.field, Narrow(text));
    EXPECT_EQ(c.field, Narrow(view));
    EXPECT_EQ(c.field, Narrow(Utf16View(buffer)));
    // Equal text could also come from a copy; the pointers prove that the view lies within the
    // scanned input.
    EXPECT_TRUE(view.data() >= input.data() && view.data() + view.size() <= input.data() + input.size());
  }
  // A span bounds the field like an array of its capacity.
  OLECHAR buffer[8];
  std::fill(std::begin(buffer), std::end(buffer), kFill);
  EXPECT_EQ(1, WireScan(W("abcdef"), OLESTR("%s"), WireSpan<OLECHAR>{buffer, 4}));
  EXPECT_EQ("abc", Narrow(Utf16View(buffer)));
  // Element 4 is the first one outside the span: "abc" and its terminator use 0 to 3. The array
  // itself is longer, so the bound comes from the span's capacity.
  EXPECT_EQ(kFill, buffer[4]);
}

// ---- the module URL grammar: three bounded fields ----------------------

struct UrlFields {
  // Room for the 63 characters that the format allows, plus the terminator.
  OLECHAR controller[64];
  OLECHAR guard1[2];
  OLECHAR task[64];
  OLECHAR guard2[2];
  OLECHAR module[64];
  OLECHAR guard3[2];
};

TEST(WireScanTest, ModuleUrlGrammar) {
  // %63[^/] stops after 63 of the 70 letters. The format then wants '/' but meets another 'c', so
  // only the first field is stored and the result is 1.
  const std::string c70 = "/" + std::string(70, 'c') + "/KORVO/t/m";
  // The part before the last name has 11 characters, so a name of 63 ends at 74. The one with 64
  // letters reports 74 as well: the last field is full and its surplus letter stays unread.
  const std::string m63 = "/c/KORVO/t/" + std::string(63, 'm');
  const std::string m64 = m63 + "m";
  const std::string c63(63, 'c');
  const std::string mod63(63, 'm');
  const struct {
    std::string_view input;
    int ret;
    const char* controller;
    const char* task;
    const char* module;
    // Zero can stand for "not stored" because a full match takes at least the slashes and can
    // never end at 0.
    size_t consumed;  // 0: not stored
    size_t view;
  } cases[] = {
      {"/ctrl1/KORVO/T_ROB1/MainModule", 3, "ctrl1", "T_ROB1", "MainModule", 30, kWhole},
      {"/ctrl1/KORVO/T_ROB1/MainModule/x", 3, "ctrl1", "T_ROB1", "MainModule", 30, kWhole},
      {"/ctrl1/KORVO/T_ROB1/", 2, "ctrl1", "T_ROB1", nullptr, 0, kWhole},
      {"/ctrl1/KORVO//m", 1, "ctrl1", nullptr, nullptr, 0, kWhole},
      {"/ctrl1/korvo/T/m", 1, "ctrl1", nullptr, nullptr, 0, kWhole},
      {"ctrl1/KORVO/T/m", 0, nullptr, nullptr, nullptr, 0, kWhole},
      {"//KORVO/T/m", 0, nullptr, nullptr, nullptr, 0, kWhole},
      {"", -1, nullptr, nullptr, nullptr, 0, kWhole},
      {"/", -1, nullptr, nullptr, nullptr, 0, kWhole},
      {"/a b/KORVO/t t/m m", 3, "a b", "t t", "m m", 18, kWhole},
      // a field of 63 stops there; the grammar then wants '/'
      {c70, 1, c63.c_str(), nullptr, nullptr, 0, kWhole},
      {m63, 3, "c", "t", mod63.c_str(), 74, kWhole},
      {m64, 3, "c", "t", mod63.c_str(), 74, kWhole},
      {"/c/KORVO/t/modX", 3, "c", "t", "mod", 14, 14},
      {"/c/KORVO/t/m\0"
       "x"sv,
       3, "c", "t", "m", 12, kWhole},
  };
  // A match does not require the input to end. "/ctrl1/KORVO/T_ROB1/MainModule/x" returns 3 like
  // the URL without "/x", and only the position of 30 reveals that something follows.
  const OLECHAR* format = OLESTR("/%63[^/]/KORVO/%63[^/]/%63[^/]%n");
  for (const auto& c : cases) {
    SCOPED_TRACE(Trace("url", c.input, c.view));
    OnBothRanges(c.input, c.view, [&](Utf16View input) {
      UrlFields u;
      // These pointers serve the filling and comparing loops only. The scan itself gets the
      // arrays, because a bare pointer would not carry the size of 64.
      OLECHAR* fields[] = {u.controller, u.task, u.module};
      for (OLECHAR* f : fields) std::fill(f, f + 64, kFill);
      OLECHAR* guards[] = {u.guard1, u.guard2, u.guard3};
      for (OLECHAR* g : guards) std::fill(g, g + 2, kCanary);
      size_t consumed = 0;
      EXPECT_EQ(c.ret, WireScan(input, format, u.controller, u.task, u.module, &consumed));
      const char* expected[] = {c.controller, c.task, c.module};
      for (int i = 0; i < 3; ++i) {
        if (expected[i] == nullptr) {
          // The first element is enough, as %[ stores at least one character when it matches and
          // no field in the table begins with '#'.
          EXPECT_EQ(kFill, fields[i][0]) << "field " << i;
        } else {
          // The search is limited to the 64 elements; without a terminator the whole array is
          // compared and differs from the expected name.
          EXPECT_EQ(expected[i], Narrow(Utf16View(fields[i], std::find(fields[i], fields[i] + 64, 0) - fields[i])))
              << "field " << i;
        }
        EXPECT_TRUE(guards[i][0] == kCanary && guards[i][1] == kCanary) << "written past field " << i;
      }
      EXPECT_EQ(c.consumed, consumed);
    });
  }
}

// ---- %c ---------------------------------------------------------------------

TEST(WireScanTest, CharConversion) {
  // %c takes the next character even when it is a blank; only a blank in the format skips white
  // space first. So "%c" on "  x" stores a space and stops at 1, while " %c" on " \t x" stores the
  // x at index 3 and stops at 4.
  const struct {
    const char* format;
    std::string_view input;
    int ret;
    const char* chars;  // '#': not stored
    int position;
    size_t view;
  } cases[] = {
      {"%c%n", "  x", 1, "  #", 1, kWhole},
      {" %c%n", " \t x", 1, "x#", 4, kWhole},
      {"%c%c%n", "ab", 2, "ab", 2, kWhole},
      {"%c%c%n", "a", 1, "a#", kNoPosition, kWhole},
      {"%c%c%n", "ab", 1, "a#", kNoPosition, 1},
      {"%c%n", "", -1, "##", kNoPosition, kWhole},
      {"%c%n",
       "\0"
       "a"sv,
       -1, "##", kNoPosition, kWhole},
      {",%c%n", ";a", 0, "##", kNoPosition, kWhole},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Trace(c.format, c.input, c.view));
    const Utf16String format = W(c.format);
    // Two adjacent conversions need two character targets in front of the position.
    const bool two = std::string_view(c.format).find("%c%c") != std::string_view::npos;
    OnBothRanges(c.input, c.view, [&](Utf16View input) {
      OLECHAR ch[2] = {kFill, kFill};
      int position = kNoPosition;
      const int ret = two ? WireScan(input, format.c_str(), &ch[0], &ch[1], &position)
                          : WireScan(input, format.c_str(), &ch[0], &position);
      EXPECT_EQ(c.ret, ret);
      // Only as many characters are compared as there are targets: for a single %c the expected "
      // #" is cut down to its first blank.
      EXPECT_EQ(std::string_view(c.chars).substr(0, two ? 2 : 1), Narrow(Utf16View(ch, two ? 2 : 1)));
      EXPECT_EQ(c.position, position);
    });
  }
}

// ---- %f %lf -------------------------------------------------------------

constexpr double kUnsetReal = -7.25;

// Compares the stored bytes, because == holds 0.0 and -0.0 to be equal and the case "-0" must keep
// its sign. It also accepts no neighbouring value, so rounding is checked to the last bit.
template <class Real>
bool SameBits(Real a, Real b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(WireScanTest, RealConversions) {
  const double inf = std::numeric_limits<double>::infinity();
  // 9007199254740993 is 2^53 + 1, halfway between two doubles, and alone it rounds to the even
  // one, 9007199254740992. The 1 placed after a thousand zeros lifts it just above the middle, so
  // the result must be 9007199254740994. A reader that dropped late digits would miss this.
  const std::string halfwayAndMore = "9007199254740993." + std::string(1000, '0') + "1";
  // 900 ones scaled by 10^-899 give 1.111..., although the digits without the exponent would
  // exceed the range of a double. The expected position is the full length, so all digits must be
  // consumed.
  const std::string manyDigits = std::string(900, '1') + "e-899";
  const struct {
    const char* format;
    std::string_view input;
    int ret;
    double value;  // for %f: the float's value; kUnsetReal: not stored
    int position;
    size_t view;
  } cases[] = {
      {"%lf%n", "3.25", 1, 3.25, 4, kWhole},
      {"%lf%n", " \t\n-0.5e-3x", 1, -0.0005, 10, kWhole},
      {"%lf%n", "+.5", 1, 0.5, 3, kWhole},
      {"%lf%n", "5.", 1, 5.0, 2, kWhole},
      {"%lf%n", "0.1", 1, 0.1, 3, kWhole},
      {"%lf%n", "1E+2", 1, 100.0, 4, kWhole},
      {"%lf%n", "-0", 1, -0.0, 2, kWhole},
      {"%lf%n", "1e300", 1, 1e300, 5, kWhole},
      {"%lf%n", "1e400", 1, inf, 5, kWhole},
      {"%lf%n", "-1e400", 1, -inf, 6, kWhole},
      {"%lf%n", "1e-400", 1, 0.0, 6, kWhole},
      {"%lf%n", "4.9406564584124654e-324", 1, 4.9406564584124654e-324, 23, kWhole},
      {"%lf%n", "1e-310", 1, 1e-310, 6, kWhole},
      {"%lf%n", "2.2250738585072011e-308", 1, 2.2250738585072011e-308, 23, kWhole},
      {"%lf%n", "1.7976931348623157e308", 1, 1.7976931348623157e308, 22, kWhole},
      // correctly rounded however many digits there are
      {"%lf%n", "9007199254740993", 1, 9007199254740992.0, 16, kWhole},
      {"%lf%n", halfwayAndMore, 1, 9007199254740994.0, int(halfwayAndMore.size()), kWhole},
      {"%lf%n", manyDigits, 1, 1.1111111111111112, int(manyDigits.size()), kWhole},
      // an exponent mark without digits stays in the input
      {"%lf%n", "100ergs", 1, 100.0, 3, kWhole},
      {"%lf%n", "1e+", 1, 1.0, 1, kWhole},
      {"%lf%n", "1e-x", 1, 1.0, 1, kWhole},
      // not numbers on the wire
      {"%lf%n", "-.", 0, kUnsetReal, kNoPosition, kWhole},
      {"%lf%n", ".e5", 0, kUnsetReal, kNoPosition, kWhole},
      {"%lf%n", "inf", 0, kUnsetReal, kNoPosition, kWhole},
      {"%lf%n", "nan", 0, kUnsetReal, kNoPosition, kWhole},
      {"%lf%n", "0x10", 1, 0.0, 1, kWhole},
      {"%lf%n", "", -1, kUnsetReal, kNoPosition, kWhole},
      {"%lf%n", "  ", -1, kUnsetReal, kNoPosition, kWhole},
      // widths
      {"%4lf%n", "12345", 1, 1234.0, 4, kWhole},
      {"%4lf%n", "-1.5e3", 1, -1.5, 4, kWhole},
      {"%4lf%n", "1e+5", 1, 1e5, 4, kWhole},
      {"%1lf%n", "-1", 0, kUnsetReal, kNoPosition, kWhole},
      // float
      {"%f%n", "0.1", 1, double(0.1f), 3, kWhole},
      {"%f%n", "3.4028235e38", 1, double(std::numeric_limits<float>::max()), 12, kWhole},
      {"%f%n", "3.5e38", 1, inf, 6, kWhole},
      {"%f%n", "1e-50", 1, 0.0, 5, kWhole},
      {"%f%n", "1.00000005960464477539062500001", 1, double(1.00000012f), 31, kWhole},
      // the end of the range and a NUL
      {"%lf%n", "1.59", 1, 1.5, 3, 3},
      {"%lf%n", "1e5", 1, 1.0, 1, 2},
      {"%lf%n",
       "1.5\0"
       "9"sv,
       1, 1.5, 3, kWhole},
      {"%lf%n", "-9", 0, kUnsetReal, kNoPosition, 1},
  };
  for (const auto& c : cases) {
    // Only the first 40 characters go into the trace, which keeps the inputs with hundreds of
    // digits readable.
    SCOPED_TRACE(Trace(c.format, c.input.substr(0, 40), c.view));
    const Utf16String format = W(c.format);
    // The 'l' separates %lf from %f. The target has to follow it, since a float for %lf or a
    // double for %f is refused as misuse.
    const bool isDouble = std::string_view(c.format).find('l') != std::string_view::npos;
    OnBothRanges(c.input, c.view, [&](Utf16View input) {
      int position = kNoPosition;
      if (isDouble) {
        double got = kUnsetReal;
        EXPECT_EQ(c.ret, WireScan(input, format.c_str(), &got, &position));
        EXPECT_TRUE(SameBits(c.value, got)) << "got " << got;
      } else {
        // -7.25 is exact in a float too, so the same marker works for both sizes.
        float got = float(kUnsetReal);
        EXPECT_EQ(c.ret, WireScan(input, format.c_str(), &got, &position));
        // Floats have to be rounded straight from the digits. 1.00000005960464477539062500001 lies
        // just above the middle between 1 and the next float; rounding to double first would lose
        // the final 1, and the tie would then fall to 1.0 instead of 1.00000012.
        EXPECT_TRUE(SameBits(float(c.value), got)) << "got " << got;
      }
      EXPECT_EQ(c.position, position);
    });
  }
}

// Long digit runs: the value is that of the whole run, whatever its length.
TEST(WireScanTest, LongDigitRuns) {
  // A million zeros, far more than any fixed digit buffer or significant-digit limit would be
  // likely to hold.
  const std::string zeros(1000000, '0');
  uint32_t u = kUnset;
  double d = kUnsetReal;
  EXPECT_EQ(1, WireScan(W(zeros + "17"), OLESTR("%lu"), &u));
  EXPECT_EQ(17u, u);
  // 10^k is a multiple of 2^32 for k >= 32.
  EXPECT_EQ(1, WireScan(W("-1" + zeros), OLESTR("%lu"), &u));
  EXPECT_EQ(0u, u);
  // The value is 10^-1000001, which is too small for a double. It must become positive zero and
  // still count as a stored number.
  EXPECT_EQ(1, WireScan(W("0." + zeros + "1"), OLESTR("%lf"), &d));
  EXPECT_TRUE(SameBits(0.0, d));
  EXPECT_EQ(1, WireScan(W(zeros + "1.5"), OLESTR("%lf"), &d));
  EXPECT_EQ(1.5, d);
  // 10^1000000 times 10^-1000000 is 1. The length of the digit run and the exponent have to be
  // added up before the range is judged; deciding on the digits alone would give infinity.
  EXPECT_EQ(1, WireScan(W("1" + zeros + ".e-1000000"), OLESTR("%lf"), &d));
  EXPECT_EQ(1.0, d);
  // The reverse: the digit 1 stands at place 1000001 behind the point and the exponent moves it
  // back by just as much. Limiting the exponent too early would spoil the balance.
  EXPECT_EQ(1, WireScan(W("0." + zeros + "1e1000001"), OLESTR("%lf"), &d));
  EXPECT_EQ(1.0, d);
}

// ---- misuse: a format or a target the reader cannot serve -----------------

TEST(WireScanTest, MisuseIsRefusedBeforeAnythingIsRead) {
  // Holds a target for every misuse case. A freshly made object is the expected state after each
  // refused scan, so the members start with their markers and are compared as a whole.
  struct Targets {
    uint32_t i = kUnset;
    uint32_t j = kUnset;
    double d = kUnsetReal;
    float f = float(kUnsetReal);
    // Has room for the terminator only, so no string conversion can store a character in it.
    OLECHAR one[1] = {kFill};
    // One element short for %5s, which needs five characters and a terminator.
    OLECHAR five[5] = {kFill, kFill, kFill, kFill, kFill};
    OLECHAR c = kFill;
    bool operator==(const Targets& o) const {
      return i == o.i && j == o.j && SameBits(d, o.d) && SameBits(f, o.f) && one[0] == o.one[0] &&
             std::equal(std::begin(five), std::end(five), std::begin(o.five)) && c == o.c;
    }
  };
  Targets t;
  // Begins with numbers so that the first %d of several faulty formats would succeed. A reader
  // that checked the format only as it went along would have stored 12 before it met the fault.
  const Utf16String input = W("12 34 5.5 abcdef");
  const Utf16View in(input);
  // In the last case the input already differs at the literal x, yet the unknown conversion behind
  // it must still be reported. An ordinary mismatch must not hide a faulty format.
  const struct {
    const char* what;
    // The calls differ in the number and types of their targets, so each is wrapped in a lambda
    // without parameters and can be run by the same loop.
    std::function<int()> scan;
  } cases[] = {
      {"unknown conversion", [&] { return WireScan(in, OLESTR("%d%q"), &t.i); }},
      {"lone percent", [&] { return WireScan(in, OLESTR("%d%"), &t.i); }},
      {"zero width", [&] { return WireScan(in, OLESTR("%0d"), &t.i); }},
      {"open set", [&] { return WireScan(in, OLESTR("%[abc"), t.five); }},
      {"suppressed position", [&] { return WireScan(in, OLESTR("%d%*n"), &t.i); }},
      {"wide char", [&] { return WireScan(in, OLESTR("%2c"), &t.c); }},
      {"fewer targets", [&] { return WireScan(in, OLESTR("%d %d"), &t.i); }},
      {"more targets", [&] { return WireScan(in, OLESTR("%d"), &t.i, &t.j); }},
      {"no targets", [&] { return WireScan(in, OLESTR("%d")); }},
      {"width over the array", [&] { return WireScan(in, OLESTR("%5s"), t.five); }},
      {"array without room", [&] { return WireScan(in, OLESTR("%s"), t.one); }},
      {"span without room",
       [&] {
         return WireScan(in, OLESTR("%[^;]"), WireSpan<OLECHAR>{t.five, 1});
       }},
      {"empty span",
       [&] {
         return WireScan(in, OLESTR("%s"), WireSpan<OLECHAR>{t.five, 0});
       }},
      {"double for %d", [&] { return WireScan(in, OLESTR("%d"), &t.d); }},
      {"float for %lf", [&] { return WireScan(in, OLESTR("%lf"), &t.f); }},
      {"double for %f", [&] { return WireScan(in, OLESTR("%f"), &t.d); }},
      {"integer for %c", [&] { return WireScan(in, OLESTR("%c"), &t.i); }},
      {"double for %n", [&] { return WireScan(in, OLESTR("%n"), &t.d); }},
      {"late fault with early mismatch", [&] { return WireScan(in, OLESTR("x%d%q"), &t.i); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The lambdas refer to this same object, so resetting it here gives each call fresh targets.
    t = Targets();
    // Created for each case and before the scan, so that the count of one belongs to this call
    // alone.
    MisuseRecorder misuse;
    EXPECT_EQ(kWireScanMisuse, c.scan());
    EXPECT_EQ(1, misuse.Count());
    EXPECT_TRUE(t == Targets()) << "a target was written";
  }
}

// ---- the cursor -------------------------------------------------------------

// WireScan on a cursor counts %n from the cursor and moves it only when the
// whole format matched.
TEST(WireCursorTest, ScanMovesOnlyOnAFullMatch) {
  // The third case returns 4 and yet leaves the cursor at 0, because the closing brace is missing.
  // The count therefore does not tell whether the cursor moved; its position does. In the first
  // case the scan starts at 2 and takes the five characters of "-CC 5", ending at 7.
  const struct {
    const char* format;
    const char* input;
    size_t start;
    int ret;
    size_t after;
  } cases[] = {
      {"-CC %lu", "x -CC 5 y", 2, 1, 7},
      {"{%d,%d,%d,%d} ", "{1,2,3,4}  z", 0, 4, 11},
      {"{%d,%d,%d,%d} ", "{1,2,3,4", 0, 4, 0},
      {"{%d,%d,%d,%d} ", "{1,2,3}", 0, 3, 0},
      {"%d", "ab", 0, 0, 0},
      {"%d", "12", 2, -1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Trace(c.format, c.input, kWhole));
    const Utf16String input = W(c.input);
    const Utf16String format = W(c.format);
    WireCursor<OLECHAR> cursor{Utf16View(input)};
    cursor.Seek(c.start);
    // Not initialised, because the stored numbers are not looked at here; the test is about the
    // return value and the position.
    uint32_t v[4];
    // None of these formats has a %n or a suppressed conversion, so the number of percent signs is
    // the number of targets: one or four.
    const int ret = std::count(c.format, c.format + std::strlen(c.format), '%') == 1
                        ? WireScan(cursor, format.c_str(), &v[0])
                        : WireScan(cursor, format.c_str(), &v[0], &v[1], &v[2], &v[3]);
    EXPECT_EQ(c.ret, ret);
    EXPECT_EQ(c.after, cursor.Position());
  }
  WireCursor<OLECHAR> cursor{Utf16View(OLESTR("ab cd"))};
  cursor.Seek(3);
  int position = -1;
  EXPECT_EQ(0, WireScan(cursor, OLESTR("c%n"), &position));
  // Index 3 holds the c, so the scan ends at 4 in the text, but %n counts from where the cursor
  // stood and gives 1.
  EXPECT_EQ(1, position);
}

// Each reader moves past what it read, or not at all; none reads past the
// range, and a NUL is the end.
TEST(WireCursorTest, ReadersStopAtTheRange) {
  const Utf16String text =
      W("  -12 word;rest\0"
        "9"sv);
  // The range holds the NUL but not the digit after it.
  WireCursor<OLECHAR> cursor{Utf16View(text).substr(0, 16)};
  // The steps below share one cursor and build on each other: a failed read must leave it in
  // place, or the following positions and words would no longer fit.
  int32_t i = 0;
  uint32_t u = 0;
  Utf16View word;
  OLECHAR c = 0;
  EXPECT_FALSE(cursor.ReadUInt32(u, 1));  // a width of one holds only the sign
  // The two leading blanks were skipped on the way to the sign, but a failed read gives them back
  // as well.
  EXPECT_EQ(0u, cursor.Position());
  EXPECT_TRUE(cursor.ReadInt32(i));
  EXPECT_EQ(-12, i);
  EXPECT_EQ(5u, cursor.Position());
  EXPECT_FALSE(cursor.ReadInt32(i));
  // Stays at 5, before the blank, and does not move on to the w at 6.
  EXPECT_EQ(5u, cursor.Position());
  EXPECT_TRUE(cursor.ReadWord(word, 3));
  EXPECT_EQ("wor", Narrow(word));
  // The next character is the d itself, so the field would be empty, and an empty field is
  // refused.
  EXPECT_FALSE(cursor.ReadUntil(word, OLECHAR('d')));
  EXPECT_TRUE(cursor.ReadUntil(word, OLECHAR(';')));
  EXPECT_EQ("d", Narrow(word));
  // ReadUntil stopped in front of the semicolon without taking it, so it has to be consumed
  // separately.
  EXPECT_TRUE(cursor.Literal(OLECHAR(';')));
  // Four characters agree and the fifth does not. Nothing is consumed for the partial match, so
  // "rest" can still be read from the same place.
  EXPECT_FALSE(cursor.Literal(Utf16View(OLESTR("rest!"))));
  EXPECT_TRUE(cursor.Literal(Utf16View(OLESTR("rest"))));
  EXPECT_TRUE(cursor.AtEnd());  // the NUL
  EXPECT_EQ(OLECHAR(0), cursor.Peek());
  EXPECT_FALSE(cursor.ReadChar(c));
  EXPECT_FALSE(cursor.ReadWord(word));
  EXPECT_FALSE(cursor.ReadUntil(word, OLECHAR(';')));
  // The range does hold a NUL at this place, but it counts as the end and cannot be matched as a
  // character.
  EXPECT_FALSE(cursor.Literal(OLECHAR(0)));
  // Index 15 is the NUL; none of the failed reads has moved the cursor past it.
  EXPECT_EQ(15u, cursor.Position());

  // Named because the cursor keeps reading from its text for the rest of the test.
  const ExactText exact(W("7.5"));
  WireCursor<OLECHAR> bounded(exact.View());
  double d = 0;
  EXPECT_TRUE(bounded.ReadDouble(d));
  EXPECT_EQ(7.5, d);
  EXPECT_TRUE(bounded.AtEnd());
  EXPECT_FALSE(bounded.ReadChar(c));
  bounded.Advance(5);
  // Moving past the end stops at the end: from 3, five more characters still give 3, and so does
  // the Seek to 99 below.
  EXPECT_EQ(3u, bounded.Position());
  bounded.Seek(99);
  EXPECT_EQ(3u, bounded.Position());
}

}  // namespace
