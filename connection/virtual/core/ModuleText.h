#pragma once
// The text of one module and its addressing by line and column.
//
// Lines count from 1, columns from 0. A line's characters include its line
// end ("\n", with any "\r" before it), so column len-1 of a line is its LF and
// a range can take whole lines. A module has as many lines as line ends, plus
// one when text follows the last line end; the empty module has none.
//
// Two kinds of position:
// - a character: (line, col) with col below the line's length;
// - a point, where text can go: before a character, or the end point of the
//   module (after its last character: (lines+1, 0) after a final line end,
//   (lines, len) otherwise, (1, 0) for the empty module).
// A range names its first and its last character (both included). The empty
// range at a point p is written (p.line, p.col - 1); column -1 of a line is
// the point before its first character.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "connection/virtual/core/FileBytes.h"

namespace vc {

struct Pos {
  int32_t line = 0;
  int32_t col = 0;
  bool operator==(const Pos& other) const { return line == other.line && col == other.col; }
};

// The start offsets of a text's lines, 32 bits each while the text is below
// 4 GiB (a module of short lines has nearly as many starts as a tenth of its
// bytes: half the memory to fill and to search), 64 bits otherwise.
class LineStarts {
 public:
  void Reset(size_t textSize, size_t count);
  void Push(size_t start) {
    if (m_narrow) {
      m_32.push_back(static_cast<uint32_t>(start));
    } else {
      m_64.push_back(start);
    }
  }
  size_t Size() const { return m_narrow ? m_32.size() : m_64.size(); }
  size_t operator[](size_t i) const { return m_narrow ? m_32[i] : static_cast<size_t>(m_64[i]); }
  size_t Back() const { return (*this)[Size() - 1]; }
  // The index of the first start after offset (Size() when none is).
  size_t UpperBound(size_t offset) const;
  // The same, searched outward from the start at index near: a few steps
  // when the answer is close to it.
  size_t UpperBoundNear(size_t offset, size_t near) const;

 private:
  bool m_narrow = true;
  std::vector<uint32_t> m_32;
  std::vector<uint64_t> m_64;
};

class ModuleText {
 public:
  ModuleText() { Index(); }
  explicit ModuleText(std::string bytes) : m_edited(std::move(bytes)), m_size(m_edited.size()) { Index(); }
  // Bytes read from a file into memory that was not cleared first.
  ModuleText(FileBytes read, size_t size) : m_read(std::move(read)), m_size(size) { Index(); }

  std::string_view Bytes() const {
    return m_read ? std::string_view(m_read.get(), m_size) : std::string_view(m_edited);
  }
  size_t Size() const { return m_size; }
  uint32_t LineCount() const;
  // The longest line without its line end.
  uint32_t LongestLine() const;

  // Offset of a character; false when (line, col) names none.
  bool CharOffset(Pos pos, size_t* offset) const;
  // Offset of a point; false when (line, col) is neither a character nor the end point.
  bool PointOffset(Pos pos, size_t* offset) const;
  // One past the last character of a range ending at pos, which may be a
  // character or (line, -1); false otherwise.
  bool EndOffset(Pos pos, size_t* offset) const;
  // The position of the character at offset, or the end point at Size().
  Pos PositionOf(size_t offset) const;
  // The same, looked for from line nearLine on (any line is right; a near one
  // is faster).
  Pos PositionOf(size_t offset, int32_t nearLine) const;
  Pos EndPoint() const { return PositionOf(m_size); }
  // Offset one past the line end of a line (1..LineCount()).
  size_t LineEnd(int32_t line) const;

  void Replace(size_t begin, size_t end, std::string_view bytes);
  std::string_view Slice(size_t begin, size_t end) const { return Bytes().substr(begin, end - begin); }

 private:
  void Index();
  size_t LineLength(size_t index) const;  // 0-based line index, line end included

  // The text is one of the two: the bytes of an edit, or those read.
  std::string m_edited;
  FileBytes m_read;
  size_t m_size = 0;
  LineStarts m_starts;   // start offset of every line, and of the empty rest after a final line end
  size_t m_longest = 0;  // the longest line without its line end
};

// The line ends in bytes: how many, and the offset just after the last one
// (none: *afterLast is left as it was).
void CountLineEnds(const char* bytes, size_t size, uint64_t* count, size_t* afterLast);

// SearchText over a module's text given in pieces, so that a module whose
// text is not held is searched through one piece at a time: the same answer
// as ModuleText's PointOffset of begin, the first occurrence of needle from
// there, and its PositionOf, without an index of the lines. Add the pieces
// in order until Add returns false (the answer is known) or the text ends,
// then Finish.
class StreamSearch {
 public:
  enum class Outcome {
    kFound,       // at found
    kNotFound,    // begin is a point of the text; needle does not occur from it
    kOutOfRange,  // begin is no point of the text: lines and endPoint describe it
  };
  struct Result {
    Outcome outcome = Outcome::kNotFound;
    Pos found;
    uint32_t lines = 0;
    Pos endPoint;
  };

  // needle is not empty; matchable false when it has no bytes in the text
  // (it then occurs nowhere).
  StreamSearch(Pos begin, std::string needle, bool matchable);
  bool Add(const char* bytes, size_t size);
  Result Finish() const;

 private:
  enum class Phase { kLocate, kSearch, kCount, kDone };
  // Counts bytes[0, size) into the lines before the window.
  void Pass(const char* bytes, size_t size);

  Pos m_begin;
  std::string m_needle;
  bool m_matchable;
  Phase m_phase = Phase::kLocate;
  uint64_t m_size = 0;  // bytes added so far
  // Over the bytes before the window: line ends, and where the last line began.
  uint64_t m_lineEnds = 0;
  uint64_t m_lineStart = 0;
  // From the begin point on: the bytes that may still hold the start of an
  // occurrence; m_window[0] is at m_windowStart.
  std::string m_window;
  uint64_t m_windowStart = 0;
  uint64_t m_offset = 0;  // of begin, once located
  bool m_found = false;
  uint64_t m_at = 0;
};

}  // namespace vc
