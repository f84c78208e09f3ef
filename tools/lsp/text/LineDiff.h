#pragma once
// The changes from one text to another as hunks, and offsets mapped across
// them: the units outside the hunks are the same in both texts, so they map
// one to one; an offset inside a hunk maps to nothing.
//
// The common prefix and suffix are cut first, at line starts; the middle is
// diffed by lines in O(ND). Past kMostChangedLines changed lines the middle is one hunk.
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "tools/lsp/text/Positions.h"
#include "tools/lsp/text/Text.h"

namespace lsp {

constexpr size_t kMostChangedLines = 2000;

// from[fromBegin, fromEnd) became to[toBegin, toEnd).
struct Hunk {
  size_t fromBegin = 0, fromEnd = 0, toBegin = 0, toEnd = 0;
  bool operator==(const Hunk& o) const {
    return fromBegin == o.fromBegin && fromEnd == o.fromEnd && toBegin == o.toBegin && toEnd == o.toEnd;
  }
};

class LineDiff {
 public:
  LineDiff() = default;
  explicit LineDiff(std::vector<Hunk> hunks) : m_hunks(std::move(hunks)) {}

  // In order, none empty on both sides, none touching the next.
  const std::vector<Hunk>& Hunks() const { return m_hunks; }
  bool Same() const { return m_hunks.empty(); }

  // An offset of the new text into the old one (a buffer offset into the
  // controller's text); nullopt inside a hunk.
  std::optional<size_t> MapOffset(size_t toOffset) const;
  // An offset of the old text into the new one.
  std::optional<size_t> MapBack(size_t fromOffset) const;
  // A range of the old text into the new one; nullopt when a hunk lies in it
  // or overlaps it (its text changed).
  std::optional<OffsetRange> MapRangeBack(OffsetRange from) const;

 private:
  std::vector<Hunk> m_hunks;
};

LineDiff Diff(const Text& from, const Text& to);

// The diff of two snapshots, computed when first asked for.
class DiffOnDemand {
 public:
  DiffOnDemand(TextSnapshot from, TextSnapshot to) : m_from(std::move(from)), m_to(std::move(to)) {}
  const LineDiff& Get() const;
  const TextSnapshot& From() const { return m_from; }
  const TextSnapshot& To() const { return m_to; }

 private:
  TextSnapshot m_from, m_to;
  mutable std::once_flag m_once;
  mutable LineDiff m_diff;
};

}  // namespace lsp
