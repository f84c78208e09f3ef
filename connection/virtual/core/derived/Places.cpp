/*
 * Turns a span of the text into the lines and columns of its first and last characters, and writes
 * those four numbers in one of three layouts.
 */
#include "connection/virtual/core/derived/Places.h"

namespace vc {

namespace {

void Ends(const ModuleText& text, model::Span span, Pos* first, Pos* last) {
  // An empty span has no last character, so end - 1 would name a wrong one; both positions keep
  // their initial values instead.
  if (span.Empty()) return;
  *first = text.PositionOf(span.begin);
  *last = text.PositionOf(span.end - 1, first->line);
}

std::string S(int32_t value) { return std::to_string(value); }

}  // namespace

std::string Spaced(const ModuleText& text, model::Span span) {
  Pos a;
  Pos b;
  Ends(text, span, &a, &b);
  return S(a.line) + " " + S(a.col) + " " + S(b.line) + " " + S(b.col);
}

std::string Braced(const ModuleText& text, model::Span span) {
  Pos a;
  Pos b;
  Ends(text, span, &a, &b);
  return "{" + S(a.line) + "," + S(a.col) + "," + S(b.line) + "," + S(b.col) + "}";
}

std::string Paired(const ModuleText& text, model::Span span) {
  Pos a;
  Pos b;
  Ends(text, span, &a, &b);
  return "{{" + S(a.line) + "," + S(a.col) + "},{" + S(b.line) + "," + S(b.col) + "}}";
}

}  // namespace vc
