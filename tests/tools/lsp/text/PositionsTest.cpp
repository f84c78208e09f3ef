#include <gtest/gtest.h>

#include "connection/common/Utf8.h"
#include "tests/tools/lsp/text/TextCases.h"
#include "tools/lsp/text/Positions.h"

namespace {

using lsp::ControllerPosition;
using lsp::ControllerRange;
using lsp::LspPosition;
using lsp::LspRange;

constexpr size_t kInvalid = static_cast<size_t>(-1);

const char kSmiley[] = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units

TEST(LspPositions, ToOffsetAndBack) {
  struct Case {
    std::string text;
    LspPosition p;
    size_t offset;
    LspPosition back;  // where the offset lies
  };
  const Case cases[] = {
      {"a\r\nb", {0, 1}, 1, {0, 1}},
      {"a\r\nb", {0, 9}, 1, {0, 1}},  // past the line's end: before its CR LF
      {"a\r\nb", {1, 0}, 3, {1, 0}},
      {"a\r\nb", {1, 1}, 4, {1, 1}},
      {"a\rb", {1, 0}, 2, {1, 0}},  // a lone CR ends an editor line
      {"a\r\rb", {1, 0}, 2, {1, 0}},
      {"a\r\rb", {2, 0}, 3, {2, 0}},
      {"\n\n", {1, 0}, 1, {1, 0}},
      {"\n\n", {2, 0}, 2, {2, 0}},
      {"\n\n", {7, 3}, 2, {2, 0}},  // past the last line: the text's end
      {"ab", {0, 5}, 2, {0, 2}},    // no final line end
      {"ab", {0, 0xFFFFFFFF}, 2, {0, 2}},
      {"", {0, 0}, 0, {0, 0}},
      {std::string("x") + kSmiley + "y", {0, 1}, 1, {0, 1}},
      {std::string("x") + kSmiley + "y", {0, 2}, kInvalid, {}},  // inside the pair
      {std::string("x") + kSmiley + "y", {0, 3}, 3, {0, 3}},
      {std::string("x") + kSmiley, {0, 3}, 3, {0, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " " + std::to_string(c.p.line) + "," + std::to_string(c.p.character));
    const lsp::Text text = T(c.text);
    const std::optional<size_t> offset = lsp::OffsetOfLsp(text, c.p);
    if (c.offset == kInvalid) {
      EXPECT_FALSE(offset);
      continue;
    }
    ASSERT_TRUE(offset);
    EXPECT_EQ(*offset, c.offset);
    EXPECT_EQ(lsp::LspOfOffset(text, *offset), c.back);
  }
}

TEST(LspPositions, OffsetBetweenCrAndLfIsTheLineEnd) {
  EXPECT_EQ(lsp::LspOfOffset(T("ab\r\nc"), 3), (LspPosition{0, 2}));
  EXPECT_EQ(lsp::LspOfOffset(T("ab"), 99), (LspPosition{0, 2}));
}

TEST(ControllerPositions, ToOffsetAndBack) {
  struct Case {
    std::string text;
    ControllerPosition p;
    size_t offset;  // kInvalid: neither a character nor the end point
  };
  const Case cases[] = {
      {"a\r\nb", {1, 0}, 0},        {"a\r\nb", {1, 1}, 1},  // the CR belongs to its line
      {"a\r\nb", {1, 2}, 2},        {"a\r\nb", {1, 3}, kInvalid},
      {"a\r\nb", {2, 0}, 3},        {"a\r\nb", {2, 1}, 4},  // the end point, no final line end
      {"a\r\nb", {2, 2}, kInvalid}, {"a\r\nb", {3, 0}, kInvalid},
      {"a\rb\n", {1, 1}, 1},        {"a\rb\n", {1, 2}, 2},  // a lone CR is a character
      {"a\rb\n", {1, 3}, 3},        {"a\rb\n", {2, 0}, 4},  // the end point after a final line end
      {"a\rb\n", {2, 1}, kInvalid}, {"\n\n", {2, 0}, 1},
      {"\n\n", {3, 0}, 2},          {"", {1, 0}, 0},  // the empty module's end point
      {"", {0, 0}, kInvalid},       {"", {1, -1}, kInvalid},
      {"ab", {1, -1}, kInvalid},    {"ab", {0, 1}, kInvalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " " + std::to_string(c.p.line) + "," + std::to_string(c.p.column));
    const lsp::Text text = T(c.text);
    const std::optional<size_t> offset = lsp::OffsetOfController(text, c.p);
    if (c.offset == kInvalid) {
      EXPECT_FALSE(offset);
      continue;
    }
    ASSERT_TRUE(offset);
    EXPECT_EQ(*offset, c.offset);
    EXPECT_EQ(lsp::ControllerOfOffset(text, *offset), c.p);
  }
}

TEST(ControllerPositions, EndPoint) {
  const std::pair<std::string, ControllerPosition> cases[] = {
      {"", {1, 0}},    {"a", {1, 1}},     {"a\n", {2, 0}},   {"a\r\n", {2, 0}},
      {"a\r", {1, 2}}, {"a\n\n", {3, 0}}, {"a\nbc", {2, 2}},
  };
  for (const auto& [text, end] : cases) EXPECT_EQ(lsp::EndPoint(T(text)), end) << text;
}

TEST(Ranges, EditorToControllerAndBack) {
  struct Case {
    std::string text;
    LspRange lsp;
    ControllerRange ctrl;
  };
  const Case cases[] = {
      {"ab\ncd", {{0, 0}, {0, 2}}, {{1, 0}, {1, 1}}},
      {"ab\ncd", {{0, 0}, {1, 0}}, {{1, 0}, {1, 2}}},  // ends on the LF before the next line
      {"ab\r\ncd", {{0, 1}, {1, 0}}, {{1, 1}, {1, 3}}},
      {"ab\r\ncd", {{0, 2}, {1, 0}}, {{1, 2}, {1, 3}}},  // the line end alone
      {"ab\ncd", {{0, 0}, {0, 0}}, {{1, 0}, {1, -1}}},   // empty before a line's first character
      {"ab\ncd", {{1, 1}, {1, 1}}, {{2, 1}, {2, 0}}},
      {"ab\n", {{1, 0}, {1, 0}}, {{2, 0}, {2, -1}}},  // empty at the end point
      {"ab", {{0, 2}, {0, 2}}, {{1, 2}, {1, 1}}},
      {"", {{0, 0}, {0, 0}}, {{1, 0}, {1, -1}}},
      {"a\rb", {{0, 0}, {1, 1}}, {{1, 0}, {1, 2}}},      // across a lone CR: one controller line
      {"ab\ncd\n", {{0, 0}, {2, 0}}, {{1, 0}, {2, 2}}},  // the whole text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " from " + std::to_string(c.lsp.start.line) + "," + std::to_string(c.lsp.start.character));
    const lsp::Text text = T(c.text);
    const std::optional<ControllerRange> ctrl = lsp::ControllerRangeOfLsp(text, c.lsp);
    ASSERT_TRUE(ctrl);
    EXPECT_EQ(*ctrl, c.ctrl);
    const std::optional<LspRange> back = lsp::LspRangeOfController(text, c.ctrl);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, c.lsp);
  }
}

TEST(Ranges, Invalid) {
  const lsp::Text text = T(std::string("ab\ncd") + kSmiley);
  EXPECT_FALSE(lsp::ControllerRangeOfLsp(text, {{1, 0}, {0, 1}}));  // ends before it starts
  EXPECT_FALSE(lsp::ControllerRangeOfLsp(text, {{1, 3}, {1, 4}}));  // inside a surrogate pair
  const ControllerRange none[] = {
      {},                 // {0,0,0,0}: no range
      {{2, 0}, {1, 0}},   // last before first
      {{1, 0}, {1, 3}},   // last past its line
      {{1, 0}, {1, -2}},  //
      {{3, 0}, {3, 0}},   // past the module
      {{1, 1}, {1, -1}},  // an empty range's point is its first
      {{2, 4}, {2, 4}},   // the end point is no character
  };
  for (const ControllerRange& r : none) {
    SCOPED_TRACE(std::to_string(r.first.line) + "," + std::to_string(r.first.column) + " " +
                 std::to_string(r.last.line) + "," + std::to_string(r.last.column));
    EXPECT_FALSE(lsp::LspRangeOfController(text, r));
  }
}

TEST(Ranges, AsTheComponentsRecord) {
  const RobPosExt r = lsp::ToRobPosExt({{3, 0}, {3, -1}});
  EXPECT_EQ(r.startPos.line, 3u);
  EXPECT_EQ(r.startPos.col, 0u);
  EXPECT_EQ(r.endPos.line, 3u);
  EXPECT_EQ(r.endPos.col, 0xFFFFFFFFu);
}

TEST(WordPosition, CursorAfterANameMovesOntoIt) {
  const std::pair<size_t, size_t> cases[] = {
      {0, 0}, {2, 2}, {3, 2},  // after "abc", before a blank
      {4, 4}, {7, 6},          // at the end of the text
      {8, 8},                  // past it: unchanged
  };
  const lsp::Text text = T("abc de_");
  for (const auto& [at, want] : cases) EXPECT_EQ(lsp::WordPositionFor(text, at), want) << at;
  EXPECT_EQ(lsp::WordPositionFor(T("a+b"), 1), 0u);
  EXPECT_EQ(lsp::WordPositionFor(T("+ b"), 1), 1u);
}

TEST(TextSnapshot, Utf8BstrAndReplacement) {
  const std::string utf8 = "caf\xC3\xA9 \xE2\x86\x92\r\n" + std::string(kSmiley);
  const lsp::TextSnapshot text = lsp::Text::FromUtf8(utf8);
  EXPECT_EQ(text->Size(), 10u);
  EXPECT_EQ(text->ToUtf8(), utf8);
  EXPECT_EQ(lsp::Text::FromUtf8("a\xFF")->Units(), (Utf16String{OLECHAR('a'), OLECHAR(0xFFFD)}));
  EXPECT_EQ(lsp::Text::FromBstr(nullptr)->Size(), 0u);
  BSTR b = SysAllocStringLen(OLESTR("x\ny"), 3);
  EXPECT_EQ(lsp::Text::FromBstr(b)->ControllerLineCount(), 2u);
  SysFreeString(b);
  const lsp::TextSnapshot bytes = lsp::Text::FromModuleBytes(std::string("caf\xE9\r\n\0x", 8));
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->ToUtf8(), std::string("caf\xC3\xA9\r\n\0x", 9));  // é in ISO 8859-1 and windows-1252 alike
  EXPECT_EQ(lsp::Text::FromModuleBytes("")->Size(), 0u);
  const lsp::TextSnapshot changed = lsp::Text::FromUtf8("ab\ncd")->Replaced(1, 4, FromUtf8("X\r\nY"));
  EXPECT_EQ(changed->ToUtf8(), "aX\r\nYd");
  EXPECT_EQ(changed->LspLineCount(), 2u);
  EXPECT_EQ(lsp::Text::FromUtf8("ab")->Replaced(5, 9, FromUtf8("c"))->ToUtf8(), "abc");
}

}  // namespace
