#pragma once
// A text as the server holds it: immutable UTF-16 with two line indices, the
// editor's (lines end at LF, CR LF or a lone CR) and the controller's (a line
// ends after its LF, any CR before it included; a lone CR is a character).
// Snapshots are shared as shared_ptr<const Text>.
#include <windows.h>
#include <oleauto.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "base/com/Utf16.h"

namespace lsp {

class Text {
 public:
  Text() : Text(Utf16String()) {}
  // Both indices in one pass over the units.
  explicit Text(Utf16String units);

  static std::shared_ptr<const Text> FromUtf16(Utf16String units);
  static std::shared_ptr<const Text> FromUtf8(const std::string& utf8);  // invalid bytes become U+FFFD
  static std::shared_ptr<const Text> FromBstr(BSTR text);                // a null BSTR is empty
  // A module file's bytes read as the component reads them, with the thread's
  // ANSI code page (ISO 8859-1 on Linux); null when they do not convert.
  static std::shared_ptr<const Text> FromModuleBytes(const std::string& bytes);

  // The text with units [begin, end) replaced by the given ones (offsets
  // clamped to the text).
  std::shared_ptr<const Text> Replaced(size_t begin, size_t end, Utf16View by) const;

  const Utf16String& Units() const { return m_units; }
  Utf16View View() const { return m_units; }
  size_t Size() const { return m_units.size(); }
  std::string ToUtf8() const;

  // Editor lines from 0: their count (at least 1), the offset each starts at,
  // and where its content ends (before its line end).
  size_t LspLineCount() const { return m_lspStarts.size(); }
  size_t LspLineStart(size_t line) const { return m_lspStarts[line]; }
  size_t LspLineEnd(size_t line) const;
  size_t LspLineOf(size_t offset) const;  // the line an offset lies on

  // Controller lines from 1. A text that ends with LF (or is empty) has one
  // line more, empty, holding only the module's end point; ControllerLines
  // counts the module's lines without it.
  size_t ControllerLineCount() const { return m_ctrlStarts.size(); }
  size_t ControllerLines() const;
  size_t ControllerLineStart(size_t line) const { return m_ctrlStarts[line - 1]; }
  // The line's length in characters, its line end included.
  size_t ControllerLineLength(size_t line) const;
  size_t ControllerLineOf(size_t offset) const;  // from 1
  // Whether some line ends with CR LF.
  bool HasCrLf() const { return m_crLf; }

 private:
  Utf16String m_units;
  std::vector<size_t> m_lspStarts;
  std::vector<size_t> m_ctrlStarts;
  bool m_crLf = false;
};

using TextSnapshot = std::shared_ptr<const Text>;

}  // namespace lsp
