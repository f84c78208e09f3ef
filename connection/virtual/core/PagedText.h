#pragma once
// A module's text served from its file a page at a time, for a text that is
// only read by pages and asked for its extent: neither held nor indexed whole.
//
// The file stays open from its first use (under the folder's lock), so a
// writer that replaces it by a rename leaves this one a consistent snapshot.
// A line start every kEvery lines is kept as pages and the extent's pass go
// by, and where the last page ended, so that the next page of a sequential
// read is one read from there. The file's size and time are looked at after
// every read: a file cut shorter or written in place says so (kChanged), and
// its owner starts over from the file as it is now instead of answering from
// two texts. Positions are as ModuleText's (ModuleText.h).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "connection/virtual/core/DiskFile.h"
#include "connection/virtual/core/ModuleText.h"

namespace vc {

class PagedText {
 public:
  // kHeld: what was asked is answered from the held text (a position this
  // reader does not find at the cost of a page, and every refusal, whose
  // text describes the whole module).
  enum class Read { kDone, kHeld, kChanged };

  // The bytes a page can take: from the range's first character on, at most
  // as many as asked, and where the range ends among them.
  struct Window {
    uint64_t from = 0;       // the offset of the range's first character
    uint64_t to = 0;         // one past its last; from + bytes.size() when it ends further on
    std::string_view bytes;  // from `from` on
    uint64_t size = 0;       // of the text
  };

  // The file, to be opened by the caller; then Start.
  InFile& File() { return m_file; }
  // The snapshot's size and time taken; false when the system tells neither.
  bool Start();

  // The range from begin to end (GetTextRange's arguments), at most `most`
  // bytes of it.
  Read Page(Pos begin, Pos end, size_t most, Window* window);
  // The position of a character of the last window.
  Pos PositionAt(uint64_t offset) const;
  // A page served up to offset (one past its last character), which is
  // position after: the next page from there needs no search.
  void Resume(uint64_t offset, Pos after);

  // Lines, and the longest line without its line end, counted in one pass.
  Read Extent(uint32_t* lines, uint32_t* longest);

  // Every kEvery-th line's start is kept.
  static constexpr int64_t kEvery = 512;

 private:
  // The offset of begin, a character of the text.
  Read Locate(Pos begin, uint64_t* from);
  // One piece of the file from offset into m_piece: its size (0 at the end),
  // or false when the file changed or cannot be read.
  bool Piece(uint64_t offset, size_t* got);
  bool Unchanged() const;
  // A line's start seen: kept when it is the next kEvery-th line.
  void Keep(int64_t line, uint64_t start);
  // The same, and the furthest line known when it is the next one after it.
  void Learn(int64_t line, uint64_t start);

  InFile m_file;
  FileStamp m_stamp;
  std::vector<uint64_t> m_every{0};  // [i]: the start of line 1 + i * kEvery
  // The furthest line start known; every line before it was counted.
  int64_t m_knownLine = 1;
  uint64_t m_knownStart = 0;
  bool m_resumes = false;
  Pos m_resumeAt;
  uint64_t m_resumeOffset = 0;
  bool m_extentKnown = false;
  uint32_t m_lines = 0;
  uint32_t m_longest = 0;
  // The last window: its bytes, where it begins, and its line ends.
  std::string m_window;
  size_t m_windowSize = 0;
  uint64_t m_windowFrom = 0;
  Pos m_windowBegin;
  size_t m_windowLineEnds = 0;
  std::string m_piece;  // for passes through the file
};

}  // namespace vc
