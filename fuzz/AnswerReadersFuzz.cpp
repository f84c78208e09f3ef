// Arbitrary text through every answer reader of the table. The first byte
// chooses the reader, the second how the rest becomes UTF-16 (high bit set:
// byte pairs, little-endian; clear: one character per byte, which makes the
// grammars' punctuation and digits easy to reach).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/ReaderTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t rows = static_cast<size_t>(ReaderRowsEnd() - ReaderRowsBegin());
  const CReaderRow& row = ReaderRowsBegin()[data[0] % rows];
  const bool pairs = (data[1] & 0x80) != 0;
  data += 2;
  size -= 2;
  // Exactly as long as the input, so a read past the end is caught.
  std::vector<OLECHAR> text;
  if (pairs) {
    for (size_t i = 0; i + 1 < size; i += 2) text.push_back(static_cast<OLECHAR>(data[i] | (data[i + 1] << 8)));
  } else {
    for (size_t i = 0; i < size; ++i) text.push_back(static_cast<OLECHAR>(data[i]));
  }
  row.read(Utf16View(text.data(), text.size()));
  return 0;
}
