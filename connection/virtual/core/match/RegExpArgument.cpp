/*
 * Takes the quoted expression out of an argument string and words the refusals for it. The reading
 * runs on a copy of the caller's reader, which is written back only once the closing quote has
 * been found, so every other result leaves both the reader and *expression untouched.
 */
#include "connection/virtual/core/match/RegExpArgument.h"

namespace vc {

namespace {

constexpr TextView kKeyword = u"-RegExp";
constexpr TextView kFollowing = u"\" -SymTyp ";

struct Fault {
  RegExpArgument result;
  const char* text;
};
constexpr Fault kFaults[] = {
    {RegExpArgument::kNoOpeningQuote, "-RegExp is not followed by a blank and the quote that opens the expression"},
    {RegExpArgument::kNoClosingQuote,
     "the expression after -RegExp has no closing quote (before the last \" -SymTyp \", or the argument string's last "
     "character)"},
};

}  // namespace

RegExpArgument ReadRegExpArgument(ArgReader& in, TextView* expression) {
  ArgReader probe = in;
  if (!probe.Literal(kKeyword)) return RegExpArgument::kAbsent;
  if (!probe.Blank() || !probe.Char(u'"')) return RegExpArgument::kNoOpeningQuote;
  const TextView rest = probe.Rest();
  // The pattern starts with the closing quote, so length covers the expression alone: in a"b"
  // -SymTyp x the hit is at 3, the expression is a"b, and advancing by 4 stops at the blank before
  // -SymTyp.
  size_t length = rest.rfind(kFollowing);
  if (length == TextView::npos) {
    if (rest.empty() || rest.back() != u'"') return RegExpArgument::kNoClosingQuote;
    length = rest.size() - 1;
  }
  *expression = rest.substr(0, length);
  probe.Advance(length + 1);
  in = probe;
  return RegExpArgument::kRead;
}

const char* RegExpArgumentFault(RegExpArgument result) {
  for (const Fault& fault : kFaults) {
    if (fault.result == result) return fault.text;
  }
  return "";
}

}  // namespace vc
