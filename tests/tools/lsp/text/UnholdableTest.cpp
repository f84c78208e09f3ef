#include <gtest/gtest.h>

#include "tests/tools/lsp/text/TextCases.h"
#include "tools/client/CodePage.h"
#include "tools/lsp/text/Unholdable.h"

namespace {

TEST(Unholdable, EachCharacterOutsideTheModulesBytes) {
  struct Found {
    size_t begin, end;
    std::string code;
  };
  struct Case {
    std::string text;
    std::vector<Found> found;
  };
  const Case cases[] = {
      {"", {}},
      {"caf\xC3\xA9 \xC3\xBF\r\n", {}},  // é and ÿ: in every code page here
      {"a\xE2\x86\x92"
       "b",
       {{1, 2, "U+2192"}}},  // an arrow
      // A surrogate pair is one character; the euro sign has a byte in
      // windows-1252, but a whole module is written in ISO 8859-1.
      {"\xF0\x9F\x98\x80\xE2\x82\xAC\xC4\x80", {{0, 2, "U+1F600"}, {2, 3, "U+20AC"}, {3, 4, "U+0100"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::vector<lsp::UnholdableCharacter> got = lsp::UnholdableCharacters(T(c.text));
    const std::vector<Found>& want = c.found;
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(got[i].where, (lsp::OffsetRange{want[i].begin, want[i].end}));
      EXPECT_EQ(got[i].message, want[i].code + " is not a character of the module (" + AnsiCodePageName() + ")");
    }
  }
}

TEST(Unholdable, AnUnpairedSurrogateIsNamed) {
  const lsp::Text text(Utf16String{OLECHAR('x'), OLECHAR(0xD83D), OLECHAR('y')});
  const std::vector<lsp::UnholdableCharacter> got = lsp::UnholdableCharacters(text);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].where, (lsp::OffsetRange{1, 2}));
  EXPECT_EQ(got[0].message.substr(0, 6), "U+D83D");
}

}  // namespace
