#include "connection/virtual/core/PagedText.h"

#include <algorithm>
#include <cstring>

#include "connection/virtual/core/LineEnds.h"

namespace vc {

namespace {

// A pass through the file (a search for a line, the extent) reads this much
// at a time.
constexpr size_t kPiece = 64 * 1024;

}  // namespace

bool PagedText::Start() { return m_file.Stamp(&m_stamp); }

bool PagedText::Unchanged() const {
  FileStamp now;
  return m_file.Stamp(&now) && now == m_stamp;
}

bool PagedText::Piece(uint64_t offset, size_t* got) {
  *got = 0;
  if (offset >= m_stamp.size) return true;
  const size_t want = static_cast<size_t>(std::min<uint64_t>(kPiece, m_stamp.size - offset));
  if (m_piece.size() < want) m_piece.resize(kPiece);
  // Fewer bytes than the snapshot holds: the file was cut shorter.
  return m_file.ReadAt(offset, &m_piece[0], want, got) && *got == want;
}

void PagedText::Keep(int64_t line, uint64_t start) {
  if (line == 1 + static_cast<int64_t>(m_every.size()) * kEvery) m_every.push_back(start);
}

void PagedText::Learn(int64_t line, uint64_t start) {
  if (line != m_knownLine + 1) return;
  m_knownLine = line;
  m_knownStart = start;
  Keep(line, start);
}

PagedText::Read PagedText::Locate(Pos begin, uint64_t* from) {
  if (begin.line < 1 || begin.col < 0) return Read::kHeld;
  if (m_resumes && begin == m_resumeAt) {
    *from = m_resumeOffset;
    return *from < m_stamp.size ? Read::kDone : Read::kHeld;
  }
  // The start of begin's line: from the nearest line start kept before it,
  // line by line.
  const size_t kept = std::min<size_t>(static_cast<size_t>((begin.line - 1) / kEvery), m_every.size() - 1);
  int64_t line = 1 + static_cast<int64_t>(kept) * kEvery;
  uint64_t start = m_every[kept];
  if (m_knownLine <= begin.line && m_knownLine > line) {
    line = m_knownLine;
    start = m_knownStart;
  }
  for (uint64_t at = start; line < begin.line;) {
    size_t got = 0;
    if (!Piece(at, &got)) return Read::kChanged;
    if (got == 0) return Read::kHeld;  // the text has fewer lines
    const char* const bytes = m_piece.data();
    size_t i = 0;
    while (line < begin.line) {
      const void* lf = std::memchr(bytes + i, '\n', got - i);
      if (lf == nullptr) break;
      i = static_cast<size_t>(static_cast<const char*>(lf) - bytes) + 1;
      ++line;
      Learn(line, at + i);
    }
    if (line == begin.line) start = at + i;
    at += got;
  }
  // A character of that line: no line end before the column.
  *from = start + static_cast<uint64_t>(begin.col);
  if (*from >= m_stamp.size) return Read::kHeld;
  for (uint64_t at = start; at < *from;) {
    size_t got = 0;
    if (!Piece(at, &got)) return Read::kChanged;
    const size_t look = static_cast<size_t>(std::min<uint64_t>(got, *from - at));
    if (std::memchr(m_piece.data(), '\n', look) != nullptr) return Read::kHeld;
    at += got;
  }
  return Read::kDone;
}

PagedText::Read PagedText::Page(Pos begin, Pos end, size_t most, Window* window) {
  uint64_t from = 0;
  const Read located = Locate(begin, &from);
  if (located != Read::kDone) return located;
  const uint64_t size = m_stamp.size;
  const size_t want = static_cast<size_t>(std::min<uint64_t>(most, size - from));
  if (m_window.size() < want) m_window.resize(want);
  size_t got = 0;
  if (!m_file.ReadAt(from, &m_window[0], want, &got) || got != want || !Unchanged()) return Read::kChanged;
  m_windowFrom = from;
  m_windowBegin = begin;
  m_windowSize = want;
  // The lines started in the window are counted; of the new ones, the
  // starts to keep are found in the same pass.
  const int64_t first = begin.line;
  // (first is at most the furthest line known, whose kept starts are all
  // there: the next one to keep comes after it.)
  const int64_t nextKept = 1 + static_cast<int64_t>(m_every.size()) * kEvery;
  m_windowLineEnds =
      CountLineEnds(m_window.data(), want, static_cast<size_t>(nextKept - first), static_cast<size_t>(kEvery),
                    [&](size_t k, size_t lf) { Keep(first + static_cast<int64_t>(k), from + lf + 1); });
  if (m_windowLineEnds > 0 && first + static_cast<int64_t>(m_windowLineEnds) > m_knownLine) {
    m_knownLine = first + static_cast<int64_t>(m_windowLineEnds);
    m_knownStart = from + LastLineEnd(m_window.data(), want) + 1;
  }
  // The start of the k-th line after the first (k from 1), relative to from.
  const auto startAfter = [&](int64_t k) {
    return static_cast<int64_t>(NthLineEnd(m_window.data(), want, static_cast<size_t>(k))) + 1;
  };

  // Where the range ends, as ModuleText's reading of it; an end before the
  // window's first line is a refusal or an empty range the held text tells.
  const int64_t starts = static_cast<int64_t>(m_windowLineEnds);
  const bool atEnd = from + want == size;
  const int64_t w = static_cast<int64_t>(want);
  int64_t to = 0;  // relative to from
  if (end.line < first) return Read::kHeld;
  if (end.line > first + starts) {
    to = w;  // past the text's last line (at its end), or further on
  } else {
    const int64_t lineStart = end.line == first ? -static_cast<int64_t>(begin.col) : startAfter(end.line - first);
    if (lineStart == w) {
      to = w;  // the end point after a final line end, or a line further on
    } else if (end.col == -1) {
      to = lineStart;
    } else if (end.col < -1) {
      return Read::kHeld;
    } else {
      // The line's end: known in the window, at the text's end, or further on.
      const int64_t at = lineStart + end.col;
      const bool ends = end.line < first + starts;
      if (ends || atEnd) {
        const int64_t lineEnd = ends ? startAfter(end.line - first + 1) : w;
        to = at < lineEnd ? at + 1 : lineEnd;
      } else {
        to = at < w ? at + 1 : w;
      }
    }
    if (to < 0) return Read::kHeld;  // before the range begins
  }
  window->from = from;
  window->to = from + static_cast<uint64_t>(to);
  window->bytes = std::string_view(m_window.data(), want);
  window->size = size;
  return Read::kDone;
}

Pos PagedText::PositionAt(uint64_t offset) const {
  // Counted from the nearer end of the window: a page's last character is
  // near its end.
  const char* const bytes = m_window.data();
  const size_t at = static_cast<size_t>(offset - m_windowFrom);
  const size_t before = at > m_windowSize / 2 ? m_windowLineEnds - CountLineEnds(bytes + at, m_windowSize - at, 0, 0,
                                                                                 [](size_t, size_t) {})
                                              : CountLineEnds(bytes, at, 0, 0, [](size_t, size_t) {});
  if (before == 0) return Pos{m_windowBegin.line, m_windowBegin.col + static_cast<int32_t>(at)};
  return Pos{m_windowBegin.line + static_cast<int32_t>(before), static_cast<int32_t>(at - LastLineEnd(bytes, at) - 1)};
}

void PagedText::Resume(uint64_t offset, Pos after) {
  m_resumes = true;
  m_resumeAt = after;
  m_resumeOffset = offset;
}

PagedText::Read PagedText::Extent(uint32_t* lines, uint32_t* longest) {
  if (!m_extentKnown) {
    uint64_t at = 0;
    uint64_t lineStart = 0;
    uint64_t lineEnds = 0;
    uint64_t most = 0;
    char before = 0;  // the byte before the piece
    for (;;) {
      size_t got = 0;
      if (!Piece(at, &got)) return Read::kChanged;
      if (got == 0) break;
      const char* const bytes = m_piece.data();
      ForEachLineEnd(bytes, got, [&](size_t i) {
        const uint64_t lf = at + i;
        const bool cr = lf > lineStart && (i > 0 ? bytes[i - 1] : before) == '\r';
        most = std::max(most, lf - lineStart - (cr ? 1 : 0));
        lineStart = lf + 1;
        ++lineEnds;
        Learn(static_cast<int64_t>(lineEnds) + 1, lineStart);
      });
      before = bytes[got - 1];
      at += got;
    }
    if (at != m_stamp.size || !Unchanged()) return Read::kChanged;
    most = std::max(most, m_stamp.size - lineStart);
    m_lines = static_cast<uint32_t>(lineStart < m_stamp.size ? lineEnds + 1 : lineEnds);
    m_longest = static_cast<uint32_t>(std::min<uint64_t>(most, UINT32_MAX));
    m_extentKnown = true;
  }
  *lines = m_lines;
  *longest = m_longest;
  return Read::kDone;
}

}  // namespace vc
