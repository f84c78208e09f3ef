#include "tools/lsp/workspace/Merge.h"

#include <algorithm>
#include <vector>

#include "tools/lsp/text/LineDiff.h"

namespace lsp {

namespace {

// One side's hunks walked in base order, with the shift of the offsets
// after those passed.
class Side {
 public:
  Side(const Text& text, const std::vector<Hunk>& hunks) : m_text(text), m_hunks(hunks) {}
  bool Ahead(size_t end) const { return m_next < m_hunks.size() && m_hunks[m_next].fromBegin <= end; }
  const Hunk* Next() const { return m_next < m_hunks.size() ? &m_hunks[m_next] : nullptr; }
  // Takes the next hunk into the region; its end in the base.
  size_t Take() {
    const Hunk& h = m_hunks[m_next++];
    m_shift += static_cast<ptrdiff_t>(h.toEnd - h.toBegin) - static_cast<ptrdiff_t>(h.fromEnd - h.fromBegin);
    ++m_taken;
    return h.fromEnd;
  }
  // Starts a region at base offset begin, no hunk of this side inside it yet.
  void Open(size_t begin) {
    m_begin = static_cast<size_t>(static_cast<ptrdiff_t>(begin) + m_shift);
    m_taken = 0;
  }
  bool Changed() const { return m_taken > 0; }
  // This side's text of the region that ends at base offset end.
  Utf16String Region(size_t end) const {
    const size_t to = static_cast<size_t>(static_cast<ptrdiff_t>(end) + m_shift);
    return m_text.Units().substr(m_begin, to - m_begin);
  }

 private:
  const Text& m_text;
  const std::vector<Hunk>& m_hunks;
  size_t m_next = 0;
  size_t m_taken = 0;
  size_t m_begin = 0;
  ptrdiff_t m_shift = 0;
};

}  // namespace

Utf16String MergeOnto(const Text& base, const Text& saved, const Text& theirs) {
  const LineDiff mineDiff = Diff(base, saved);
  const LineDiff theirDiff = Diff(base, theirs);
  Side mine(saved, mineDiff.Hunks());
  Side other(theirs, theirDiff.Hunks());
  Utf16String out;
  size_t at = 0;  // in the base, copied up to here
  while (mine.Next() || other.Next()) {
    const size_t begin = std::min(mine.Next() ? mine.Next()->fromBegin : base.Size(),
                                  other.Next() ? other.Next()->fromBegin : base.Size());
    out.append(base.Units(), at, begin - at);
    mine.Open(begin);
    other.Open(begin);
    size_t end = begin;
    // A region grows while a hunk of either side starts in it or at its end.
    for (bool grew = true; grew;) {
      grew = false;
      if (mine.Ahead(end)) end = std::max(end, mine.Take()), grew = true;
      if (other.Ahead(end)) end = std::max(end, other.Take()), grew = true;
    }
    out += mine.Changed() ? mine.Region(end) : other.Region(end);
    at = end;
  }
  out.append(base.Units(), at, base.Size() - at);
  return out;
}

}  // namespace lsp
