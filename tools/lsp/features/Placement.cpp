/*
 * Carries positions from the editor's buffer to the controller's held text, and ranges back again.
 * The JSON is checked first, OpenDocument fetches the view and its module, and Place goes from
 * buffer offset to word, across the diff, to a controller line and column. Answers return through
 * OffsetsInBuffer, which crosses the same diff backwards. Where the diff has no counterpart the
 * result is empty, not a nearby guess.
 */
#include "tools/lsp/features/Placement.h"

#include <cstdint>
#include <limits>

#include "tools/lsp/text/LineDiff.h"

namespace lsp {

namespace {

using json = nlohmann::json;

// A uinteger of the protocol: 0 to 2^31 - 1.
std::optional<uint32_t> Coordinate(const json& value) {
  // A number written 2.0 is stored as a float and refused here, though its value is whole.
  // Unsigned storage is handled apart, so a value above the int64_t range is compared as it is and
  // not converted to a negative one.
  if (!value.is_number_integer()) return std::nullopt;
  if (value.is_number_unsigned()) {
    const uint64_t n = value.get<uint64_t>();
    if (n > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return std::nullopt;
    return static_cast<uint32_t>(n);
  }
  const int64_t n = value.get<int64_t>();
  if (n < 0 || n > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<uint32_t>(n);
}

// The view's own diff when it is of its two texts; else one made here.
const LineDiff& DiffOf(const DocumentView& view, LineDiff& local) {
  // The result may refer to local, so the caller must keep local alive for as long as it uses the
  // diff.
  if (view.diff && view.diff->From() == view.held && view.diff->To() == view.buffer) return view.diff->Get();
  local = DiffForPositions(*view.held, *view.buffer);
  return local;
}

}  // namespace

std::optional<LspPosition> LspPositionOf(const json& position, std::string& why) {
  // Tested before the lookups below, because operator[] on a const object requires the key to
  // exist.
  if (!position.is_object() || !position.contains("line") || !position.contains("character")) {
    why = "a position needs a line and a character";
    return std::nullopt;
  }
  const std::optional<uint32_t> line = Coordinate(position["line"]);
  const std::optional<uint32_t> character = Coordinate(position["character"]);
  if (!line || !character) {
    why = "a position's line and character are whole numbers from 0: " + position.dump();
    return std::nullopt;
  }
  return LspPosition{*line, *character};
}

std::optional<ViewAndModule> OpenDocument(DocumentSource& source, const json& params) {
  std::optional<DocumentView> view = source.View(params.at("textDocument").at("uri").get<std::string>());
  // Place and the range functions dereference both texts without a test, so a view that lacks
  // either stops here.
  if (!view || !view->buffer || !view->held) return std::nullopt;
  std::shared_ptr<ModuleHandle> module = source.Module(view->moduleUrl);
  if (!module) return std::nullopt;
  return ViewAndModule{std::move(*view), std::move(module)};
}

std::optional<LspPosition> PositionParam(const json& params, const char* name, std::string& why) {
  const auto member = params.find(name);
  // A missing member becomes a JSON null, which LspPositionOf refuses as no object, so both cases
  // give the same reason.
  return LspPositionOf(member == params.end() ? json() : *member, why);
}

Placed Place(const DocumentView& view, const LspPosition& position) {
  Placed placed;
  const std::optional<size_t> offset = OffsetOfLsp(*view.buffer, position);
  if (!offset) {
    placed.kind = Placed::Kind::BadParams;
    placed.why = "the position " + ToJson(position).dump() + " lies inside a character";
    return placed;
  }
  LineDiff local;
  // The word is found before the diff is crossed, because offset counts in the buffer's text and
  // only the mapped result counts in the held text.
  const std::optional<size_t> held = DiffOf(view, local).MapOffset(WordPositionFor(*view.buffer, *offset));
  if (!held) return placed;  // a changed line: the controller has not seen it
  const ControllerPosition at = ControllerOfOffset(*view.held, *held);
  placed.kind = Placed::Kind::At;
  placed.at = {at.line, at.column};
  return placed;
}

std::optional<OffsetRange> OffsetsInBuffer(const DocumentView& view, const ControllerRange& range) {
  const std::optional<OffsetRange> held = OffsetsOfController(*view.held, range);
  if (!held) return std::nullopt;
  LineDiff local;
  return DiffOf(view, local).MapRangeBack(*held);
}

std::optional<LspRange> RangeInBuffer(const DocumentView& view, const ControllerRange& range) {
  const std::optional<OffsetRange> buffer = OffsetsInBuffer(view, range);
  if (!buffer) return std::nullopt;
  return LspRangeOfOffsets(*view.buffer, *buffer);
}

std::optional<LspRange> RangeInText(const Text& text, const ControllerRange& range) {
  return LspRangeOfController(text, range);
}

json ToJson(const LspPosition& position) { return {{"line", position.line}, {"character", position.character}}; }

json ToJson(const LspRange& range) { return {{"start", ToJson(range.start)}, {"end", ToJson(range.end)}}; }

}  // namespace lsp
