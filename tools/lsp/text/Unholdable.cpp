/*
 * The text is walked one code point at a time against a table of the values the code page can
 * hold, and a message is built for each character that fails.
 */
#include "tools/lsp/text/Unholdable.h"

#include <cstdio>

#include "tools/client/CodePage.h"
#include "tools/lsp/text/Surrogates.h"

namespace lsp {

namespace {

bool Holds(const OLECHAR* units, size_t count) {
  bool lossy = false;
  return AnsiSize(units, static_cast<int>(count), &lossy) > 0 && !lossy;
}

std::string CodePointName(char32_t c) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
  return name;
}

}  // namespace

std::vector<UnholdableCharacter> UnholdableCharacters(const Text& text) {
  // Above U+00FF nothing is held; below, what the code page has a byte for,
  // looked up once per character value.
  bool held[0x100];
  for (OLECHAR c = 0; c < 0x100; ++c) held[c] = Holds(&c, 1);
  std::vector<UnholdableCharacter> out;
  std::string page;
  const Utf16View units = text.View();
  for (size_t i = 0; i < units.size();) {
    // A surrogate without its partner is taken as one unit; its value is above 0xFF, so it is
    // reported as well.
    const size_t width = IsHighSurrogate(units[i]) && i + 1 < units.size() && IsLowSurrogate(units[i + 1]) ? 2 : 1;
    char32_t c = units[i];
    if (width == 2) c = CodePointOfPair(units[i], units[i + 1]);
    // The test against 0xFF must come first, since held has only 256 entries.
    if (c > 0xFF || !held[c]) {
      if (page.empty()) page = AnsiCodePageName();
      out.push_back({{i, i + width}, CodePointName(c) + " is not a character of the module (" + page + ")"});
    }
    i += width;
  }
  return out;
}

}  // namespace lsp
