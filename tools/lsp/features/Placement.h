#pragma once
// Where an editor request's position lands: the newest view of its
// document, the buffer offset, the word there, and that place in the
// controller's text through the diff. Ranges of answers go the other way.
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>

#include "tools/lsp/controller/ControllerTerms.h"
#include "tools/lsp/features/DocumentView.h"
#include "tools/lsp/text/Positions.h"

namespace lsp {

// The editor's position as the params carry it; nullopt with why when it
// is missing or no position (a negative or fractional number, not a number).
std::optional<LspPosition> LspPositionOf(const nlohmann::json& position, std::string& why);
// The same of a member of the params (the single position of a request).
std::optional<LspPosition> PositionParam(const nlohmann::json& params, const char* name, std::string& why);

struct Placed {
  enum class Kind {
    At,         // at a controller position
    Nowhere,    // no view, no helper, or a changed line: the answer is null
    BadParams,  // why says what
  };
  Kind kind = Kind::Nowhere;
  ControllerPosition at;
  std::string why;
};

// The document's newest view and its module's helper; nullopt when the
// document is not open and bound, or its module cannot be bound. Params
// without a textDocument's uri throw, and are answered as invalid.
struct ViewAndModule {
  DocumentView view;
  std::shared_ptr<ModuleHandle> module;
};
std::optional<ViewAndModule> OpenDocument(DocumentSource& source, const nlohmann::json& params);

// A buffer position placed in the controller's text of the view: on the
// word it ends, then across the diff.
Placed Place(const DocumentView& view, const LspPosition& position);

// A controller range of the view's held text in the editor's buffer;
// nullopt when it names no characters or a changed line touches it.
std::optional<OffsetRange> OffsetsInBuffer(const DocumentView& view, const ControllerRange& range);
std::optional<LspRange> RangeInBuffer(const DocumentView& view, const ControllerRange& range);
// A controller range of a text taken as the editor shows it (no diff).
std::optional<LspRange> RangeInText(const Text& text, const ControllerRange& range);

nlohmann::json ToJson(const LspPosition& position);
nlohmann::json ToJson(const LspRange& range);

}  // namespace lsp
