#pragma once
// Test texts written in UTF-8, and pairs of them made from a seed.
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>

#include "tools/lsp/text/Text.h"

inline lsp::Text T(const std::string& utf8) { return lsp::Text(*lsp::Text::FromUtf8(utf8)); }

// A small deterministic generator, so a failing pair can be named by its seed.
class Random {
 public:
  explicit Random(uint32_t seed) : m_state(seed * 2654435761u + 1) {}
  uint32_t Below(uint32_t n) {
    m_state = m_state * 1103515245u + 12345u;
    return (m_state >> 8) % n;
  }

 private:
  uint32_t m_state;
};

inline const char* const kLines[] = {"a\n", "b\n",   "c\r\n", "\n", "dd\r", "x\xF0\x9F\x98\x80y\n",
                                     "e",   "a\r\n", "  b;\n"};

inline std::string Lines(Random& r, size_t count) {
  std::string s;
  for (size_t i = 0; i < count; ++i) s += kLines[r.Below(std::size(kLines))];
  return s;
}

// C as lines; D as C with lines kept, dropped, replaced and inserted, or as
// an unrelated text.
inline std::pair<std::string, std::string> Pair(uint32_t seed) {
  Random r(seed);
  std::string c, d;
  const size_t count = r.Below(40);
  if (r.Below(8) == 0) return {Lines(r, count), Lines(r, r.Below(40))};
  for (size_t i = 0; i < count; ++i) {
    const std::string line = kLines[r.Below(std::size(kLines))];
    c += line;
    switch (r.Below(10)) {
      case 0:
        break;  // dropped
      case 1:
        d += Lines(r, 1 + r.Below(3));
        break;  // replaced
      case 2:
        d += Lines(r, 1 + r.Below(2)) + line;
        break;
      case 3:
        d += line.substr(0, line.size() / 2) + "z" + line.substr(line.size() / 2);
        break;
      default:
        d += line;
    }
  }
  if (r.Below(4) == 0) d += Lines(r, 1 + r.Below(2));
  return {c, d};
}
