#pragma once
// The text hash of the sync base: 64-bit FNV-1a over the UTF-8 bytes, with
// the length beside it, so that two texts are taken for one only when both
// agree. Stored as "hhhhhhhhhhhhhhhh:length".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lsp {

struct Hash {
  uint64_t fnv = 0;
  uint64_t length = 0;
  bool operator==(const Hash& other) const { return fnv == other.fnv && length == other.length; }
  bool operator!=(const Hash& other) const { return !(*this == other); }
};

Hash TextHash(std::string_view utf8);
std::string FormatHash(const Hash& hash);
std::optional<Hash> ParseHash(std::string_view text);

}  // namespace lsp
