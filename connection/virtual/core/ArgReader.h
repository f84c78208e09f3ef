#pragma once
// Strict reading of a request's argument string, on the wire cursor.
//
// Keywords and separators must stand exactly as the component writes them;
// where it writes a blank, any run of white space is taken (as a blank in a
// scan format would), but at least one is needed between two tokens. Numbers
// are read more strictly than a scan format reads them: an optional '-' and
// one to ten digits whose value fits 32 bits signed. A number that would wrap
// is malformed, not another number.
#include <cstdint>

#include "connection/virtual/core/ModuleText.h"
#include "connection/virtual/core/VcText.h"
#include "base/wire/Scanner.h"

namespace vc {

class ArgReader {
 public:
  explicit ArgReader(TextView args) : m_cursor(args) {}

  // White space before a token; Blank needs at least one character of it.
  void SkipSpace() { m_cursor.SkipSpace(); }
  bool Blank();
  bool Literal(TextView text) { return m_cursor.Literal(text); }
  bool Char(char16_t c) { return m_cursor.Literal(c); }
  bool Int(int32_t* value);
  // "line,col"
  bool Position(Pos* pos);
  // A run of characters that are not white space.
  bool Word(TextView* word) { return m_cursor.ReadWord(*word); }
  // Nothing left but white space.
  bool AtEnd() {
    m_cursor.SkipSpace();
    return m_cursor.Rest().empty();
  }
  TextView Rest() const { return m_cursor.Rest(); }
  void Advance(size_t count) { m_cursor.Advance(count); }

 private:
  WireCursor<char16_t> m_cursor;
};

}  // namespace vc
