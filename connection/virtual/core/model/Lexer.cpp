#include "connection/virtual/core/model/Lexer.h"

#include <cstdio>
#include <cstring>

namespace vc {
namespace model {

namespace {

constexpr const char* kKeywords[] = {"MODULE", "ENDMODULE", "CONST", "VAR",      "PERS",  "PROC", "ENDPROC",
                                     "FUNC",   "ENDFUNC",   "WHILE", "DO",       "ENDWHILE", "RETURN", "TRUE",
                                     "FALSE",  "MOD",       "DIV",   "INOUT"};

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

bool SameIgnoringCase(std::string_view a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != b[i]) return false;
  }
  return true;
}

}  // namespace

bool IsKeyword(std::string_view word) {
  for (const char* keyword : kKeywords) {
    if (word == keyword) return true;
  }
  return false;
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
    const std::string_view word = t.substr(i, end - i);
    if (IsKeyword(word)) return finish(Tok::kKeyword, end);
    for (const char* keyword : kKeywords) {
      if (SameIgnoringCase(word, keyword)) {
        token.bad = std::string(word) + " reads as the keyword " + keyword + " written in another case";
        return finish(Tok::kBad, end);
      }
    }
    if (word.size() > kLongestName) {
      token.bad = "the name " + std::string(word.substr(0, 16)) + "... has " + std::to_string(word.size()) +
                  " characters; a name has at most 39";
      return finish(Tok::kBad, end);
    }
    return finish(Tok::kName, end);
  }
  if (IsDigit(c)) {
    size_t end = i;
    while (end < t.size() && IsDigit(t[end])) ++end;
    if (end + 1 < t.size() && t[end] == '.' && IsDigit(t[end + 1])) {
      ++end;
      while (end < t.size() && IsDigit(t[end])) ++end;
    }
    return finish(Tok::kNumber, end);
  }
  if (c == '"') {
    size_t end = i + 1;
    while (end < t.size() && t[end] != '"' && t[end] != '\r' && t[end] != '\n') ++end;
    if (end >= t.size() || t[end] != '"') {
      token.bad = "a string that does not end on its line";
      return finish(Tok::kBad, end);
    }
    return finish(Tok::kString, end + 1);
  }
  if (c == ':' && i + 1 < t.size() && t[i + 1] == '=') return finish(Tok::kSymbol, i + 2);
  if (std::strchr("()[]{},;.+-*<", c) != nullptr && c != 0) return finish(Tok::kSymbol, i + 1);
  char code[8];
  std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
  token.bad = c > ' ' && c < 127 ? std::string("'") + c + "', which the module language does not use"
                                 : std::string("the byte ") + code + ", which the module language does not use";
  return finish(Tok::kBad, i + 1);
}

}  // namespace model
}  // namespace vc
