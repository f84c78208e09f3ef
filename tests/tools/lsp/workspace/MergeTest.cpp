// Joining a saved text and another writer's over their base, by lines.
#include "tools/lsp/workspace/Merge.h"

#include <gtest/gtest.h>

#include <string>

#include "connection/common/Utf8.h"

namespace {

using namespace lsp;

// Joins two texts that grew from one base, line by line: MergeOnto takes the base, the saved text
// and the other writer's, in that order. Changes that lie apart are both kept, a change made on
// both sides appears once, and where the two meet the saved side wins.
TEST(MergeTest, EachSidesLinesAndTheSavedSideWhereBothChanged) {
  const char* const kBase = "a\nb\nc\nd\ne\n";
  // In "lines that touch" the saved side changes b and the other side c. No unchanged line parts
  // them, so they count as one clash and C is dropped.
  const struct {
    const char* name;
    const char* saved;
    const char* theirs;
    const char* merged;
  } cases[] = {
      {"nothing changed", kBase, kBase, kBase},
      {"only theirs", kBase, "a\nb\nC\nd\ne\n", "a\nb\nC\nd\ne\n"},
      {"only saved", "a\nB\nc\nd\ne\n", kBase, "a\nB\nc\nd\ne\n"},
      {"apart", "A\nb\nc\nd\ne\n", "a\nb\nc\nd\nE\n", "A\nb\nc\nd\nE\n"},
      // A push cut short: its last hunk already on the controller, with
      // another writer's line between; the hunk is not doubled.
      {"one hunk already there", "A\nb\nc\nd\ne\nf\n", "a\nb\nx\nc\nd\ne\nf\n", "A\nb\nx\nc\nd\ne\nf\n"},
      {"the same change", "a\nb\nC\nd\ne\n", "a\nb\nC\nd\ne\n", "a\nb\nC\nd\ne\n"},
      {"the same lines changed", "a\nb\nMINE\nd\ne\n", "a\nb\nTHEIRS\nd\ne\n", "a\nb\nMINE\nd\ne\n"},
      {"lines that touch", "a\nB\nc\nd\ne\n", "a\nb\nC\nd\ne\n", "a\nB\nc\nd\ne\n"},
      {"deleted apart", "b\nc\nd\ne\n", "a\nb\nc\nd\n", "b\nc\nd\n"},
      {"both insert at the end", "a\nb\nc\nd\ne\nmine\n", "a\nb\nc\nd\ne\ntheirs\n", "a\nb\nc\nd\ne\nmine\n"},
      {"no final line end on one side", "a\nb\nc\nd\ne", "A\nb\nc\nd\ne\n", "A\nb\nc\nd\ne"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.merged, ToUtf8(MergeOnto(*Text::FromUtf8(kBase), *Text::FromUtf8(c.saved), *Text::FromUtf8(c.theirs))));
  }
}

// With no lines in common to hold on to, the text of the side that has any comes through whole.
TEST(MergeTest, AnEmptyBase) {
  EXPECT_EQ("mine\n", ToUtf8(MergeOnto(*Text::FromUtf8(""), *Text::FromUtf8("mine\n"), *Text::FromUtf8(""))));
  EXPECT_EQ("theirs\n", ToUtf8(MergeOnto(*Text::FromUtf8(""), *Text::FromUtf8(""), *Text::FromUtf8("theirs\n"))));
}

}  // namespace
