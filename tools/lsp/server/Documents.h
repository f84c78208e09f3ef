#pragma once
// The open documents: each editor buffer as immutable snapshots, the
// controller's text the server holds of its module, the sync state and what
// the diagnostics show. The reader thread applies changes; the worker reads
// copies and writes back what the controller said. One mutex guards all.
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tools/lsp/controller/ControllerTerms.h"
#include "tools/lsp/features/DocumentView.h"
#include "tools/lsp/text/Positions.h"
#include "tools/lsp/text/PushPlan.h"
#include "tools/lsp/text/Text.h"
#include "tools/lsp/workspace/Binding.h"
#include "tools/lsp/workspace/Decisions.h"

namespace lsp {

struct PlacedDiagnostic {
  LspRange range;
  Severity severity = Severity::Error;
  std::string message;
};

// Where the module stops reading, in the held text's terms, mapped to the
// buffer when published.
struct ReadabilityStop {
  TextSnapshot held;
  ControllerPosition where;
  std::string message;
};

struct Document {
  std::string uri;  // as the client sent it
  Binding binding;
  int version = 0;
  TextSnapshot buffer;
  TextSnapshot held;  // the controller's text at cc; null when it has no such module
  ULONG cc = 0;
  SyncState state = SyncState::Clean;
  std::string fileText;  // UTF-8: the file as the server last read or wrote it
  // The server rewrote the file under the open buffer: a change that does
  // not make the buffer the file's text was made on the old text.
  bool fileRewritten = false;
  std::optional<Notice> notice;
  std::vector<PlacedDiagnostic> refusals;  // in the buffer saved
  std::optional<ReadabilityStop> readability;
  std::vector<PushEdit> forceRest;                                // the edits a refusal stopped, for "Write with Force"
  std::optional<std::chrono::steady_clock::time_point> checkDue;  // the debounced local checks
  std::shared_ptr<const DiffOnDemand> diff;                       // held -> buffer, when both are current
};

class Documents {
 public:
  void Open(Document document);
  void Close(const std::string& uri);
  // An incremental or whole change; false when the document is not open or a
  // range does not fit (the change is dropped and the next save reads the file).
  bool Change(const std::string& uri, int version,
              const std::vector<std::pair<std::optional<LspRange>, Utf16String>>& changes,
              std::chrono::steady_clock::time_point due);

  std::optional<Document> Get(const std::string& uri) const;
  // Runs update on the document under the lock; false when it is not open.
  template <class Change>
  bool Update(const std::string& uri, Change update) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_open.find(uri);
    if (found == m_open.end()) return false;
    update(found->second);
    found->second.diff.reset();
    return true;
  }
  std::vector<std::string> Uris() const;
  // The documents whose local checks are due at now; their due time is cleared.
  std::vector<std::string> TakeDue(std::chrono::steady_clock::time_point now);
  std::optional<DocumentView> View(const std::string& uri);

 private:
  mutable std::mutex m_mutex;
  std::map<std::string, Document> m_open;
};

}  // namespace lsp
