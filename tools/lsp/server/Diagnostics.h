#pragma once
// What textDocument/publishDiagnostics shows of one document: its sync state
// on line 1, the characters its module cannot hold, where the module stops
// reading (mapped from the controller's text to the buffer) and the edits
// the controller refused at the last push.
#include <nlohmann/json.hpp>

#include "tools/lsp/server/Documents.h"

namespace lsp {

constexpr const char* kDiagnosticSource = "robkorvo";

// The params of publishDiagnostics for d.
nlohmann::json DiagnosticsOf(const Document& d);

}  // namespace lsp
