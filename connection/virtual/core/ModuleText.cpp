#include "connection/virtual/core/ModuleText.h"

#include <algorithm>
#include <cstring>

namespace vc {

void ModuleText::Index() {
  m_starts.clear();
  m_starts.push_back(0);
  // memchr finds each line end at memory speed; a byte loop does not at -O2.
  const char* const begin = m_bytes.data();
  const char* const end = begin + m_bytes.size();
  for (const char* at = begin; at < end;) {
    const void* found = std::memchr(at, '\n', static_cast<size_t>(end - at));
    if (found == nullptr) break;
    at = static_cast<const char*>(found) + 1;
    m_starts.push_back(static_cast<size_t>(at - begin));
  }
}

void ExtentCounter::Add(const char* bytes, size_t size) {
  const char* const end = bytes + size;
  for (const char* at = bytes; at < end;) {
    const char* lf = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at)));
    const char* const stop = lf != nullptr ? lf : end;
    if (stop > at) {
      m_current += static_cast<size_t>(stop - at);
      m_lastWasCr = stop[-1] == '\r';
    }
    if (lf == nullptr) break;
    // A line end: its length without the LF and a CR before it.
    const size_t length = m_current > 0 && m_lastWasCr ? m_current - 1 : m_current;
    m_longest = std::max(m_longest, length);
    ++m_lines;
    m_current = 0;
    m_lastWasCr = false;
    at = lf + 1;
  }
}

Extent ExtentCounter::Result() const {
  // Text after the last line end is a line of its own, kept as it is.
  const uint64_t lines = m_current > 0 ? m_lines + 1 : m_lines;
  const size_t longest = std::max(m_longest, m_current);
  return Extent{static_cast<uint32_t>(std::min<uint64_t>(lines, UINT32_MAX)),
                static_cast<uint32_t>(std::min<size_t>(longest, UINT32_MAX))};
}

uint32_t ModuleText::LineCount() const {
  // The last start is a line of its own only when text follows it.
  const size_t starts = m_starts.size();
  return static_cast<uint32_t>(m_starts.back() < m_bytes.size() ? starts : starts - 1);
}

size_t ModuleText::LineLength(size_t index) const {
  const size_t next = index + 1 < m_starts.size() ? m_starts[index + 1] : m_bytes.size();
  return next - m_starts[index];
}

uint32_t ModuleText::LongestLine() const {
  size_t longest = 0;
  for (size_t i = 0; i < LineCount(); ++i) {
    size_t length = LineLength(i);
    const size_t end = m_starts[i] + length;
    if (length > 0 && m_bytes[end - 1] == '\n') {
      --length;
      if (length > 0 && m_bytes[end - 2] == '\r') --length;
    }
    longest = std::max(longest, length);
  }
  return static_cast<uint32_t>(std::min<size_t>(longest, UINT32_MAX));
}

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
    *offset = m_bytes.size();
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
  const auto after = std::upper_bound(m_starts.begin(), m_starts.end(), offset);
  const size_t index = static_cast<size_t>(after - m_starts.begin()) - 1;
  return Pos{static_cast<int32_t>(index + 1), static_cast<int32_t>(offset - m_starts[index])};
}

size_t ModuleText::LineEnd(int32_t line) const {
  const size_t index = static_cast<size_t>(line) - 1;
  return m_starts[index] + LineLength(index);
}

void ModuleText::Replace(size_t begin, size_t end, std::string_view bytes) {
  m_bytes.replace(begin, end - begin, bytes.data(), bytes.size());
  Index();
}

}  // namespace vc
