// The answer reader against the C library's sscanf: the same formats on the
// same inputs, narrow for sscanf and UTF-16 for WireScan, must give the same
// return value, the same stored values and the same %n positions.
//
// The UTF-16 input is always a prefix of a longer text whose continuation
// would change the result, so a reader that looks past its range shows up.
//
// Where the two may differ by design, the generator stays out of the way:
// - Integers: sscanf's result for a number that does not fit the target is
//   not defined; WireScan wraps modulo 2^32. With a 64-bit long (Linux) the
//   C library reads the number as a long and stores its low bits, which is the
//   documented wrap while the number fits a long: digit runs keep at most 18
//   significant digits (leading zeros aside), and a long target is compared
//   by its low 32 bits. With a 32-bit long (Windows) the C library saturates
//   instead, so the runs keep at most 9 digits. Longer runs are in the table
//   test.
// - Reals: the C library also reads inf, nan and hex numbers, and consumes an
//   exponent mark that has no digits after it; on the wire none of these is a
//   number. The real inputs have no letters i, n, x, p or e except in complete
//   exponents, and formats with a width get no exponents at all.
// - Strings: inputs stay shorter than the arrays, so sscanf's unbounded %s
//   stays in bounds.
#include "base/wire/Scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/base/wire/WireTestText.h"

namespace {

// ---- targets: how each one looks to sscanf and to WireScan ----------------

// Targets start as the same junk on both sides, so that what is not stored compares equal.
template <class T>
void Poison(T& value) {
  std::memset(static_cast<void*>(&value), 0x5A, sizeof value);
}

std::string Escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    const unsigned u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F && c != '\\') {
      out.push_back(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      out += hex;
    }
  }
  return out;
}

template <class NarrowT, class WideT>
struct Number {
  using Narrow = NarrowT;
  using Wide = WideT;
  static void Reset(Narrow& n, Wide& w) { Poison(n), Poison(w); }
  static Narrow* NarrowArg(Narrow& n) { return &n; }
  static Wide* WideArg(Wide& w) { return &w; }
  // Compared by the low 32 bits: a 64-bit long holds the unwrapped value.
  static bool Same(const Narrow& n, const Wide& w) {
    return static_cast<uint32_t>(static_cast<uint64_t>(n)) == static_cast<uint32_t>(w);
  }
  static std::string Show(const Narrow& n, const Wide& w) { return std::to_string(n) + " / " + std::to_string(w); }
};
using Int = Number<int, int32_t>;
using Long = Number<long, int32_t>;
using UInt = Number<unsigned, uint32_t>;
using ULong = Number<unsigned long, uint32_t>;
using Pos = Number<int, int32_t>;

template <class T>
struct Real {
  using Narrow = T;
  using Wide = T;
  static void Reset(T& n, T& w) { Poison(n), Poison(w); }
  static T* NarrowArg(T& n) { return &n; }
  static T* WideArg(T& w) { return &w; }
  static bool Same(const T& n, const T& w) { return std::memcmp(&n, &w, sizeof(T)) == 0; }
  static std::string Show(const T& n, const T& w) {
    char text[80];
    std::snprintf(text, sizeof text, "%.17g / %.17g", double(n), double(w));
    return text;
  }
};
using Float = Real<float>;
using Double = Real<double>;

struct Text {
  static constexpr size_t kSize = 256;
  struct Narrow {
    char b[kSize];
  };
  struct Wide {
    OLECHAR b[kSize];
  };
  static void Reset(Narrow& n, Wide& w) {
    std::fill(n.b, n.b + kSize, 'Z');
    std::fill(w.b, w.b + kSize, OLECHAR('Z'));
  }
  static char* NarrowArg(Narrow& n) { return n.b; }
  static auto& WideArg(Wide& w) { return w.b; }
  static bool Same(const Narrow& n, const Wide& w) {
    for (size_t i = 0; i < kSize; ++i) {
      if (static_cast<unsigned char>(n.b[i]) != static_cast<unsigned>(w.b[i])) return false;
      if (n.b[i] == 0) return true;
    }
    return true;
  }
  static std::string Show(const Narrow& n, const Wide& w) {
    size_t nn = 0;
    while (nn < kSize && n.b[nn] != 0) ++nn;
    const size_t wn = std::find(w.b, w.b + kSize, OLECHAR(0)) - w.b;
    return "\"" + Escape(std::string_view(n.b, nn)) + "\" / \"" + Escape(::Narrow(Utf16View(w.b, wn))) + "\"";
  }
};

// A view into the input, as the readers take words and fields, against the
// characters sscanf copied.
struct TextView {
  using Narrow = Text::Narrow;
  using Wide = Utf16View;
  static Utf16View Poisoned() {
    static const Utf16String junk(Text::kSize, OLECHAR('Z'));
    return junk;
  }
  static void Reset(Narrow& n, Wide& w) {
    std::fill(n.b, n.b + Text::kSize, 'Z');
    w = Poisoned();
  }
  static char* NarrowArg(Narrow& n) { return n.b; }
  static Utf16View* WideArg(Wide& w) { return &w; }
  static size_t Length(const Narrow& n) { return size_t(std::find(n.b, n.b + Text::kSize, '\0') - n.b); }
  static bool Same(const Narrow& n, const Wide& w) {
    if (Length(n) != w.size()) return false;
    for (size_t i = 0; i < w.size(); ++i) {
      if (static_cast<unsigned char>(n.b[i]) != static_cast<unsigned>(w[i])) return false;
    }
    return true;
  }
  static std::string Show(const Narrow& n, const Wide& w) {
    return "\"" + Escape(std::string_view(n.b, Length(n))) + "\" / \"" + Escape(::Narrow(w)) + "\"";
  }
};

struct Char {
  using Narrow = char;
  using Wide = OLECHAR;
  static void Reset(char& n, OLECHAR& w) { n = 'Z', w = OLECHAR('Z'); }
  static char* NarrowArg(char& n) { return &n; }
  static OLECHAR* WideArg(OLECHAR& w) { return &w; }
  static bool Same(char n, OLECHAR w) { return static_cast<unsigned char>(n) == static_cast<unsigned>(w); }
  static std::string Show(char n, OLECHAR w) {
    return Escape(std::string(1, n)) + " / " + std::to_string(static_cast<unsigned>(w));
  }
};

// Runs one input through the C library, WireScan with the format text and
// WireScan with the same format compiled; returns a description of any difference.
template <class Fmt, class... K, size_t... I>
std::string Compare(std::index_sequence<I...>, Fmt compiled, const OLECHAR* wideFormat, const std::string& narrow,
                    Utf16View wide) {
  const char* format = Fmt::Source();
  std::tuple<typename K::Narrow...> n;
  std::tuple<typename K::Wide...> w;
  std::tuple<typename K::Wide...> c;
  (K::Reset(std::get<I>(n), std::get<I>(w)), ...);
  (K::Reset(std::get<I>(n), std::get<I>(c)), ...);
  const int narrowRet = std::sscanf(narrow.c_str(), format, K::NarrowArg(std::get<I>(n))...);
  const int wideRet = WireScan(wide, wideFormat, K::WideArg(std::get<I>(w))...);
  const int compiledRet = WireScan(wide, compiled, K::WideArg(std::get<I>(c))...);
  if (narrowRet == wideRet && narrowRet == compiledRet && (K::Same(std::get<I>(n), std::get<I>(w)) && ...) &&
      (K::Same(std::get<I>(n), std::get<I>(c)) && ...)) {
    return std::string();
  }
  std::string text = "format \"" + Escape(format) + "\" input \"" + Escape(narrow) + "\": sscanf " +
                     std::to_string(narrowRet) + ", WireScan " + std::to_string(wideRet) + ", compiled " +
                     std::to_string(compiledRet);
  ((text += "; target " + std::to_string(I) + ": " + K::Show(std::get<I>(n), std::get<I>(w)) + " / compiled " +
            K::Show(std::get<I>(n), std::get<I>(c))),
   ...);
  return text;
}

// ---- inputs -----------------------------------------------------------------

// A fixed-seed generator, so that a failure repeats.
class Rng {
 public:
  explicit Rng(uint64_t seed) : m_state(seed) {}
  uint32_t Next() {
    m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(m_state >> 33);
  }
  size_t Below(size_t n) { return Next() % n; }
  char Pick(std::string_view set) { return set[Below(set.size())]; }

 private:
  uint64_t m_state;
};

enum class Style { Integers, Reals, RealsNoExponent, Words };

// Integer digit runs stay where the C library still wraps (see above).
constexpr size_t kMaxSignificantDigits = sizeof(long) >= 8 ? 18 : 9;

constexpr std::string_view kBlanks = " \t\n\v\f\r";
constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
// Real inputs: no inf, nan, hex or bare exponent marks.
constexpr std::string_view kRealLetters = "abcdfghjklmoqrstuvwyzABCDFGHJKLMOQRSTUVWYZ";
constexpr std::string_view kPunctuation = ",;/{}-+.:#[]()_%*!?\"'\\<>=@^|~`&$";

std::string Digits(Rng& rng, size_t maxCount) {
  std::string out;
  if (rng.Below(6) == 0) out.append(1 + rng.Below(30), '0');  // a long run that stays small
  const size_t count = 1 + rng.Below(rng.Below(3) == 0 ? maxCount : 3);
  for (size_t i = 0; i < count; ++i) out.push_back(rng.Pick(kDigits));
  return out;
}

std::string Piece(Rng& rng, Style style, const std::vector<std::string>& tokens) {
  const bool real = style == Style::Reals || style == Style::RealsNoExponent;
  switch (rng.Below(20)) {
    case 0:
    case 1:
    case 2: {
      std::string out;
      for (size_t i = 1 + rng.Below(3); i > 0; --i) out.push_back(rng.Pick(kBlanks));
      return out;
    }
    case 3:
    case 4:
      return std::string(1, rng.Pick("+-"));
    case 5:
    case 6:
    case 7:
    case 8:
      if (!real) return Digits(rng, kMaxSignificantDigits);
      switch (rng.Below(4)) {
        case 0:
          return Digits(rng, 25) + "." + Digits(rng, 25);
        case 1:
          return "." + Digits(rng, 25);
        case 2:
          return Digits(rng, 25) + ".";
        default:
          return Digits(rng, 25);
      }
    case 9:
    case 10:
      if (style == Style::Reals) {
        std::string out(1, rng.Pick("eE"));
        if (rng.Below(2) == 0) out.push_back(rng.Pick("+-"));
        for (size_t i = 1 + rng.Below(3); i > 0; --i) out.push_back(rng.Pick(kDigits));
        return out;
      }
      return std::string(1, rng.Pick(real ? kRealLetters : kLetters));
    case 11:
    case 12: {
      std::string out;
      for (size_t i = 1 + rng.Below(4); i > 0; --i) out.push_back(rng.Pick(real ? kRealLetters : kLetters));
      return out;
    }
    case 13:
    case 14:
      return std::string(1, rng.Pick(kPunctuation));
    case 15:
      switch (rng.Below(4)) {
        case 0:
          return std::string(1, '\0');
        case 1:
          return std::string(1, char(1 + rng.Below(8)));
        case 2:
          return std::string(1, char(0x7F));
        default:
          return std::string(1, char(0x80 + rng.Below(0x80)));
      }
    default:
      if (tokens.empty()) return std::string(1, rng.Pick(kPunctuation));
      return tokens[rng.Below(tokens.size())];
  }
}

// Pieces that meet can make a longer digit run: a blank cuts it.
void CutLongRuns(std::string& text) {
  size_t significant = 0;
  for (char& c : text) {
    if (c < '0' || c > '9') {
      significant = 0;
    } else if ((significant > 0 || c != '0') && ++significant > kMaxSignificantDigits) {
      c = ' ';
      significant = 0;
    }
  }
}

std::string Input(Rng& rng, Style style, const std::vector<std::string>& tokens) {
  std::string out;
  for (size_t pieces = rng.Below(9); pieces > 0; --pieces) out += Piece(rng, style, tokens);
  if (out.size() > 200) out.resize(200);
  if (style == Style::Integers) CutLongRuns(out);
  return out;
}

// Every string of up to four characters over a small alphabet.
std::vector<std::string> ShortInputs(std::string_view alphabet) {
  std::vector<std::string> out{std::string()};
  for (size_t from = 0, length = 1; length <= 4; ++length) {
    const size_t to = out.size();
    for (size_t i = from; i < to; ++i) {
      for (char c : alphabet) out.push_back(out[i] + c);
    }
    from = to;
  }
  return out;
}

std::string_view ShortAlphabet(Style style) {
  switch (style) {
    case Style::Integers:
      return std::string_view(" 7-+,x}\0", 8);
    case Style::Words:
      return std::string_view(" a/;,\t-\0", 8);
    default:
      return std::string_view(" 70-+.z\0", 8);
  }
}

// One format, given compiled (its text is the same literal): the short
// inputs, then many generated ones.
template <class... K, class Fmt>
void Check(Fmt compiled, Style style, std::vector<std::string> tokens, uint64_t seed) {
  const char* format = Fmt::Source();
  SCOPED_TRACE(format);
  const Utf16String wideFormat = W(format);
  Rng rng(seed);
  std::vector<std::string> inputs = ShortInputs(ShortAlphabet(style));
  for (int i = 0; i < 4000; ++i) inputs.push_back(Input(rng, style, tokens));
  int failures = 0;
  for (const std::string& narrow : inputs) {
    // The continuation past the range: text that would extend its last field.
    const Utf16String wide = W(narrow) + W(Piece(rng, style, tokens)) + W("7a");
    const std::string diff = Compare<Fmt, K...>(std::index_sequence_for<K...>(), compiled, wideFormat.c_str(), narrow,
                                                Utf16View(wide).substr(0, narrow.size()));
    if (!diff.empty() && ++failures <= 5) ADD_FAILURE() << diff;
  }
  EXPECT_EQ(0, failures) << "inputs that differ";
}

// One format over every prefix of a whole answer, and over the answer with a
// NUL at each place: where the range or a NUL ends it, all three readers stop alike.
template <class... K, class Fmt>
void CheckAnswer(Fmt compiled, const std::string& answer) {
  const char* format = Fmt::Source();
  SCOPED_TRACE(format);
  const Utf16String wideFormat = W(format);
  std::vector<std::string> inputs;
  for (size_t n = 0; n <= answer.size(); ++n) inputs.push_back(answer.substr(0, n));
  for (size_t i = 0; i < answer.size(); ++i) {
    inputs.push_back(answer);
    inputs.back()[i] = '\0';
  }
  int failures = 0;
  for (const std::string& narrow : inputs) {
    // Past the range: more of the answer, which would extend its last field.
    const Utf16String wide = W(narrow) + W(answer) + W("7a");
    const std::string diff = Compare<Fmt, K...>(std::index_sequence_for<K...>(), compiled, wideFormat.c_str(), narrow,
                                                Utf16View(wide).substr(0, narrow.size()));
    if (!diff.empty() && ++failures <= 5) ADD_FAILURE() << diff;
  }
  EXPECT_EQ(0, failures) << "inputs that differ";
}

// F("...") is the format for all three readers.
#define F(text) WIRE_SCAN_FORMAT(text)

TEST(WireScanDifferentialTest, Integers) {
  const Style s = Style::Integers;
  Check<Int, Pos>(F("%d%n"), s, {}, 1);
  Check<Long, Pos>(F("%ld%n"), s, {}, 2);
  Check<UInt, Pos>(F("%u%n"), s, {}, 3);
  Check<ULong, Pos>(F("%lu%n"), s, {}, 4);
  Check<Int, Pos>(F("%3d%n"), s, {}, 5);
  Check<ULong, Pos>(F("%2lu%n"), s, {}, 6);
  Check<Int, Int, Pos>(F("%d %d%n"), s, {}, 7);
  Check<Int, Int, Pos>(F("%d%d%n"), s, {}, 8);
  Check<Int, Pos>(F("%*d%d%n"), s, {}, 9);
  Check<Long, Long, Pos>(F("%ld,%ld%n"), s, {","}, 10);
  Check<ULong, Pos>(F("-CC %lu%n"), s, {"-CC ", "-CC", "-C"}, 11);
  Check<Int, Int, Int, Int, Pos>(F("{%d,%d,%d,%d} %n"), s, {"{", ",", "}", "{1,2,", "3,4} "}, 12);
  Check<ULong, Int, ULong, ULong, Pos>(F("-noelts,all,mark,cc %lu,%d,%lu,%lu%n"), s,
                                       {"-noelts,all,mark,cc ", "-noelts,all", ",mark,cc", ","}, 13);
  Check<Pos>(F("ab %n"), s, {"ab", "a"}, 14);
}

TEST(WireScanDifferentialTest, Strings) {
  const Style s = Style::Words;
  Check<Text, Pos>(F("%s%n"), s, {}, 21);
  Check<Text, Pos>(F("%5s%n"), s, {}, 22);
  Check<Text, Pos>(F("%1s%n"), s, {}, 23);
  Check<Text, Text, Pos>(F("%s %s%n"), s, {}, 24);
  Check<Text, Pos>(F("%*s%s%n"), s, {}, 25);
  Check<Text, Pos>(F("-NewModuleName %32s%n"), s, {"-NewModuleName ", "-NewModuleName", "-New", "ModuleName3456789"},
                   26);
  Check<Text, Pos>(F("%[^;]%n"), s, {";"}, 27);
  Check<Text, Pos>(F("%3[^;]%n"), s, {";"}, 28);
  Check<Text, Pos>(F("%200[^;]%n"), s, {";", std::string(120, 'q')}, 29);
  Check<Text, Text, Pos>(F("%[^,],%[^,]%n"), s, {","}, 30);
  Check<Text, Text, Text, Pos>(F("/%63[^/]/KORVO/%63[^/]/%63[^/]%n"), s,
                               {"/", "/KORVO/", "KORVO", "/ctrl1", "/T_ROB1/", std::string(50, 'c')}, 31);
  Check<Text, Pos>(F("%[a-z]%n"), s, {}, 32);
  Check<Text, Pos>(F("%[^a-c]%n"), s, {}, 33);
  Check<Text, Pos>(F("%[_0-9a-fA-F]%n"), s, {}, 34);
}

// Set shapes the compiled form turns into a table or a search: a ']' or '-'
// that is a member, a range written backwards, two stop characters, '^' as a
// member; and "%%" among literals.
TEST(WireScanDifferentialTest, SetShapes) {
  const Style s = Style::Words;
  Check<Text, Pos>(F("%[]a]%n"), s, {"]", "a]"}, 61);
  Check<Text, Pos>(F("%[^]]%n"), s, {"]"}, 62);
  Check<Text, Pos>(F("%[a-]%n"), s, {"-", "a-"}, 63);
  Check<Text, Pos>(F("%[-a]%n"), s, {"-", "a-"}, 64);
  Check<Text, Pos>(F("%[^;,]%n"), s, {";", ","}, 65);
  Check<Text, Pos>(F("%[^^]%n"), s, {"^"}, 66);
  Check<Text, Text, Pos>(F("%[^;];%[^;];%n"), s, {";", ";;"}, 67);
  Check<Int, Pos>(F("%%%d%%%n"), Style::Integers, {"%", "%%"}, 68);
}

TEST(WireScanDifferentialTest, Chars) {
  const Style s = Style::Words;
  Check<Char, Pos>(F("%c%n"), s, {}, 41);
  Check<Char, Pos>(F(" %c%n"), s, {}, 42);
  Check<Char, Char, Pos>(F("%c%c%n"), s, {}, 43);
  Check<Char, Pos>(F("%*c%c%n"), s, {}, 44);
  Check<Char, Pos>(F(",%c%n"), s, {","}, 45);
}

TEST(WireScanDifferentialTest, Reals) {
  Check<Float, Pos>(F("%f%n"), Style::Reals, {"e38", "e-45", "e-38"}, 51);
  Check<Double, Pos>(F("%lf%n"), Style::Reals, {"e308", "e-324", "e-310"}, 52);
  Check<Double, Double, Pos>(F("%lf,%lf%n"), Style::Reals, {","}, 53);
  Check<Double, Pos>(F(" %lf%n"), Style::Reals, {}, 54);
  Check<Double, Pos>(F("%4lf%n"), Style::RealsNoExponent, {}, 55);
  Check<Float, Pos>(F("%3f%n"), Style::RealsNoExponent, {}, 56);
}

// The answer readers' formats not already above. A %n is added at the end
// where the reader has none, to compare where the scan stopped: a cursor goes
// on from there.
TEST(WireScanDifferentialTest, ReaderFormats) {
  const Style s = Style::Integers;
  Check<Int, Pos>(F("-Status %d%n"), s, {"-Status ", "-Status", "-St"}, 71);
  Check<Int, Int, Int, Int, Int, ULong, Pos>(F("-Head %d,%d;%d,%d;%d;%lu;%n"), s, {"-Head ", "-Head", ",", ";", "1,0;"},
                                             72);
  Check<Int, Int, Int, Int, Int, Pos>(F("%d,%d;%d,%d;%d;%n"), s, {",", ";", "1,0;"}, 73);
  Check<Int, Pos>(F("%d %n"), s, {}, 74);
  Check<Int, Pos>(F("[%d] %n"), s, {"[", "]", "[1] ", "[2]"}, 75);
  Check<Int, Int, Int, Int, Int, Int, Pos>(F("%d %d {%d,%d,%d,%d} %n"), s, {"{", ",", "}", "1 0 {", "20,12,"}, 76);
  Check<Int, Int, Int, Int, Int, Int, Int, Int, Pos>(F("%d %d %d %d %d %d %d %d%n"), s, {}, 77);
  Check<Int, Int, Int, Int, Pos>(F("{%d,%d} {%d,%d}%n"), s, {"{", ",", "}", "} {", "{1,"}, 78);
  Check<Int, Int, Int, Int, Int, Int, Int, Int, Int, Int, Int, Int, Pos>(
      F("{{%d,%d},{%d,%d}} {{%d,%d},{%d,%d}} {{%d,%d},{%d,%d}}%n"), s, {"{{", "},{", "}}", "}} {{", ",", "{1,2},"}, 79);
  Check<Int, Int, Int, Int, Int, Long, Long, TextView, Int, Pos>(F("%d %d %d %d %d %ld %ld %s %d%n"), s,
                                                                 {"<NONE>", "num", "7 "}, 80);
  Check<Int, Int, Int, Int, Int, Long, Long, Pos>(F("%d %d %d %d %d %ld %ld %n"), s, {"7 "}, 81);
  Check<Int, Int, Int, Int, Int, Int, Int, TextView, Long, Long, Pos>(
      F("%d %d {%d,%d,%d,%d} %d %s %ld %ld %n"), s, {"{", ",", "} ", "1 0 {", "20,12,20,16} ", " num "}, 82);
  const Style w = Style::Words;
  Check<TextView, Pos>(F("-NewModuleName %32s%n"), w, {"-NewModuleName ", "-NewModuleName", "ModuleName3456789"}, 83);
  const std::vector<std::string> path{"-FilePath ", "-FilePath \"", "\"", "/hd0a/temp/m.mod", std::string(120, 'p')};
  Check<TextView, Pos>(F("-FilePath \"%200[^\"]\"%n"), w, path, 84);
  Check<Text, Pos>(F("-FilePath \"%200[^\"]\"%n"), w, path, 85);
}

// The same formats over whole answers, cut short and cut by a NUL everywhere;
// fields longer than their widths.
TEST(WireScanDifferentialTest, ReaderFormatsOnWholeAnswers) {
  CheckAnswer<ULong, Pos>(F("-CC %lu%n"), "-CC 4711-Text;MODULE m");
  CheckAnswer<Int, Pos>(F("-Status %d%n"), "-Status 1 -CC 3");
  CheckAnswer<Long, Long, Pos>(F("%ld,%ld%n"), "34,70 -CC 2");
  CheckAnswer<Int, Int, Int, Int, Int, ULong, Pos>(F("-Head %d,%d;%d,%d;%d;%lu;%n"), "-Head 1,0;7,13;0;4711;MODULE m");
  CheckAnswer<Int, Int, Int, Int, Int, Pos>(F("%d,%d;%d,%d;%d;%n"), "1,0;7,13;0;MODULE m");
  CheckAnswer<Int, Pos>(F("[%d] %n"), "[1] 3 {1,0,2,0}");
  CheckAnswer<Int, Pos>(F("%d %n"), "3 {1,0,2,0}");
  CheckAnswer<Int, Int, Int, Int, Int, Int, Pos>(F("%d %d {%d,%d,%d,%d} %n"), "1 0 {20,12,20,16} 2 0 {");
  CheckAnswer<Int, Int, Int, Int, Int, Int, Int, TextView, Long, Long, Pos>(F("%d %d {%d,%d,%d,%d} %d %s %ld %ld %n"),
                                                                            "1 0 {20,12,20,16} 35 num 0 0 2 1 {");
  CheckAnswer<Int, Int, Int, Int, Int, Int, Int, Int, Pos>(F("%d %d %d %d %d %d %d %d%n"), "3 2 8 4 8 13 0 0 ");
  CheckAnswer<Int, Int, Int, Int, Pos>(F("{%d,%d} {%d,%d}%n"), "{8,4} {8,13} ");
  CheckAnswer<Int, Int, Int, Int, Int, Int, Int, Int, Int, Int, Int, Int, Pos>(
      F("{{%d,%d},{%d,%d}} {{%d,%d},{%d,%d}} {{%d,%d},{%d,%d}}%n"), "{{1,0},{34,9}} {{2,2},{3,10}} {{30,2},{33,9}} ");
  CheckAnswer<Int, Int, Int, Int, Int, Long, Long, TextView, Int, Pos>(F("%d %d %d %d %d %ld %ld %s %d%n"),
                                                                       "3 2 3 9 21 0 0 num 1 ");
  CheckAnswer<Int, Int, Int, Int, Int, Long, Long, Pos>(F("%d %d %d %d %d %ld %ld %n"), "3 2 3 9 21 0 0 <NONE>");
  CheckAnswer<ULong, Pos>(F("%lu%n"), "2 3 0 3 9");
  CheckAnswer<TextView, Pos>(F("-NewModuleName %32s%n"), "-NewModuleName " + std::string(40, 'n') + " -CC 2");
  CheckAnswer<Text, Pos>(F("-NewModuleName %32s%n"), "-NewModuleName " + std::string(40, 'n') + " -CC 2");
  const std::string longPath = "-FilePath \"" + std::string(230, 'p') + "\"";
  CheckAnswer<TextView, Pos>(F("-FilePath \"%200[^\"]\"%n"), longPath);
  CheckAnswer<Text, Pos>(F("-FilePath \"%200[^\"]\"%n"), longPath);
  CheckAnswer<TextView, Pos>(F("-FilePath \"%200[^\"]\"%n"), "-FilePath \"/hd0a/temp/m.mod\" -CC 1");
  CheckAnswer<Text, Text, Text, Pos>(F("/%63[^/]/KORVO/%63[^/]/%63[^/]%n"),
                                     "/" + std::string(70, 'c') + "/KORVO/T_ROB1/MainModule");
  CheckAnswer<Text, Text, Text, Pos>(F("/%63[^/]/KORVO/%63[^/]/%63[^/]%n"), "/ctrl1/KORVO/T_ROB1/MainModule/x");
}

}  // namespace
