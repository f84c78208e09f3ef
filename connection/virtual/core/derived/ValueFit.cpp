/*
 * Checks that a text is exactly one value, either a literal or a nested aggregate of literals, and
 * returns an empty string or a phrase saying what is wrong and where. CheckValue makes one pass
 * over the tokens, tracking the bracket depth and whether a value or a separator must come next.
 * It checks the form only and knows nothing of data types.
 */
#include "connection/virtual/core/derived/ValueFit.h"

#include "connection/virtual/core/model/Lexer.h"

namespace vc {

namespace {

// What follows a whole value: nothing, or why it is no part of it.
std::string Trailing(const model::Lexer& lexer, uint32_t from) {
  const model::Token after = lexer.Next(from);
  // Token offsets count from 0, the characters in messages from 1.
  const std::string where = " at character " + std::to_string(after.begin + 1);
  if (after.kind == model::Tok::kEnd) return std::string();
  if (after.kind == model::Tok::kComment) return "a comment" + where + " cannot be part of it";
  return "'" + std::string(after.text) + "'" + where + " ends it";
}

}  // namespace

std::string CheckValue(std::string_view value) {
  const model::Lexer lexer(value);
  uint32_t at = 0;
  int depth = 0;
  bool wantValue = true;
  const auto where = [](const model::Token& token) { return " at character " + std::to_string(token.begin + 1); };
  for (;;) {
    const model::Token token = lexer.Next(at);
    if (token.kind == model::Tok::kEnd) {
      if (depth == 0 && !wantValue) return std::string();
      return "it ends before the value does";
    }
    const std::string found = "'" + std::string(token.text) + "'";
    if (token.kind == model::Tok::kBad) return model::WhyBad(token) + where(token);
    if (token.kind == model::Tok::kComment) return "a comment" + where(token) + " cannot be part of it";
    if (wantValue) {
      if (token.kind == model::Tok::kSymbol && token.text == "[") {
        // wantValue stays true after an opening bracket, so "[]" is refused because "]" is no
        // literal. The hundredth level is still accepted, the next one is not.
        if (++depth > 100) return "aggregates nested deeper than 100";
        at = token.end;
        continue;
      }
      const bool minus = token.kind == model::Tok::kSymbol && token.text == "-";
      model::Token literal = token;
      if (minus) {
        literal = lexer.Next(token.end);
        // The number must touch its sign: "-5" passes, "- 5" does not.
        if (literal.kind != model::Tok::kNumber || literal.begin != token.end)
          return found + where(token) + " is no literal";
      }
      const bool isLiteral =
          literal.kind == model::Tok::kNumber || literal.kind == model::Tok::kString ||
          (literal.kind == model::Tok::kKeyword && (literal.text == "TRUE" || literal.text == "FALSE"));
      if (!isLiteral) return "'" + std::string(literal.text) + "'" + where(literal) + " is no literal";
      at = literal.end;
      wantValue = false;
      if (depth == 0) {
        // At depth 0 the value is complete, so anything after it is refused here with Trailing's
        // wording; if nothing follows, the next round meets the end and returns success.
        const std::string rest = Trailing(lexer, at);
        if (!rest.empty()) return rest;
      }
      continue;
    }
    if (token.kind == model::Tok::kSymbol && token.text == "," && depth > 0) {
      wantValue = true;
    } else if (token.kind == model::Tok::kSymbol && token.text == "]" && depth > 0) {
      --depth;
      // In "[[1],2]" the first "]" lowers depth to 1 and the scan goes on; the last one reaches 0
      // and ends the value.
      if (depth == 0) {
        const std::string rest = Trailing(lexer, token.end);
        if (!rest.empty()) return rest;
      }
    } else {
      return found + where(token) + " ends it";
    }
    at = token.end;
  }
}

}  // namespace vc
