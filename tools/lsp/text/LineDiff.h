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

// The CRs that end a line before its LF, as the offsets of those LFs in the
// text without them, in order.
using LineEndCrs = std::vector<size_t>;

class LineDiff {
 public:
  LineDiff() = default;
  explicit LineDiff(std::vector<Hunk> hunks) : m_hunks(std::move(hunks)) {}
  // Hunks of the two texts without their line ends' CRs, and those CRs.
  LineDiff(std::vector<Hunk> hunks, LineEndCrs fromCrs, LineEndCrs toCrs);

  // In order, none empty on both sides, none touching the next.
  const std::vector<Hunk>& Hunks() const { return m_crs ? m_crs->hunks : m_hunks; }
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
  struct Crs {
    LineEndCrs from, to;
    std::vector<Hunk> hunks;  // m_hunks in the texts' own offsets
  };

  // m_hunks are of the texts without the line ends' CRs when m_crs is set.
  std::vector<Hunk> m_hunks;
  std::shared_ptr<const Crs> m_crs;
};

// Exactly what changed: what a push sends.
LineDiff Diff(const Text& from, const Text& to);
// For crossing positions: a CR before an LF is part of the line end, so a
// buffer with CR LF line ends over a text with LF ones (or the reverse) maps
// line for line. An offset on a line end maps to the other's line end (its
// CR where it has one); a range ending with a line end ends with the other's.
LineDiff DiffForPositions(const Text& from, const Text& to);

// The positions' diff of two snapshots, computed when first asked for.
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
