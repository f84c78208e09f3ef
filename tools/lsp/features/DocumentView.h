#pragma once
// What the editor features read of one open document, and where they find
// it: the editor's buffer, the controller's text the server holds with its
// count, and the diff between the two that positions cross. Documents
// (open, change, save, poll) keep these; the features only read them, on
// the worker, and take the newest view for each request.
#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "tools/lsp/controller/ControllerLink.h"
#include "tools/lsp/controller/ModuleHandle.h"
#include "tools/lsp/text/LineDiff.h"
#include "tools/lsp/text/Text.h"

namespace lsp {

struct DocumentView {
  std::string uri;        // exactly as the client sent it, for answers
  std::string moduleUrl;  // the module it is bound to
  TextSnapshot buffer;    // the editor's text, newest version
  TextSnapshot held;      // the controller's text at cc
  ULONG cc = 0;
  std::shared_ptr<const DiffOnDemand> diff;  // held -> buffer
};

class DocumentSource {
 public:
  virtual ~DocumentSource() = default;
  // The newest view of an open, bound document; nullopt otherwise.
  virtual std::optional<DocumentView> View(const std::string& uri) = 0;
  // The helper bound to a module (the open document's, or a declaration's
  // owner); null when it cannot be bound.
  virtual std::shared_ptr<ModuleHandle> Module(const std::string& moduleUrl) = 0;
  // The URI of a module's working copy, pulled from the controller first
  // when it is not on disk; nullopt when the module has none.
  virtual std::optional<std::string> UriForModule(const std::string& moduleUrl) = 0;
  // The controller's text of a module at a count, for mapping a result in
  // another module's working copy; null when it cannot be read.
  virtual TextSnapshot HeldText(const std::string& moduleUrl, ULONG cc) = 0;
};

}  // namespace lsp
