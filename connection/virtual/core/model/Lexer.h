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

struct Token {
  Tok kind = Tok::kEnd;
  uint32_t begin = 0;
  uint32_t end = 0;
  std::string_view text;
  std::string bad;  // kBad: why the bytes at begin are no token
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

bool IsKeyword(std::string_view word);

}  // namespace model
}  // namespace vc
