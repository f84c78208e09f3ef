/*
 * One pass over the units fills two ascending tables of line starts, and the line queries are
 * answered from them by index or binary search. The factories convert their input to UTF-16 and
 * end in FromUtf16. An edit builds a new Text with new tables, so offsets and lines taken from a
 * snapshot stay valid for it.
 */
#include "tools/lsp/text/Text.h"

#include <algorithm>
#include <climits>

#include "connection/common/Utf8.h"

namespace lsp {

namespace {

// The index of the last start at or before offset (starts[0] is 0).
size_t LineOf(const std::vector<size_t>& starts, size_t offset) {
  // An offset equal to a start belongs to the line that begins there: with starts {0, 3}, offset 2
  // is on index 0 and offset 3 on index 1.
  return static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin()) - 1;
}

}  // namespace

Text::Text(Utf16String units) : m_units(std::move(units)) {
  m_lspStarts.push_back(0);
  m_ctrlStarts.push_back(0);
  const size_t n = m_units.size();
  bool crLf = false;
  for (size_t i = 0; i < n; ++i) {
    const OLECHAR c = m_units[i];
    if (c == u'\n') {
      m_lspStarts.push_back(i + 1);
      m_ctrlStarts.push_back(i + 1);
    } else if (c == u'\r') {
      // A CR before an LF leaves the new line to the LF, or the pair would count as two line ends.
      // "a\rb\r\nc" gives editor starts 0, 2, 5 and controller starts 0, 5.
      if (i + 1 == n || m_units[i + 1] != u'\n')
        m_lspStarts.push_back(i + 1);
      else
        crLf = true;
    }
  }
  m_crLf = crLf;
}

std::shared_ptr<const Text> Text::FromUtf16(Utf16String units) {
  return std::make_shared<const Text>(std::move(units));
}

std::shared_ptr<const Text> Text::FromUtf8(const std::string& utf8) { return FromUtf16(::FromUtf8(utf8)); }

std::shared_ptr<const Text> Text::FromBstr(BSTR text) { return FromUtf16(Utf16String(BstrView(text))); }

std::shared_ptr<const Text> Text::FromModuleBytes(const std::string& bytes) {
  // MultiByteToWideChar fails on a length of 0, so an empty file is handled apart and is not
  // reported as unconvertible.
  if (bytes.empty()) return FromUtf16(Utf16String());
  if (bytes.size() > static_cast<size_t>(INT_MAX)) return nullptr;
  const int size = static_cast<int>(bytes.size());
  const int length = MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
  if (length <= 0) return nullptr;
  Utf16String units(static_cast<size_t>(length), OLECHAR(0));
  if (MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, units.data(), length) != length) return nullptr;
  return FromUtf16(std::move(units));
}

std::shared_ptr<const Text> Text::Replaced(size_t begin, size_t end, Utf16View by) const {
  end = std::min(end, m_units.size());
  // Clamping begin to the clamped end keeps end - begin from wrapping; a begin past end becomes an
  // insertion at end.
  begin = std::min(begin, end);
  Utf16String units;
  units.reserve(m_units.size() - (end - begin) + by.size());
  units.append(m_units, 0, begin).append(by).append(m_units, end, Utf16String::npos);
  return FromUtf16(std::move(units));
}

std::string Text::ToUtf8() const { return ::ToUtf8(m_units); }

size_t Text::LspLineEnd(size_t line) const {
  if (line + 1 == m_lspStarts.size()) return m_units.size();
  size_t end = m_lspStarts[line + 1] - 1;  // the line end's last unit
  // The test against the line's start keeps an LF at offset 0 from reading the unit before the
  // text.
  if (m_units[end] == u'\n' && end > m_lspStarts[line] && m_units[end - 1] == u'\r') --end;
  return end;
}

size_t Text::LspLineOf(size_t offset) const { return LineOf(m_lspStarts, offset); }

size_t Text::ControllerLines() const {
  const bool endsOnLineEnd = m_ctrlStarts.back() == m_units.size();
  return endsOnLineEnd ? m_ctrlStarts.size() - 1 : m_ctrlStarts.size();
}

size_t Text::ControllerLineLength(size_t line) const {
  const size_t end = line < m_ctrlStarts.size() ? m_ctrlStarts[line] : m_units.size();
  return end - m_ctrlStarts[line - 1];
}

size_t Text::ControllerLineOf(size_t offset) const { return LineOf(m_ctrlStarts, offset) + 1; }

}  // namespace lsp
