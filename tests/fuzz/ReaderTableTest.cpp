// Every reader of the fuzz table over its seeds cut at every position, and
// with one character changed at every position: the readers' contracts hold
// and the sanitizer builds see no read past the answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/ReaderTable.h"

namespace {

// Exactly as long as the text, on the heap, so a read past the end is caught.
void ReadExact(const CReaderRow& row, const std::vector<OLECHAR>& text) {
  std::vector<OLECHAR> exact(text.begin(), text.end());
  exact.shrink_to_fit();
  row.read(Utf16View(exact.data(), exact.size()));
}

TEST(ReaderTableTest, EveryReaderTakesEveryCutAndEveryChangedCharacter) {
  const OLECHAR kReplacements[] = {OLECHAR(0), OLECHAR(' '), OLECHAR('-'), OLECHAR('9'), OLECHAR('"'), OLECHAR(0xFFFF)};
  size_t runs = 0;
  for (const CReaderRow* row = ReaderRowsBegin(); row != ReaderRowsEnd(); ++row) {
    ASSERT_NE(row->seeds, nullptr) << row->name;
    for (const char* const* seed = row->seeds; *seed != nullptr; ++seed) {
      const std::string ascii(*seed);
      const std::vector<OLECHAR> whole(ascii.begin(), ascii.end());
      for (size_t cut = 0; cut <= whole.size(); ++cut, ++runs) {
        ReadExact(*row, std::vector<OLECHAR>(whole.begin(), whole.begin() + cut));
      }
      for (size_t at = 0; at < whole.size(); ++at) {
        for (OLECHAR replacement : kReplacements) {
          std::vector<OLECHAR> changed = whole;
          changed[at] = replacement;
          ReadExact(*row, changed);
          ++runs;
        }
      }
    }
  }
  EXPECT_GT(runs, 0u);
}

}  // namespace
