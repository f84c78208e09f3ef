/*
 * Keeps the open documents by uri and applies the editor's changes to them. Methods lock the one
 * mutex and hand out copies, so callers hold no reference into the map. Change builds a new text
 * beside the current one, and View caches a diff that Change drops again.
 */
#include "tools/lsp/server/Documents.h"

namespace lsp {

void Documents::Open(Document document) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Copied first, because the move below may empty document.uri. Opening a uri again replaces its
  // whole state.
  std::string uri = document.uri;
  m_open[uri] = std::move(document);
}

void Documents::Close(const std::string& uri) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_open.erase(uri);
}

bool Documents::Change(const std::string& uri, int version,
                       const std::vector<std::pair<std::optional<LspRange>, Utf16String>>& changes,
                       std::chrono::steady_clock::time_point due) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto found = m_open.find(uri);
  if (found == m_open.end()) return false;
  Document& d = found->second;
  // Edits go to a local snapshot, so a range that does not fit returns with buffer and version
  // untouched. Each range is resolved against the text left by the change before it.
  TextSnapshot text = d.buffer;
  for (const auto& [range, units] : changes) {
    if (!range) {
      text = Text::FromUtf16(units);
      continue;
    }
    const std::optional<size_t> begin = OffsetOfLsp(*text, range->start);
    const std::optional<size_t> end = OffsetOfLsp(*text, range->end);
    if (!begin || !end || *end < *begin) return false;
    text = text->Replaced(*begin, *end, units);
  }
  d.buffer = std::move(text);
  d.version = version;
  // Checked once, at the first change applied after the rewrite: a buffer equal to fileText has
  // caught up with the file, anything else becomes a conflict.
  if (d.fileRewritten) {
    d.fileRewritten = false;
    if (d.buffer->ToUtf8() != d.fileText) {
      d.state = SyncState::Conflict;
      d.notice = NoticeOf(SyncState::Conflict, d.cc);
    }
  }
  d.diff.reset();
  // Overwrites an earlier due time, so a burst of changes leads to one check.
  d.checkDue = due;
  return true;
}

std::optional<Document> Documents::Get(const std::string& uri) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto found = m_open.find(uri);
  if (found == m_open.end()) return std::nullopt;
  return found->second;
}

std::vector<std::string> Documents::Uris() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<std::string> uris;
  for (const auto& entry : m_open) uris.push_back(entry.first);
  return uris;
}

std::vector<std::string> Documents::TakeDue(std::chrono::steady_clock::time_point now) {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<std::string> due;
  for (auto& [uri, d] : m_open) {
    if (d.checkDue && *d.checkDue <= now) {
      d.checkDue.reset();
      due.push_back(uri);
    }
  }
  return due;
}

std::optional<DocumentView> Documents::View(const std::string& uri) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto found = m_open.find(uri);
  if (found == m_open.end() || !found->second.binding.bound || !found->second.held) return std::nullopt;
  Document& d = found->second;
  // Built at the first view and shared by later ones until a change or update resets it.
  if (!d.diff) d.diff = std::make_shared<const DiffOnDemand>(d.held, d.buffer);
  return DocumentView{d.uri, d.binding.url, d.buffer, d.held, d.cc, d.diff};
}

}  // namespace lsp
