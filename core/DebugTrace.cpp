/*
 * Writes a failure message and its source path to the debug output, using only a stack buffer.
 */
#include "core/DebugTrace.h"

void RobDebugTrace(const OLECHAR* message, const char* sourcePath) noexcept {
  OutputDebugStringW(OLESTR("ReleaseErrorTrace: \nFile: "));
  // The path in pieces, widened without the heap.
  OLECHAR piece[128];
  size_t used = 0;
  for (const char* p = sourcePath; *p != 0; ++p) {
    piece[used++] = static_cast<OLECHAR>(static_cast<unsigned char>(*p));
    // One slot is kept for the terminator: a path of 200 characters goes out as 127 and then 73.
    if (used == sizeof(piece) / sizeof(piece[0]) - 1) {
      piece[used] = 0;
      OutputDebugStringW(piece);
      used = 0;
    }
  }
  piece[used] = 0;
  OutputDebugStringW(piece);
  OutputDebugStringW(OLESTR("\nError: "));
  OutputDebugStringW(message);
  OutputDebugStringW(OLESTR("\n"));
}
