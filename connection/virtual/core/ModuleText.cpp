#include "connection/virtual/core/ModuleText.h"

#include <algorithm>
#include <cstring>

#include "connection/virtual/core/LineEnds.h"

namespace vc {

namespace {

// The line length the index is reserved for: a module of shorter lines on
// average grows it once or twice.
constexpr size_t kShortLine = 12;

}  // namespace

void LineStarts::Reset(size_t textSize, size_t count) {
  m_narrow = textSize <= UINT32_MAX;
  m_32 = std::vector<uint32_t>();
  m_64 = std::vector<uint64_t>();
  if (m_narrow) {
    m_32.reserve(count);
  } else {
    m_64.reserve(count);
  }
}

size_t LineStarts::UpperBound(size_t offset) const {
  if (m_narrow) {
    if (offset >= UINT32_MAX) return m_32.size();
    return static_cast<size_t>(std::upper_bound(m_32.begin(), m_32.end(), static_cast<uint32_t>(offset)) -
                               m_32.begin());
  }
  return static_cast<size_t>(std::upper_bound(m_64.begin(), m_64.end(), static_cast<uint64_t>(offset)) - m_64.begin());
}

size_t LineStarts::UpperBoundNear(size_t offset, size_t near) const {
  const size_t size = Size();
  if (size == 0) return 0;
  size_t low = 0;      // a start at index low - 1 is not after offset (or low is 0)
  size_t high = size;  // the start at index high is after offset (or high is size)
  near = near < size ? near : size - 1;
  // Galloping: steps of 1, 2, 4 ... away from near until offset is passed.
  if ((*this)[near] <= offset) {
    low = near + 1;
    for (size_t step = 1;; step *= 2) {
      const size_t at = near + step;
      if (at >= size) break;
      if ((*this)[at] > offset) {
        high = at;
        break;
      }
      low = at + 1;
    }
  } else {
    high = near;
    for (size_t step = 1;; step *= 2) {
      if (step > near) break;
      const size_t at = near - step;
      if ((*this)[at] <= offset) {
        low = at + 1;
        break;
      }
      high = at;
    }
  }
  // Then halving between the two.
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    if ((*this)[middle] <= offset) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

void ModuleText::Index() {
  const char* const bytes = Bytes().data();
  const size_t size = m_size;
  // One pass over the text: the starts and the longest line together. The
  // index is reserved for short lines; pages of it never filled are never
  // touched, and longer lines than that only make it grow.
  m_starts.Reset(size, size / kShortLine + 2);
  m_starts.Push(0);
  size_t longest = 0;
  size_t start = 0;
  ForEachLineEnd(bytes, size, [&](size_t lf) {
    const size_t length = lf > start && bytes[lf - 1] == '\r' ? lf - 1 - start : lf - start;
    longest = std::max(longest, length);
    start = lf + 1;
    m_starts.Push(start);
  });
  m_longest = std::max(longest, size - start);
}

uint32_t ModuleText::LineCount() const {
  // The last start is a line of its own only when text follows it.
  const size_t starts = m_starts.Size();
  return static_cast<uint32_t>(m_starts.Back() < m_size ? starts : starts - 1);
}

size_t ModuleText::LineLength(size_t index) const {
  const size_t next = index + 1 < m_starts.Size() ? m_starts[index + 1] : m_size;
  return next - m_starts[index];
}

uint32_t ModuleText::LongestLine() const { return static_cast<uint32_t>(std::min<size_t>(m_longest, UINT32_MAX)); }

bool ModuleText::CharOffset(Pos pos, size_t* offset) const {
  if (pos.line < 1 || static_cast<uint32_t>(pos.line) > LineCount() || pos.col < 0) return false;
  const size_t index = static_cast<size_t>(pos.line) - 1;
  if (static_cast<size_t>(pos.col) >= LineLength(index)) return false;
  *offset = m_starts[index] + static_cast<size_t>(pos.col);
  return true;
}

bool ModuleText::PointOffset(Pos pos, size_t* offset) const {
  if (CharOffset(pos, offset)) return true;
  if (pos == EndPoint()) {
    *offset = m_size;
    return true;
  }
  return false;
}

bool ModuleText::EndOffset(Pos pos, size_t* offset) const {
  if (pos.col == -1) return PointOffset(Pos{pos.line, 0}, offset);
  if (!CharOffset(pos, offset)) return false;
  ++*offset;
  return true;
}

Pos ModuleText::PositionOf(size_t offset) const {
  // The line whose start is the last one not after offset.
  const size_t index = m_starts.UpperBound(offset) - 1;
  return Pos{static_cast<int32_t>(index + 1), static_cast<int32_t>(offset - m_starts[index])};
}

Pos ModuleText::PositionOf(size_t offset, int32_t nearLine) const {
  const size_t near = nearLine >= 1 ? static_cast<size_t>(nearLine) - 1 : 0;
  const size_t index = m_starts.UpperBoundNear(offset, near) - 1;
  return Pos{static_cast<int32_t>(index + 1), static_cast<int32_t>(offset - m_starts[index])};
}

size_t ModuleText::LineEnd(int32_t line) const {
  const size_t index = static_cast<size_t>(line) - 1;
  return m_starts[index] + LineLength(index);
}

void ModuleText::Replace(size_t begin, size_t end, std::string_view bytes) {
  if (m_read) {
    m_edited.assign(m_read.get(), m_size);
    m_read.reset();
  }
  m_edited.replace(begin, end - begin, bytes.data(), bytes.size());
  m_size = m_edited.size();
  Index();
}

void CountLineEnds(const char* bytes, size_t size, uint64_t* count, size_t* afterLast) {
  uint64_t found = 0;
  size_t last = 0;
  ForEachLineEnd(bytes, size, [&](size_t lf) {
    ++found;
    last = lf + 1;
  });
  *count += found;
  if (found > 0) *afterLast = last;
}

StreamSearch::StreamSearch(Pos begin, std::string needle, bool matchable)
    : m_begin(begin), m_needle(std::move(needle)), m_matchable(matchable) {
  // A point has a line from 1 and a column from 0; anything else is none, and
  // the text is only counted to say so.
  if (begin.line < 1 || begin.col < 0) m_phase = Phase::kCount;
}

void StreamSearch::Pass(const char* bytes, size_t size) {
  size_t afterLast = 0;
  const uint64_t before = m_lineEnds;
  CountLineEnds(bytes, size, &m_lineEnds, &afterLast);
  if (m_lineEnds != before) m_lineStart = m_windowStart + afterLast;
  m_windowStart += size;
}

bool StreamSearch::Add(const char* bytes, size_t size) {
  const uint64_t pieceStart = m_size;
  m_size += size;
  size_t i = 0;
  while (i < size && m_phase == Phase::kLocate) {
    // Until line begin.line starts, lines are passed: a piece that ends
    // before it whole, else line by line.
    const uint64_t line = static_cast<uint64_t>(m_begin.line) - 1;
    if (m_lineEnds < line) {
      uint64_t inPiece = 0;
      size_t afterLast = 0;
      CountLineEnds(bytes + i, size - i, &inPiece, &afterLast);
      if (m_lineEnds + inPiece < line) {
        Pass(bytes + i, size - i);
        i = size;
        continue;
      }
    }
    const void* lf = std::memchr(bytes + i, '\n', size - i);
    const size_t lfAt = lf != nullptr ? static_cast<size_t>(static_cast<const char*>(lf) - bytes) : size;
    if (m_lineEnds < line) {
      const size_t take = lf != nullptr ? lfAt + 1 - i : size - i;
      Pass(bytes + i, take);
      i += take;
      continue;
    }
    // On that line: begin is a character when it comes before the line's end
    // (its LF, which is a character of the line, included).
    m_offset = m_lineStart + static_cast<uint64_t>(m_begin.col);
    if (lf != nullptr && pieceStart + lfAt < m_offset) {
      m_phase = Phase::kCount;  // the line ends first
      break;
    }
    if (m_offset < pieceStart + size) {
      const size_t to = static_cast<size_t>(m_offset - pieceStart);
      Pass(bytes + i, to - i);  // no line end among them
      i = to;
      m_phase = m_matchable ? Phase::kSearch : Phase::kDone;
      break;
    }
    Pass(bytes + i, size - i);  // the line goes on in the next piece
    i = size;
  }
  if (m_phase == Phase::kCount) {
    Pass(bytes + i, size - i);
    return true;
  }
  if (m_phase == Phase::kSearch) {
    // What could not be ruled out of the last piece, then this one.
    m_window.append(bytes + i, size - i);
    const size_t at = std::string_view(m_window).find(m_needle);
    if (at != std::string::npos) {
      m_found = true;
      m_at = m_windowStart + at;
      m_phase = Phase::kDone;
      return false;
    }
    // Only the last needle.size() - 1 bytes can begin an occurrence that
    // ends in a later piece.
    const size_t keep = std::min(m_window.size(), m_needle.size() - 1);
    Pass(m_window.data(), m_window.size() - keep);
    m_window.erase(0, m_window.size() - keep);
    return true;
  }
  return m_phase != Phase::kDone;
}

StreamSearch::Result StreamSearch::Finish() const {
  Result result;
  if (m_phase == Phase::kDone || m_phase == Phase::kSearch) {
    if (!m_found) return result;  // from a character of the text on: not there
    // The occurrence's line: the line ends before the window and those in it
    // before the occurrence.
    uint64_t lineEnds = m_lineEnds;
    size_t afterLast = 0;
    CountLineEnds(m_window.data(), static_cast<size_t>(m_at - m_windowStart), &lineEnds, &afterLast);
    const uint64_t lineStart = lineEnds != m_lineEnds ? m_windowStart + afterLast : m_lineStart;
    result.outcome = Outcome::kFound;
    result.found = Pos{static_cast<int32_t>(lineEnds + 1), static_cast<int32_t>(m_at - lineStart)};
    return result;
  }
  // The whole text was counted: begin is its end point or no point at all.
  const Pos endPoint{static_cast<int32_t>(m_lineEnds + 1), static_cast<int32_t>(m_size - m_lineStart)};
  if (m_begin == endPoint) return result;
  result.outcome = Outcome::kOutOfRange;
  result.lines = static_cast<uint32_t>(m_lineStart < m_size ? m_lineEnds + 1 : m_lineEnds);
  result.endPoint = endPoint;
  return result;
}

}  // namespace vc
