#pragma once
// The characters a module cannot hold, each with its message. A module file
// is one byte a character: ISO 8859-1 when the component writes it whole, the
// thread's ANSI code page when it reads it (the same on Linux); a character
// must survive both.
#include <string>
#include <vector>

#include "tools/lsp/text/Positions.h"
#include "tools/lsp/text/Text.h"

namespace lsp {

struct UnholdableCharacter {
  OffsetRange where;  // one character: two units for a surrogate pair
  std::string message;
};

// "U+2192 is not a character of the module (ISO 8859-1)", one per character.
std::vector<UnholdableCharacter> UnholdableCharacters(const Text& text);

}  // namespace lsp
