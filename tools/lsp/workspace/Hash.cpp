/*
 * Hashes a text byte by byte and converts the hash with its length to and from the stored form.
 * ParseHash takes lowercase hex only, as FormatHash writes it.
 */
#include "tools/lsp/workspace/Hash.h"

#include <cstdio>
#include <cstdlib>

namespace lsp {

namespace {
constexpr uint64_t kOffsetBasis = 14695981039346656037ull;
constexpr uint64_t kPrime = 1099511628211ull;
constexpr size_t kHexDigits = 16;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
}  // namespace

Hash TextHash(std::string_view utf8) {
  uint64_t h = kOffsetBasis;
  for (const char c : utf8) {
    // Through unsigned char, as a negative char would be sign-extended and flip the upper 56 bits
    // too.
    h ^= static_cast<unsigned char>(c);
    h *= kPrime;
  }
  return {h, utf8.size()};
}

std::string FormatHash(const Hash& hash) {
  char text[64];
  std::snprintf(text, sizeof text, "%016llx:%llu", static_cast<unsigned long long>(hash.fnv),
                static_cast<unsigned long long>(hash.length));
  return text;
}

std::optional<Hash> ParseHash(std::string_view text) {
  // 16 hex digits, the colon and at least one length digit: 18 characters or more.
  if (text.size() < kHexDigits + 2 || text[kHexDigits] != ':') return std::nullopt;
  Hash hash;
  for (size_t i = 0; i < kHexDigits; ++i) {
    const int v = HexValue(text[i]);
    if (v < 0) return std::nullopt;
    hash.fnv = (hash.fnv << 4) | static_cast<uint64_t>(v);
  }
  const std::string_view digits = text.substr(kHexDigits + 1);
  // 19 digits stay below 10^19 and fit 64 bits; 20 could overflow.
  if (digits.size() > 19) return std::nullopt;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    hash.length = hash.length * 10 + static_cast<uint64_t>(c - '0');
  }
  return hash;
}

}  // namespace lsp
