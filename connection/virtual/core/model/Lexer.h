#pragma once
// The tokens of the module language's subset, read from the text's bytes one
// at a time. Blanks are skipped; comments are tokens, so that the reader can
// make them objects.
#include <cstdint>
#include <string>
#include <string_view>

namespace vc {
namespace model {

enum class Tok : uint8_t { kEnd, kName, kKeyword, kNumber, kString, kSymbol, kComment, kBad };

// Why bytes are no token (Tok::kBad).
enum class Bad : uint8_t { kNone, kKeywordCase, kLongName, kOpenString, kByte };

// The keywords in the order of the lexer's table, numbered as a keyword
// token's `keyword`.
enum class Kw : uint8_t {
  kNone,
  kModule,
  kEndModule,
  kConst,
  kVar,
  kPers,
  kProc,
  kEndProc,
  kFunc,
  kEndFunc,
  kWhile,
  kDo,
  kEndWhile,
  kReturn,
  kTrue,
  kFalse,
  kMod,
  kDiv,
  kInOut
};

struct Token {
  Tok kind = Tok::kEnd;
  Bad bad = Bad::kNone;
  Kw keyword = Kw::kNone;
  uint32_t begin = 0;
  uint32_t end = 0;
  std::string_view text;
};

// Names hold at most this many characters (the symbol record's name field).
constexpr size_t kLongestName = 39;

class Lexer {
 public:
  explicit Lexer(std::string_view text) : m_text(text) {}
  // The next token from offset (blanks skipped).
  Token Next(uint32_t offset) const;
  std::string_view Text() const { return m_text; }

 private:
  std::string_view m_text;
};

// Why a kBad token is no token, in words.
std::string WhyBad(const Token& token);

bool IsKeyword(std::string_view word);

}  // namespace model
}  // namespace vc
