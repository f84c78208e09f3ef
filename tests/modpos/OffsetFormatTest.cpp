// The offsets' "%f": a float widened to double, written as the C library
// writes it, the same texts on both builds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "base/wire/Formatter.h"
#include "modpos/LiveTrim.h"
#include "tests/support/TestText.h"

namespace {

// The bytes are copied because reading an integer through a float pointer would be undefined
// behaviour.
float FromBits(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// The longest text a finite float can give is 47 characters: a sign, 39 digits, the point and six
// decimals. The buffer holds it with room to spare.
std::string CLibrary(float value) {
  char text[512];
  std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
  return text;
}

std::string Wire(float value) { return Narrow(WireFormat(OLESTR("%f"), static_cast<double>(value))); }

struct FloatCase {
  float value;
  const char* text;
};

// What the offset of OffsPos x reads in the request built for value.
std::string SentAsX(float value) {
  RobTargetDelta delta{};
  delta.transdelta.x = value;
  Utf16String args;
  EXPECT_TRUE(WriteOffsetArgs(RobPosExt{{1, 0}, {1, 9}}, delta, RobCoordSystem_World, RobOffsetExtAxes{}, args));
  const std::string sent = Narrow(args);
  // The tag and its space are nine characters, so this is where x begins; the text up to the next
  // comma is x alone.
  const size_t from = sent.find("-OffsPos ") + 9;
  return sent.substr(from, sent.find(',', from) - from);
}

TEST(OffsetFormatTest, FloatsAreWrittenAsTheCLibraryWritesThem) {
  // Several rows hinge on the float, not on the literal. 16777217 is 2^24 + 1, which a float
  // cannot hold, so 16777216 is written. 123456.789f is really 123456.7890625, a tie that rounds
  // to the even digit 2. A negative value that rounds to zero keeps its sign.
  const FloatCase cases[] = {
      {0.0f, "0.000000"},
      {-0.0f, "-0.000000"},
      {1.5f, "1.500000"},
      {-2.0f, "-2.000000"},
      {0.25f, "0.250000"},
      {-0.1f, "-0.100000"},
      {0.1f, "0.100000"},
      {123456.789f, "123456.789062"},
      {16777217.0f, "16777216.000000"},
      {1e-7f, "0.000000"},
      {-1e-9f, "-0.000000"},
      {2.5e-6f, "0.000002"},
      {1.0000005f, "1.000000"},
      {-999999.0f, "-999999.000000"},
      {1e14f, "100000000376832.000000"},
      {std::numeric_limits<float>::denorm_min(), "0.000000"},
      {std::numeric_limits<float>::max(), "340282346638528859811704183484516925440.000000"},
      {-std::numeric_limits<float>::max(), "-340282346638528859811704183484516925440.000000"},
  };
  for (const FloatCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.text, Wire(c.value));
    EXPECT_EQ(c.text, CLibrary(c.value));
    EXPECT_EQ(c.text, SentAsX(c.value));
  }
}

TEST(OffsetFormatTest, EveryFloatOfAWideSampleMatchesTheCLibrary) {
  // Bit patterns across the whole finite range, both signs, every exponent.
  size_t compared = 0;
  // The counter has 64 bits because a 32-bit one would wrap before reaching the limit. The odd
  // step also varies the low bits and gives 65552 patterns.
  for (uint64_t bits = 0; bits < 0x100000000ull; bits += 65521) {
    const float value = FromBits(static_cast<uint32_t>(bits));
    // Infinities and NaNs, whose exponent bits are all ones, are left out; they are about 256 of
    // the patterns, which keeps the number compared well above 60000.
    if (!std::isfinite(value)) continue;
    ASSERT_EQ(CLibrary(value), Wire(value)) << "bits " << bits;
    ++compared;
  }
  EXPECT_GT(compared, 60000u);
}

TEST(OffsetFormatTest, TheOffsetPartIsRefusedWholeAboveItsLimit) {
  const float big = 1125899906842624.0f;  // 2^50: sixteen digits
  RobTargetDelta delta{{big, big, big}, {big, big, big}};
  // The axis of -8388608 has seven digits and a sign. Being powers of two, the large values are
  // exact as floats, so their lengths are certain.
  RobOffsetExtAxes axes{big, big, big, big, -8388608.0f, 0.0f};
  Utf16String args;
  // Ten sixteen-digit values, one of seven with a sign: 299 characters.
  ASSERT_TRUE(WriteOffsetArgs(RobPosExt{{1, 0}, {1, 9}}, delta, RobCoordSystem_Tool, axes, args));
  const std::string sent = Narrow(args);
  // Counted from the space before the tag: the positions in front of it do not use up the limit.
  EXPECT_EQ(299u, sent.size() - sent.find(" -OffsPos"));
  // -2^26 has eight digits, which takes the part from 299 characters to 300, the first length
  // refused.
  axes.ax5 = -67108864.0f;  // one digit more
  const CStatus refused = WriteOffsetArgs(RobPosExt{{1, 0}, {1, 9}}, delta, RobCoordSystem_Tool, axes, args);
  ASSERT_FALSE(refused);
  EXPECT_EQ(E_INVALIDARG, refused.Hr());
  EXPECT_EQ("OffsetRobTarget - Offset text too long (300 characters, at most 299)",
            Narrow(Utf16String(refused.Message())));
}

}  // namespace
