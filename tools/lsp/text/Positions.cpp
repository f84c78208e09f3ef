/*
 * Editor and controller positions are converted into each other by way of an offset into the text,
 * not directly. Editor positions are clamped into the text, while a controller position must name
 * a character or the end point or it is refused. The range functions convert both ends with the
 * point functions and add the step between an exclusive end and an inclusive last character.
 */
#include "tools/lsp/text/Positions.h"

#include <algorithm>

#include "tools/lsp/text/Surrogates.h"

namespace lsp {

namespace {

bool IsNameCharacter(OLECHAR c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

}  // namespace

std::optional<size_t> OffsetOfLsp(const Text& text, LspPosition p) {
  if (p.line >= text.LspLineCount()) return text.Size();
  const size_t start = text.LspLineStart(p.line);
  const size_t end = text.LspLineEnd(p.line);
  const size_t offset = std::min(start + p.character, end);
  const Utf16View units = text.View();
  // The offset is already clamped to the line's end here, so a column past the end is not mistaken
  // for a split pair. The test against units.size() keeps the text's end from being read as a
  // unit.
  if (offset > start && offset < units.size() && IsHighSurrogate(units[offset - 1]) && IsLowSurrogate(units[offset]))
    return std::nullopt;
  return offset;
}

LspPosition LspOfOffset(const Text& text, size_t offset) {
  offset = std::min(offset, text.Size());
  const size_t line = text.LspLineOf(offset);
  const size_t start = text.LspLineStart(line);
  const size_t character = std::min(offset, text.LspLineEnd(line)) - start;
  return {static_cast<uint32_t>(line), static_cast<uint32_t>(character)};
}

std::optional<size_t> OffsetOfController(const Text& text, ControllerPosition p) {
  if (p.line < 1 || p.column < 0 || static_cast<size_t>(p.line) > text.ControllerLineCount()) return std::nullopt;
  const size_t line = static_cast<size_t>(p.line);
  const size_t column = static_cast<size_t>(p.column);
  if (column < text.ControllerLineLength(line)) return text.ControllerLineStart(line) + column;
  if (p == EndPoint(text)) return text.Size();
  return std::nullopt;
}

ControllerPosition ControllerOfOffset(const Text& text, size_t offset) {
  offset = std::min(offset, text.Size());
  const size_t line = text.ControllerLineOf(offset);
  return {static_cast<LONG>(line), static_cast<LONG>(offset - text.ControllerLineStart(line))};
}

ControllerPosition EndPoint(const Text& text) { return ControllerOfOffset(text, text.Size()); }

std::optional<ControllerRange> ControllerRangeOfLsp(const Text& text, const LspRange& range) {
  const std::optional<size_t> begin = OffsetOfLsp(text, range.start);
  const std::optional<size_t> end = OffsetOfLsp(text, range.end);
  if (!begin || !end || *end < *begin) return std::nullopt;
  return ControllerRangeOfOffsets(text, {*begin, *end});
}

ControllerRange ControllerRangeOfOffsets(const Text& text, OffsetRange range) {
  const ControllerPosition first = ControllerOfOffset(text, range.begin);
  // At a line's start the column becomes -1: the empty range at offset 3 of "ab\ncd" is {(2, 0),
  // (2, -1)}.
  if (range.end <= range.begin) return {first, {first.line, first.column - 1}};
  return {first, ControllerOfOffset(text, range.end - 1)};
}

std::optional<OffsetRange> OffsetsOfController(const Text& text, const ControllerRange& range) {
  if (range.IsNone()) return std::nullopt;
  const std::optional<size_t> begin = OffsetOfController(text, range.first);
  if (!begin) return std::nullopt;
  // Just after the last character; for column -1, the line's start (a
  // character or the end point).
  std::optional<size_t> end;
  if (range.last.column >= 0) {
    const std::optional<size_t> last = OffsetOfController(text, range.last);
    // The end point also converts, to the text's size, but it cannot be a last character: adding 1
    // would put the end outside the text.
    if (last && *last < text.Size()) end = *last + 1;
  } else if (range.last.column == -1) {
    end = OffsetOfController(text, {range.last.line, 0});
  }
  // An empty range passes because its end equals its begin: {(1, 1), (1, 0)} gives [1, 1). A last
  // column below -1 leaves end unset and is refused here.
  if (!end || *end < *begin) return std::nullopt;
  return OffsetRange{*begin, *end};
}

std::optional<LspRange> LspRangeOfController(const Text& text, const ControllerRange& range) {
  const std::optional<OffsetRange> offsets = OffsetsOfController(text, range);
  if (!offsets) return std::nullopt;
  return LspRangeOfOffsets(text, *offsets);
}

LspRange LspRangeOfOffsets(const Text& text, OffsetRange range) {
  return {LspOfOffset(text, range.begin), LspOfOffset(text, range.end)};
}

RobPosExt ToRobPosExt(const ControllerRange& range) {
  RobPosExt out;
  out.startPos.line = static_cast<ULONG>(range.first.line);
  out.startPos.col = static_cast<ULONG>(range.first.column);
  out.endPos.line = static_cast<ULONG>(range.last.line);
  out.endPos.col = static_cast<ULONG>(range.last.column);
  return out;
}

size_t WordPositionFor(const Text& text, size_t offset) {
  const Utf16View units = text.View();
  if (offset == 0 || offset > units.size()) return offset;
  // The text's end counts as no name character, so a cursor at offset 3 of "foo" gives 2.
  const bool atName = offset < units.size() && IsNameCharacter(units[offset]);
  return !atName && IsNameCharacter(units[offset - 1]) ? offset - 1 : offset;
}

}  // namespace lsp
