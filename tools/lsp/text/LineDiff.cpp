#include "tools/lsp/text/LineDiff.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <unordered_map>

namespace lsp {

namespace {

// The offsets where the lines of units start, and its size last: a line ends
// after its LF, so the diff's lines are the controller's.
std::vector<size_t> LineBounds(Utf16View units) {
  std::vector<size_t> bounds{0};
  for (size_t i = 0; i < units.size(); ++i) {
    if (units[i] == u'\n' && i + 1 < units.size()) bounds.push_back(i + 1);
  }
  if (!units.empty()) bounds.push_back(units.size());
  return bounds;
}

// Each line as a number, equal lines equal numbers, so the diff compares
// integers.
void Number(Utf16View units, const std::vector<size_t>& bounds, std::unordered_map<Utf16View, int32_t>& ids,
            std::vector<int32_t>& out) {
  out.reserve(bounds.size() - 1);
  for (size_t i = 0; i + 1 < bounds.size(); ++i) {
    const Utf16View line = units.substr(bounds[i], bounds[i + 1] - bounds[i]);
    out.push_back(ids.emplace(line, static_cast<int32_t>(ids.size())).first->second);
  }
}

struct Snake {
  size_t x, y, length;
};

// The matching runs of a shortest edit script (greedy forward O(ND), each
// round's frontier kept for the way back: at most (most+1)^2 entries); false
// when more than most lines change.
bool MatchingRuns(const std::vector<int32_t>& a, const std::vector<int32_t>& b, size_t most, std::vector<Snake>& runs) {
  const int64_t n = static_cast<int64_t>(a.size()), m = static_cast<int64_t>(b.size());
  const int64_t limit = std::min<int64_t>(n + m, static_cast<int64_t>(most));
  const int64_t mid = limit + 1;
  // Line numbers fit 32 bits (a module has fewer characters than that).
  std::vector<int32_t> v(static_cast<size_t>(2 * limit + 3), 0);
  std::vector<std::vector<int32_t>> trace;
  int64_t found = -1;
  for (int64_t d = 0; d <= limit && found < 0; ++d) {
    trace.emplace_back(v.begin() + (mid - d), v.begin() + (mid + d + 1));
    for (int64_t k = -d; k <= d; k += 2) {
      int64_t x = (k == -d || (k != d && v[mid + k - 1] < v[mid + k + 1])) ? v[mid + k + 1] : v[mid + k - 1] + 1;
      int64_t y = x - k;
      while (x < n && y < m && a[x] == b[y]) ++x, ++y;
      v[mid + k] = static_cast<int32_t>(x);
      if (x >= n && y >= m) {
        found = d;
        break;
      }
    }
  }
  if (found < 0) return false;
  int64_t x = n, y = m;
  for (int64_t d = found; d > 0; --d) {
    const std::vector<int32_t>& before = trace[d];  // the frontier after round d-1, from k = -d
    const auto at = [&](int64_t k) -> int64_t { return before[static_cast<size_t>(k + d)]; };
    const int64_t k = x - y;
    const bool down = k == -d || (k != d && at(k - 1) < at(k + 1));
    const int64_t prevK = down ? k + 1 : k - 1;
    const int64_t prevX = at(prevK), prevY = prevX - prevK;
    const int64_t startX = down ? prevX : prevX + 1, startY = startX - k;
    if (x > startX) runs.push_back({static_cast<size_t>(startX), static_cast<size_t>(startY), size_t(x - startX)});
    x = prevX;
    y = prevY;
  }
  if (x > 0) runs.push_back({0, 0, static_cast<size_t>(x)});
  std::reverse(runs.begin(), runs.end());
  return true;
}

// The hunk holding offset of one side, or the count of hunks before it.
template <size_t Hunk::*Begin, size_t Hunk::*End>
size_t HunksBefore(const std::vector<Hunk>& hunks, size_t offset) {
  return static_cast<size_t>(
      std::upper_bound(hunks.begin(), hunks.end(), offset, [](size_t o, const Hunk& h) { return o < h.*End; }) -
      hunks.begin());
}

template <size_t Hunk::*Begin, size_t Hunk::*End, size_t Hunk::*OtherEnd>
std::optional<size_t> Map(const std::vector<Hunk>& hunks, size_t offset, size_t* before = nullptr) {
  const size_t k = HunksBefore<Begin, End>(hunks, offset);
  if (before != nullptr) *before = k;
  if (k < hunks.size() && hunks[k].*Begin <= offset) return std::nullopt;
  if (k == 0) return offset;
  const Hunk& h = hunks[k - 1];
  return offset - h.*End + h.*OtherEnd;
}

// The hunks of a into b.
std::vector<Hunk> LineHunks(Utf16View a, Utf16View b) {
  size_t prefix = 0;
  const size_t shorter = std::min(a.size(), b.size());
  while (prefix < shorter && a[prefix] == b[prefix]) ++prefix;
  size_t suffix = 0;
  while (suffix < shorter - prefix && a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix]) ++suffix;
  if (prefix == a.size() && prefix == b.size()) return {};
  // Both cut at line starts, so the middle is whole lines and a line changed
  // in part is one of the diff's lines.
  const auto atLineStart = [](Utf16View s, size_t at) { return at == 0 || s[at - 1] == u'\n'; };
  while (!atLineStart(a, prefix)) --prefix;
  while (suffix > 0 && !(atLineStart(a, a.size() - suffix) && atLineStart(b, b.size() - suffix))) --suffix;

  const Utf16View middleA = a.substr(prefix, a.size() - prefix - suffix);
  const Utf16View middleB = b.substr(prefix, b.size() - prefix - suffix);
  const Hunk whole{prefix, a.size() - suffix, prefix, b.size() - suffix};
  if (middleA.empty() || middleB.empty()) return {whole};

  const std::vector<size_t> boundsA = LineBounds(middleA), boundsB = LineBounds(middleB);
  std::unordered_map<Utf16View, int32_t> ids;
  ids.reserve(boundsA.size() + boundsB.size());
  std::vector<int32_t> linesA, linesB;
  Number(middleA, boundsA, ids, linesA);
  Number(middleB, boundsB, ids, linesB);
  std::vector<Snake> runs;
  if (!MatchingRuns(linesA, linesB, kMostChangedLines, runs)) return {whole};

  std::vector<Hunk> hunks;
  size_t x = 0, y = 0;
  const auto gap = [&](size_t toX, size_t toY) {
    if (toX > x || toY > y)
      hunks.push_back({prefix + boundsA[x], prefix + boundsA[toX], prefix + boundsB[y], prefix + boundsB[toY]});
  };
  for (const Snake& run : runs) {
    gap(run.x, run.y);
    x = run.x + run.length;
    y = run.y + run.length;
  }
  gap(linesA.size(), linesB.size());
  return hunks;
}

// The CRs before the LFs of a text, found through its controller lines
// (each but the first starts after an LF).
LineEndCrs CrsOf(const Text& text) {
  LineEndCrs crs;
  if (!text.HasCrLf()) return crs;
  const Utf16View units = text.View();
  for (size_t line = 2; line <= text.ControllerLineCount(); ++line) {
    const size_t lf = text.ControllerLineStart(line) - 1;
    if (lf > 0 && units[lf - 1] == u'\r') crs.push_back(lf - 1 - crs.size());
  }
  return crs;
}

// The units without those CRs.
Utf16String Without(Utf16View units, const LineEndCrs& crs) {
  Utf16String out;
  out.reserve(units.size() - crs.size());
  size_t from = 0;
  for (size_t i = 0; i < crs.size(); ++i) {
    const size_t cr = crs[i] + i;
    out.append(units.substr(from, cr - from));
    from = cr + 1;
  }
  out.append(units.substr(from));
  return out;
}

// An offset of a text into the text without its line ends' CRs: a CR is
// its LF. No CRs: the same offset.
size_t Stripped(const LineEndCrs* crs, size_t offset) {
  if (crs == nullptr) return offset;
  // The CRs before offset; CR i is at crs[i] + i.
  size_t lo = 0, hi = crs->size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if ((*crs)[mid] + mid < offset)
      lo = mid + 1;
    else
      hi = mid;
  }
  return offset - lo;
}

// The way back: an LF that had a CR is that CR, or, as a last unit, the LF.
size_t Restored(const LineEndCrs* crs, size_t offset, bool lastUnit = false) {
  if (crs == nullptr) return offset;
  const size_t before = static_cast<size_t>(std::lower_bound(crs->begin(), crs->end(), offset) - crs->begin());
  const bool lineEnd = before < crs->size() && (*crs)[before] == offset;
  return offset + before + (lineEnd && lastUnit ? 1 : 0);
}

}  // namespace

LineDiff::LineDiff(std::vector<Hunk> hunks, LineEndCrs fromCrs, LineEndCrs toCrs) : m_hunks(std::move(hunks)) {
  if (fromCrs.empty() && toCrs.empty()) return;
  auto crs = std::make_shared<Crs>();
  crs->from = std::move(fromCrs);
  crs->to = std::move(toCrs);
  crs->hunks.reserve(m_hunks.size());
  // Hunks begin and end at line starts: an empty line starts at its CR.
  for (const Hunk& h : m_hunks) {
    crs->hunks.push_back({Restored(&crs->from, h.fromBegin), Restored(&crs->from, h.fromEnd),
                          Restored(&crs->to, h.toBegin), Restored(&crs->to, h.toEnd)});
  }
  m_crs = std::move(crs);
}

std::optional<size_t> LineDiff::MapOffset(size_t toOffset) const {
  const std::optional<size_t> mapped =
      Map<&Hunk::toBegin, &Hunk::toEnd, &Hunk::fromEnd>(m_hunks, Stripped(m_crs ? &m_crs->to : nullptr, toOffset));
  if (!mapped) return std::nullopt;
  return Restored(m_crs ? &m_crs->from : nullptr, *mapped);
}

std::optional<size_t> LineDiff::MapBack(size_t fromOffset) const {
  const std::optional<size_t> mapped = Map<&Hunk::fromBegin, &Hunk::fromEnd, &Hunk::toEnd>(
      m_hunks, Stripped(m_crs ? &m_crs->from : nullptr, fromOffset));
  if (!mapped) return std::nullopt;
  return Restored(m_crs ? &m_crs->to : nullptr, *mapped);
}

std::optional<OffsetRange> LineDiff::MapRangeBack(OffsetRange from) const {
  const LineEndCrs* fromCrs = m_crs ? &m_crs->from : nullptr;
  const LineEndCrs* toCrs = m_crs ? &m_crs->to : nullptr;
  size_t firstBefore = 0, lastBefore = 0;
  const std::optional<size_t> begin =
      Map<&Hunk::fromBegin, &Hunk::fromEnd, &Hunk::toEnd>(m_hunks, Stripped(fromCrs, from.begin), &firstBefore);
  if (!begin) return std::nullopt;
  const size_t to = Restored(toCrs, *begin);
  if (from.end <= from.begin) return OffsetRange{to, to};
  const std::optional<size_t> last =
      Map<&Hunk::fromBegin, &Hunk::fromEnd, &Hunk::toEnd>(m_hunks, Stripped(fromCrs, from.end - 1), &lastBefore);
  if (!last || lastBefore != firstBefore) return std::nullopt;  // a hunk between its ends
  return OffsetRange{to, Restored(toCrs, *last, true) + 1};
}

LineDiff Diff(const Text& from, const Text& to) { return LineDiff(LineHunks(from.View(), to.View())); }

LineDiff DiffForPositions(const Text& from, const Text& to) {
  LineEndCrs fromCrs = CrsOf(from), toCrs = CrsOf(to);
  if (fromCrs.empty() && toCrs.empty()) return Diff(from, to);
  const Utf16String a = Without(from.View(), fromCrs), b = Without(to.View(), toCrs);
  return LineDiff(LineHunks(a, b), std::move(fromCrs), std::move(toCrs));
}

const LineDiff& DiffOnDemand::Get() const {
  std::call_once(m_once, [this] { m_diff = DiffForPositions(*m_from, *m_to); });
  return m_diff;
}

}  // namespace lsp
