#pragma once
// The -RegExp criterion of a symbol search's argument string. The component
// puts the expression between quotes without escaping anything, so a quote in
// the expression cannot be told from the closing one by looking at it. The
// criteria that can follow it begin with " -SymTyp " (the only forms the
// component writes are -RegExp "x", -RegExp "x" -SymTyp ..., and the same with
// -DatTyp, -TypURL and -Source after -SymTyp); so the expression ends at the
// quote before the last " -SymTyp ", or, when none follows, at the argument
// string's last character, which must then be the quote.
#include "connection/virtual/core/ArgReader.h"
#include "connection/virtual/core/VcText.h"

namespace vc {

enum class RegExpArgument {
  kAbsent,          // no -RegExp at the reader's place; nothing read
  kRead,            // the reader stands after the closing quote
  kNoOpeningQuote,  // -RegExp without a blank and a quote after it
  kNoClosingQuote,
};

constexpr const char* kRegExpGrammar = "-RegExp \"expression\"";

// Reads `-RegExp "expression"` at the reader's place. On a refusal the
// reader stays where it was.
RegExpArgument ReadRegExpArgument(ArgReader& in, TextView* expression);

// What is wrong, for a refusal (empty for kAbsent and kRead).
const char* RegExpArgumentFault(RegExpArgument result);

}  // namespace vc
