// A hover's Markdown shows the controller's words as they are: names with
// underscores, values with backticks, dimensions, whatever they hold.
#include "tools/lsp/features/HoverMarkdown.h"

#include <gtest/gtest.h>

namespace {

using namespace lsp;

// The code form needs a fence longer than any run of backticks inside: a`b holds a run of one and
// gets two, `x`` holds a run of two and gets three. That last row also gets a space at each end,
// because its text begins and ends with a backtick that would otherwise join the fence. CR and LF
// each become one space, so a pair leaves two.
TEST(HoverMarkdown, TextAndCodeShowAsTheyAre) {
  const struct {
    const char* text;
    const char* literal;
    const char* code;
  } cases[] = {
      {"PERS num parts_done", "PERS num parts\\_done", "`PERS num parts_done`"},
      {"VAR string s := \"a`b\"", "VAR string s := \"a\\`b\"", "``VAR string s := \"a`b\"``"},
      {"`x``", "\\`x\\`\\`", "``` `x`` ```"},
      {"a\r\nb", "a  b", "`a  b`"},
      {"*[<|>]~#", "\\*\\[\\<\\|\\>\\]\\~\\#", "`*[<|>]~#`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.literal, MarkdownLiteral(c.text));
    EXPECT_EQ(c.code, MarkdownCode(c.text));
  }
}

TEST(HoverMarkdown, TheDeclarationComesFirstThenWhatIsKnown) {
  HoverResult data;
  data.declaration = "PERS num grid";
  data.url = "/VC1/KORVO/T_ROB1/A/grid";
  data.kind = "persistent";
  data.storage = "loaded";
  data.dimensions = {2, 3};
  data.value = "[[1,2,3],[4,5,6]]";
  EXPECT_EQ(
      "PERS num grid\n\n- `/VC1/KORVO/T_ROB1/A/grid`\n- persistent, loaded\n- dimensions `{2,3}`\n"
      "- value `[[1,2,3],[4,5,6]]`\n",
      HoverMarkdown(data));
  // Storage, dimensions and value stay unset here, and the expected text has no line, comma or
  // empty backticks in their place.
  HoverResult parameter;
  parameter.declaration = "num index";
  parameter.url = "/VC1/KORVO/T_ROB1/A/p/index";
  parameter.kind = "parameter";
  EXPECT_EQ("num index\n\n- `/VC1/KORVO/T_ROB1/A/p/index`\n- parameter\n", HoverMarkdown(parameter));
}

}  // namespace
