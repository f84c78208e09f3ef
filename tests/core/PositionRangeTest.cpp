// The range group of the answers: whole only with its closing brace.
#include <gtest/gtest.h>

#include "core/wire/Positions.h"
#include "tests/support/TestText.h"

namespace {

// Feeds ReadPositionRange whole and damaged groups. A whole group moves pos past its brace and a
// following blank (10 for the first case), while a damaged one leaves pos at 0.
TEST(PositionRangeTest, AGroupIsReadOnlyWhole) {
  struct Case {
    const char* text;
    bool read;
    size_t pos;
  };
  const Case cases[] = {
      {"{1,2,3,4} x", true, 10}, {"{1,2,3,4}", true, 9},         {"{1,2,3,4", false, 0},
      {"{1,2,3,4x}", false, 0},  {"{\n1,1,1,9\x7f\n", false, 0}, {"1,2,3,4}", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Utf16String text = W(c.text);
    size_t pos = 0;
    RobPosExt range{{7, 7}, {7, 7}};
    EXPECT_EQ(c.read, ReadPositionRange(text, &pos, &range));
    EXPECT_EQ(c.pos, pos);
    // The range starts out as sevens, so a 7 here means nothing was written.
    EXPECT_EQ(c.read ? 4u : 7u, range.endPos.col);
  }
}

}  // namespace
