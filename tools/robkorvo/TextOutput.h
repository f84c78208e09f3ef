#pragma once
// The module text written as it comes, page by page, so that nothing of it
// is held: UTF-8, shown escaped on a terminal (Terminal.h), as it is
// elsewhere.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "connection/common/Utf8.h"

class CTextOutput {
 public:
  CTextOutput(std::FILE* out, bool escape) : m_out(out), m_escape(escape), m_append(m_piece) {}
  CTextOutput(const CTextOutput&) = delete;
  CTextOutput& operator=(const CTextOutput&) = delete;

  // False when the stream refused the bytes.
  bool Write(const OLECHAR* text, size_t length);
  // The end of the text: what is still held goes out and the stream is
  // flushed; false when the stream refused.
  bool Finish();

  // Bytes of the text handed to the stream (before escaping).
  uint64_t Bytes() const { return m_bytes; }
  // Whether the text written so far is empty or ends with a line feed.
  bool EndsLine() const { return m_endsLine; }

 private:
  bool Put();
  // text in UTF-8, appended to the piece.
  void Convert(const OLECHAR* text, size_t length);

  std::FILE* m_out;
  bool m_escape;
  std::string m_piece;  // one page's UTF-8, reused
  CUtf8Appender m_append;
  bool m_appenderHoldsHigh = false;  // the last unit converted was a high surrogate
  // On a terminal a carriage return that ends a page waits for the next one:
  // before a line feed it is a line end, else a control to escape.
  bool m_heldReturn = false;
  uint64_t m_bytes = 0;
  bool m_endsLine = true;
};
