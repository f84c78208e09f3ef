#include "tools/lsp/features/Features.h"

#include <optional>
#include <string>
#include <vector>

#include "connection/common/Utf8.h"
#include "tools/lsp/features/HoverMarkdown.h"
#include "tools/lsp/features/Placement.h"
#include "tools/lsp/rpc/ErrorCode.h"

namespace lsp {

namespace {

// What a handler is asked with, besides the params.
struct Asked {
  DocumentSource& source;
  Log* log;
  const char* method;
};

void Note(const Asked& asked, LogLevel level, const std::string& text) {
  if (asked.log != nullptr && asked.log->Enabled(level))
    asked.log->Write(level, std::string(asked.method) + ": " + text);
}

// Answers for the outcomes that end a request before its result: a cancel,
// a deadline, a failure. True when it answered. Nothing there is only noted.
bool Ended(const Asked& asked, const Status& status, const Replier& reply) {
  switch (status.outcome) {
    case Outcome::Cancelled:
      reply.Error(ErrorCode::RequestCancelled, "cancelled");
      return true;
    case Outcome::TimedOut:
    case Outcome::Failed:
      Note(asked, LogLevel::Warn, status.text);
      reply.Error(ErrorCode::RequestFailed, status.text);
      return true;
    case Outcome::Nothing:
      Note(asked, LogLevel::Debug, "nothing there: " + status.text);
      return false;
    case Outcome::Ok:
      return false;
  }
  return false;
}

// True when the answer describes another text than the view's: the
// controller's count moved, and the answer is dropped.
bool Moved(const Asked& asked, ULONG cc, const DocumentView& view) {
  if (cc == view.cc) return false;
  Note(asked, LogLevel::Info,
       "dropped, the controller's count is " + std::to_string(cc) + ", the document's " + std::to_string(view.cc));
  return true;
}

// A request about one position of one document, placed in the controller's
// text; the handler asks the query and answers.
struct AtPosition {
  ViewAndModule document;
  ControllerPosition at;
};

// Null when the document or the place has no answer; an error for bad
// params or a cancel before the start.
std::optional<AtPosition> Start(const Asked& asked, const json& params, const Replier& reply) {
  std::string why;
  const std::optional<LspPosition> position = PositionParam(params, "position", why);
  if (!position) {
    reply.Error(ErrorCode::InvalidParams, why);
    return std::nullopt;
  }
  if (reply.Cancel().IsSet()) {
    reply.Error(ErrorCode::RequestCancelled, "cancelled");
    return std::nullopt;
  }
  std::optional<ViewAndModule> document = OpenDocument(asked.source, params);
  if (!document) {
    reply.Result(nullptr);
    return std::nullopt;
  }
  const Placed placed = Place(document->view, *position);
  if (placed.kind == Placed::Kind::BadParams) {
    reply.Error(ErrorCode::InvalidParams, placed.why);
    return std::nullopt;
  }
  if (placed.kind == Placed::Kind::Nowhere) {
    reply.Result(nullptr);
    return std::nullopt;
  }
  return AtPosition{std::move(*document), placed.at};
}

// The declaration's place in its owner's working copy: through this view
// for this module, through the owner's view when it is open, else in the
// owner's held text, which its working copy is taken to equal.
std::optional<json> Location(DocumentSource& source, const DocumentView& view, const DefinitionResult& d) {
  const std::string& owner = *d.moduleUrl;
  if (owner == view.moduleUrl) {
    if (d.ownerCc != view.cc) return std::nullopt;
    const std::optional<LspRange> range = RangeInBuffer(view, d.range);
    if (!range) return std::nullopt;
    return json{{"uri", view.uri}, {"range", ToJson(*range)}};
  }
  const std::optional<std::string> uri = source.UriForModule(owner);
  if (!uri) return std::nullopt;
  std::optional<LspRange> range;
  if (const std::optional<DocumentView> open = source.View(*uri); open && open->moduleUrl == owner) {
    if (open->cc != d.ownerCc || !open->held || !open->buffer) return std::nullopt;
    range = RangeInBuffer(*open, d.range);
  } else if (const TextSnapshot held = source.HeldText(owner, d.ownerCc)) {
    range = RangeInText(*held, d.range);
  }
  if (!range) return std::nullopt;
  return json{{"uri", *uri}, {"range", ToJson(*range)}};
}

void Definition(const Asked& asked, const json& params, const Replier& reply) {
  const std::optional<AtPosition> request = Start(asked, params, reply);
  if (!request) return;
  const DocumentView& view = request->document.view;
  const DefinitionResult d = request->document.module->Definition(request->at, &reply.Cancel());
  if (Ended(asked, d.status, reply)) return;
  if (!d.status.Ok() || !d.moduleUrl || Moved(asked, d.cc, view)) return reply.Result(nullptr);
  const std::optional<json> location = Location(asked.source, view, d);
  reply.Result(location ? *location : json());
}

void Hover(const Asked& asked, const json& params, const Replier& reply) {
  const std::optional<AtPosition> request = Start(asked, params, reply);
  if (!request) return;
  const DocumentView& view = request->document.view;
  const HoverResult h = request->document.module->Hover(request->at, &reply.Cancel());
  if (Ended(asked, h.status, reply)) return;
  if (!h.found || Moved(asked, h.cc, view)) return reply.Result(nullptr);
  json hover = {{"contents", {{"kind", "markdown"}, {"value", HoverMarkdown(h)}}}};
  if (const std::optional<LspRange> range = RangeInBuffer(view, h.range)) hover["range"] = ToJson(*range);
  reply.Result(std::move(hover));
}

void SignatureHelp(const Asked& asked, const json& params, const Replier& reply) {
  const std::optional<AtPosition> request = Start(asked, params, reply);
  if (!request) return;
  const SignatureResult s = request->document.module->Signature(request->at, &reply.Cancel());
  if (Ended(asked, s.status, reply)) return;
  if (!s.found || Moved(asked, s.cc, request->document.view)) return reply.Result(nullptr);
  json parameters = json::array();
  for (const auto& [begin, end] : s.parameters) parameters.push_back({{"label", {begin, end}}});
  json signature = {{"label", ToUtf8(s.label)}, {"parameters", std::move(parameters)}};
  json help = {{"activeSignature", 0}};
  if (s.active) {
    signature["activeParameter"] = *s.active;
    help["activeParameter"] = *s.active;
  }
  help["signatures"] = json::array({std::move(signature)});
  reply.Result(std::move(help));
}

// The ranges around one place, outermost last, as nested SelectionRanges;
// those a changed line touches are left out, so each still holds the one
// before. Nullopt when none is left.
std::optional<json> Nested(const DocumentView& view, const std::vector<ControllerRange>& ranges) {
  json nested;
  std::optional<LspRange> outer;
  for (auto r = ranges.rbegin(); r != ranges.rend(); ++r) {
    const std::optional<LspRange> range = RangeInBuffer(view, *r);
    if (!range || (outer && *outer == *range)) continue;
    json next = {{"range", ToJson(*range)}};
    if (outer) next["parent"] = std::move(nested);
    nested = std::move(next);
    outer = range;
  }
  if (!outer) return std::nullopt;
  return nested;
}

// One answer per position, in order; a position with nothing around it
// answers the empty range at itself. Null when none has anything.
void SelectionRange(const Asked& asked, const json& params, const Replier& reply) {
  const json& positions = params.at("positions");
  if (!positions.is_array()) return reply.Error(ErrorCode::InvalidParams, "positions is a list of positions");
  std::vector<LspPosition> points;
  for (const json& p : positions) {
    std::string why;
    const std::optional<LspPosition> position = LspPositionOf(p, why);
    if (!position) return reply.Error(ErrorCode::InvalidParams, why);
    points.push_back(*position);
  }
  if (reply.Cancel().IsSet()) return reply.Error(ErrorCode::RequestCancelled, "cancelled");
  const std::optional<ViewAndModule> document = OpenDocument(asked.source, params);
  if (!document) return reply.Result(nullptr);
  const DocumentView& view = document->view;
  json answers = json::array();
  bool any = false;
  for (const LspPosition& position : points) {
    const Placed placed = Place(view, position);
    if (placed.kind == Placed::Kind::BadParams) return reply.Error(ErrorCode::InvalidParams, placed.why);
    std::optional<json> nested;
    if (placed.kind == Placed::Kind::At) {
      const RangesResult r = document->module->SelectionRanges(placed.at, &reply.Cancel());
      if (Ended(asked, r.status, reply)) return;
      if (r.status.Ok() && !Moved(asked, r.cc, view)) nested = Nested(view, r.ranges);
    }
    any = any || nested.has_value();
    // The point where the editor asked, as the buffer holds it.
    const LspPosition at = LspOfOffset(*view.buffer, *OffsetOfLsp(*view.buffer, position));
    answers.push_back(nested ? *nested : json{{"range", ToJson(LspRange{at, at})}});
  }
  reply.Result(any ? std::move(answers) : json());
}

// Each range over more than one line of the buffer, by its lines.
void FoldingRange(const Asked& asked, const json& params, const Replier& reply) {
  if (reply.Cancel().IsSet()) return reply.Error(ErrorCode::RequestCancelled, "cancelled");
  const std::optional<ViewAndModule> document = OpenDocument(asked.source, params);
  if (!document) return reply.Result(nullptr);
  const DocumentView& view = document->view;
  const RangesResult r = document->module->FoldingRanges(&reply.Cancel());
  if (Ended(asked, r.status, reply)) return;
  if (!r.status.Ok() || Moved(asked, r.cc, view)) return reply.Result(nullptr);
  json folds = json::array();
  for (const ControllerRange& ctl : r.ranges) {
    const std::optional<OffsetRange> range = OffsetsInBuffer(view, ctl);
    if (!range || range->end <= range->begin) continue;
    const size_t first = view.buffer->LspLineOf(range->begin), last = view.buffer->LspLineOf(range->end - 1);
    if (last > first) folds.push_back({{"startLine", first}, {"endLine", last}});
  }
  reply.Result(std::move(folds));
}

using Handler = void (*)(const Asked&, const json&, const Replier&);

const struct {
  const char* method;
  Handler handler;
} kFeatures[] = {
    {"textDocument/definition", Definition},
    {"textDocument/declaration", Definition},
    {"textDocument/hover", Hover},
    {"textDocument/signatureHelp", SignatureHelp},
    {"textDocument/selectionRange", SelectionRange},
    {"textDocument/foldingRange", FoldingRange},
};

}  // namespace

void RegisterFeatures(MethodTable& methods, DocumentSource& source, Log* log) {
  for (const auto& feature : kFeatures) {
    const Handler handler = feature.handler;
    const Asked asked{source, log, feature.method};
    methods.OnRequest(feature.method, Lane::Interactive,
                      [asked, handler](const json& params, const Replier& reply) { handler(asked, params, reply); });
  }
}

json FeatureCapabilities() {
  return {
      {"definitionProvider", true},     {"declarationProvider", true},
      {"hoverProvider", true},          {"signatureHelpProvider", {{"triggerCharacters", {" ", ",", "("}}}},
      {"selectionRangeProvider", true}, {"foldingRangeProvider", true},
  };
}

}  // namespace lsp
