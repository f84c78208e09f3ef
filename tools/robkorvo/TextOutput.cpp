#include "tools/robkorvo/TextOutput.h"

#include "tools/robkorvo/Terminal.h"

bool CTextOutput::Write(const OLECHAR* text, size_t length) {
  m_piece.clear();
  if (m_heldReturn) m_piece.push_back('\r');
  m_heldReturn = false;
  m_append.Append(text, length);
  if (m_escape && !m_piece.empty() && m_piece.back() == '\r') {
    m_piece.pop_back();
    m_heldReturn = true;
  }
  return Put();
}

bool CTextOutput::Finish() {
  m_piece.clear();
  if (m_heldReturn) m_piece.push_back('\r');
  m_heldReturn = false;
  m_append.Finish();
  return Put() && std::fflush(m_out) == 0;
}

bool CTextOutput::Put() {
  if (m_piece.empty()) return true;
  m_bytes += m_piece.size();
  m_endsLine = m_piece.back() == '\n';
  if (!m_escape) return std::fwrite(m_piece.data(), 1, m_piece.size(), m_out) == m_piece.size();
  const std::string shown = EscapeControls(m_piece);
  return std::fwrite(shown.data(), 1, shown.size(), m_out) == shown.size();
}
