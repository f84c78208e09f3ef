/*
 * Extracts the change count from an answer's text, or kNoChangeCount if there is none to read.
 */
#include "core/wire/ChangeCount.h"

#include "base/wire/Scanner.h"

ULONG ParseChangeCount(Utf16View answer) {
  static constexpr Utf16View kMarker = OLESTR("-CC ");
  const Utf16View view = UpToNull(answer);
  const size_t at = view.find(kMarker);
  if (at == view.npos) return kNoChangeCount;
  ULONG count = kNoChangeCount;
  // Only the first marker is tried: "-CC x -CC 5" gives kNoChangeCount, not 5.
  if (WireScan(view.substr(at), WIRE_SCAN_FORMAT("-CC %lu"), &count) != 1) return kNoChangeCount;
  return count;
}
