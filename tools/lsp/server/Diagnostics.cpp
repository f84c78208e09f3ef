/*
 * Builds the complete diagnostics message for one document from its notice, its buffer, its
 * readability stop and its refusals. The stop is recorded against the held text and has to be
 * carried over to the buffer through a line diff; the other ranges are used as they are.
 */
#include "tools/lsp/server/Diagnostics.h"

#include "tools/lsp/text/LineDiff.h"
#include "tools/lsp/text/Unholdable.h"

namespace lsp {

namespace {

nlohmann::json PositionJson(const LspPosition& p) { return {{"line", p.line}, {"character", p.character}}; }

nlohmann::json DiagnosticJson(const LspRange& range, Severity severity, const std::string& message) {
  return {{"range", {{"start", PositionJson(range.start)}, {"end", PositionJson(range.end)}}},
          {"severity", static_cast<int>(severity)},
          {"source", kDiagnosticSource},
          {"message", message}};
}

// The stop's place in the buffer: the same character where the line diff
// maps it, else the start of the changed lines it lies in.
LspRange StopInBuffer(const ReadabilityStop& stop, const Text& buffer) {
  const Text& held = *stop.held;
  // A position that does not exist in the held text counts as its end.
  const size_t offset = OffsetOfController(held, {stop.where.line, stop.where.column}).value_or(held.Size());
  const LineDiff diff = DiffForPositions(held, buffer);
  std::optional<size_t> mapped = diff.MapBack(offset);
  if (!mapped) {
    for (const Hunk& h : diff.Hunks()) {
      // Both ends are inclusive. With a hunk from 10 to 20 that begins at 12 in the buffer, an
      // unmapped offset 15 lands on 12.
      if (h.fromBegin <= offset && offset <= h.fromEnd) mapped = h.toBegin;
    }
  }
  const size_t at = mapped.value_or(0);
  // Marks one unit, or an empty range at the very end of the buffer.
  const size_t end = at < buffer.Size() ? at + 1 : at;
  return LspRangeOfOffsets(buffer, {at, end});
}

}  // namespace

nlohmann::json DiagnosticsOf(const Document& d) {
  // Stays an empty array when there is nothing to report, which makes the client clear what it
  // showed before.
  nlohmann::json list = nlohmann::json::array();
  if (d.notice) list.push_back(DiagnosticJson({}, d.notice->severity, d.notice->text));
  for (const UnholdableCharacter& c : UnholdableCharacters(*d.buffer)) {
    list.push_back(DiagnosticJson(LspRangeOfOffsets(*d.buffer, c.where), Severity::Error, c.message));
  }
  if (d.readability && d.readability->held) {
    list.push_back(DiagnosticJson(StopInBuffer(*d.readability, *d.buffer), Severity::Error, d.readability->message));
  }
  for (const PlacedDiagnostic& r : d.refusals) list.push_back(DiagnosticJson(r.range, r.severity, r.message));
  return {{"uri", d.uri}, {"version", d.version}, {"diagnostics", std::move(list)}};
}

}  // namespace lsp
