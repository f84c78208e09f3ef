/*
 * Cuts a text into tokens without keeping a position: Next takes an offset, skips blanks and
 * returns one token, whose end is the offset to pass for the following one. The token's first byte
 * picks the branch, and a word is tried against the keyword table before it counts as a name.
 * Bytes that fit no branch give a kBad token with its cause, which WhyBad puts into words. Token
 * texts are views, so the lexed text must outlive them.
 */
#include "connection/virtual/core/model/Lexer.h"

#include <cstdio>
#include <cstring>

namespace vc {
namespace model {

namespace {

// Next turns a row's position into its Kw, so table and enum must change together. Rows must be
// upper case, as KeywordLike raises the word's letters before comparing.
constexpr std::string_view kKeywords[] = {"MODULE",  "ENDMODULE", "CONST",   "VAR",   "PERS", "PROC",
                                          "ENDPROC", "FUNC",      "ENDFUNC", "WHILE", "DO",   "ENDWHILE",
                                          "RETURN",  "TRUE",      "FALSE",   "MOD",   "DIV",  "INOUT"};
constexpr size_t kLongestKeyword = 9;

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// Which lengths each first letter of a keyword has, one bit a length:
// most names are no keyword by these two alone.
struct KeywordStarts {
  // For E, the lengths 9, 7, 7 and 8 set bits 7 to 9, which is 0x380. Sixteen bits hold lengths up
  // to 15.
  uint16_t lengths[26] = {};
  KeywordStarts() {
    for (const std::string_view& keyword : kKeywords) lengths[keyword[0] - 'A'] |= uint16_t(1u << keyword.size());
  }
};
const KeywordStarts kStarts;

// The keyword a word is written as, in its own case or another; nullptr for none.
const std::string_view* KeywordLike(std::string_view word, bool* sameCase) {
  // Tested before word[0] is read, since an empty word has none. The word must begin with a
  // letter, because that byte indexes the 26 entries.
  if (word.size() < 2 || word.size() > kLongestKeyword) return nullptr;
  const char first = Upper(word[0]);
  if ((kStarts.lengths[first - 'A'] & (1u << word.size())) == 0) return nullptr;
  for (const std::string_view& keyword : kKeywords) {
    if (keyword.size() != word.size() || keyword[0] != first) continue;
    size_t i = 1;
    while (i < word.size() && Upper(word[i]) == keyword[i]) ++i;
    if (i < word.size()) continue;
    *sameCase = true;
    for (size_t j = 0; j < word.size(); ++j) *sameCase = *sameCase && word[j] == keyword[j];
    return &keyword;
  }
  return nullptr;
}

}  // namespace

bool IsKeyword(std::string_view word) {
  bool sameCase = false;
  return KeywordLike(word, &sameCase) != nullptr && sameCase;
}

std::string WhyBad(const Token& token) {
  const std::string_view word = token.text;
  switch (token.bad) {
    case Bad::kKeywordCase: {
      bool sameCase = false;
      // Found again from the text; the result is not null because Next set this cause after the
      // same lookup matched.
      const std::string_view* keyword = KeywordLike(word, &sameCase);
      return std::string(word) + " reads as the keyword " + std::string(*keyword) + " written in another case";
    }
    case Bad::kLongName:
      return "the name " + std::string(word.substr(0, 16)) + "... has " + std::to_string(word.size()) +
             " characters; a name has at most 39";
    case Bad::kOpenString:
      return "a string that does not end on its line";
    case Bad::kByte: {
      const char c = word.empty() ? 0 : word[0];
      char code[8];
      std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
      return c > ' ' && c < 127 ? std::string("'") + c + "', which the module language does not use"
                                : std::string("the byte ") + code + ", which the module language does not use";
    }
    case Bad::kNone:
      break;
  }
  return std::string();
}

Token Lexer::Next(uint32_t offset) const {
  const std::string_view t = m_text;
  size_t i = offset;
  while (i < t.size() && IsBlank(t[i])) ++i;
  Token token;
  token.begin = static_cast<uint32_t>(i);
  auto finish = [&](Tok kind, size_t end) {
    token.kind = kind;
    token.end = static_cast<uint32_t>(end);
    token.text = t.substr(i, end - i);
    return token;
  };
  // The offset may be at most the text's size. At the end, each further call returns the same
  // empty kEnd token, so loops must stop on it.
  if (i >= t.size()) return finish(Tok::kEnd, i);
  const char c = t[i];
  if (c == '!') {
    size_t end = i;
    while (end < t.size() && t[end] != '\n') ++end;
    if (end > i + 1 && end < t.size() && t[end - 1] == '\r') --end;  // the CR belongs to the line end
    return finish(Tok::kComment, end);
  }
  if (IsLetter(c)) {
    size_t end = i;
    while (end < t.size() && (IsLetter(t[end]) || IsDigit(t[end]) || t[end] == '_')) ++end;
    bool sameCase = false;
    if (const std::string_view* keyword = KeywordLike(t.substr(i, end - i), &sameCase)) {
      // MODULE is row 0 and becomes 1, kModule, because 0 is kNone.
      token.keyword = static_cast<Kw>(keyword - kKeywords + 1);
      if (sameCase) return finish(Tok::kKeyword, end);
      token.bad = Bad::kKeywordCase;
      return finish(Tok::kBad, end);
    }
    if (end - i > kLongestName) {
      token.bad = Bad::kLongName;
      return finish(Tok::kBad, end);
    }
    return finish(Tok::kName, end);
  }
  if (IsDigit(c)) {
    size_t end = i;
    while (end < t.size() && IsDigit(t[end])) ++end;
    // A point belongs to the number only when a digit follows: "1.5" is one token, "1." is a
    // number and a symbol.
    if (end + 1 < t.size() && t[end] == '.' && IsDigit(t[end + 1])) {
      ++end;
      while (end < t.size() && IsDigit(t[end])) ++end;
    }
    return finish(Tok::kNumber, end);
  }
  if (c == '"') {
    size_t end = i + 1;
    while (end < t.size() && t[end] != '"' && t[end] != '\r' && t[end] != '\n') ++end;
    // The bad token stops before the line break, so its range stays on one line.
    if (end >= t.size() || t[end] != '"') {
      token.bad = Bad::kOpenString;
      return finish(Tok::kBad, end);
    }
    return finish(Tok::kString, end + 1);
  }
  if (c == ':' && i + 1 < t.size() && t[i + 1] == '=') return finish(Tok::kSymbol, i + 2);
  switch (c) {
    case '(':
    case ')':
    case '[':
    case ']':
    case '{':
    case '}':
    case ',':
    case ';':
    case '.':
    case '+':
    case '-':
    case '*':
    case '<':
      return finish(Tok::kSymbol, i + 1);
    default:
      break;
  }
  // A ':' without '=' also ends here, as a bad token of one byte.
  token.bad = Bad::kByte;
  return finish(Tok::kBad, i + 1);
}

}  // namespace model
}  // namespace vc
