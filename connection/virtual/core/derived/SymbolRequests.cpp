// The symbol requests answered from the model: the symbol or the routine at
// a position, and a symbol's properties by its URL.
#include "connection/virtual/core/Answers.h"
#include "connection/virtual/core/Results.h"
#include "connection/virtual/core/derived/DerivedRequests.h"
#include "connection/virtual/core/model/Lexer.h"

namespace vc {

namespace {

// "-Pos l,c" naming a character of the module; false with the refusal.
bool ReadPos(const DerivedContext& context, const Request& request, Pos* pos, size_t* offset, Answer* refusal) {
  ArgReader in(request.args);
  in.SkipSpace();
  if (!in.Literal(u"-Pos") || !in.Blank() || !in.Position(pos) || !in.AtEnd()) {
    *refusal = Malformed(request, "-Pos line,col");
    return false;
  }
  // OffsetAt turns the parsed position into a byte offset. Text that does not parse and a position
  // that parses but has no offset get separate refusals, and offset may be used only after a true
  // return.
  if (OffsetAt(context, request, *pos, offset)) return true;
  *refusal = OutsideModule(context, request, *pos);
  return false;
}

// What the text holds at an offset where no name is: tokens never span
// lines, so the line is read from its start.
std::string WhatIsAt(const DerivedContext& context, size_t offset) {
  const std::string_view text = context.here.Bytes();
  // The search starts one byte before offset, so a newline standing at offset itself still belongs
  // to the line it ends. In "ab\ncd", offset 4 finds the newline at 2 and starts at 3, while
  // offset 2 finds none and starts at 0.
  const size_t lineEnd = text.rfind('\n', offset == 0 ? 0 : offset - 1);
  const size_t start = offset == 0 || lineEnd == std::string_view::npos ? 0 : lineEnd + 1;
  const model::Lexer lexer(text);
  for (uint32_t at = static_cast<uint32_t>(start);;) {
    const model::Token token = lexer.Next(at);
    // The tokens are walked in order, so the first one that begins past offset proves that offset
    // lies in a gap between tokens.
    if (token.kind == model::Tok::kEnd || token.begin > offset) return "it is a blank";
    if (offset < token.end) {
      switch (token.kind) {
        case model::Tok::kKeyword:
          return std::string(token.text) + " is a keyword";
        case model::Tok::kComment:
          return "it is in a comment";
        case model::Tok::kNumber:
        case model::Tok::kString:
          return "it is in a literal";
        default:
          return "'" + std::string(token.text) + "' is no name";
      }
    }
    at = token.end;
  }
}

Answer RecordAnswer(Symbols& symbols, const Symbol& symbol, bool withName, const Request& request) {
  std::string record;
  Refusal refusal;
  if (!symbols.Record(symbol, withName, &record, &refusal)) return Refuse(request, refusal);
  return Answer{kOk, Widen("#2;" + record)};
}

}  // namespace

// Finds the name use at the position, resolves it and answers with the full record. When no name
// is there, the refusal adds WhatIsAt's account of what the text holds instead.
Answer GetSymbol(DerivedContext& context, const Request& request) {
  Pos pos;
  size_t offset = 0;
  Answer refused;
  if (!ReadPos(context, request, &pos, &offset, &refused)) return refused;
  const std::shared_ptr<const model::Body> body = BodyAt(context, offset);
  const model::NameUse* use = body->NameAt(static_cast<uint32_t>(offset));
  if (use == nullptr) {
    return Fail(kNotThere,
                request.resource + u": no symbol at " + PosText(pos) + Widen(": " + WhatIsAt(context, offset)));
  }
  Symbols symbols(context);
  Symbol symbol;
  Refusal refusal;
  if (!symbols.Resolve(context.here, *body, *use, &symbol, &refusal)) return Refuse(request, refusal);
  return RecordAnswer(symbols, symbol, true, request);
}

Answer GetRoutine(DerivedContext& context, const Request& request) {
  Pos pos;
  size_t offset = 0;
  Answer refused;
  if (!ReadPos(context, request, &pos, &offset, &refused)) return refused;
  const std::shared_ptr<const model::Body> body = BodyAt(context, offset);
  const model::Body& m = *body;
  // The position may be anywhere CallAround accepts, not just on the routine's name. The name is
  // therefore taken from the call node it returns and resolved in that node's scope; a negative
  // result means there is no call.
  const int32_t call = CallAround(m, offset);
  if (call < 0) return Fail(kNotThere, request.resource + u": no routine call at " + PosText(pos));
  Symbols symbols(context);
  Symbol symbol;
  Refusal refusal;
  if (!symbols.ResolveName(context.here, m.ScopeOf(call), model::TextOf(context.here.Bytes(), m.At(call).name), &symbol,
                           &refusal)) {
    return Refuse(request, refusal);
  }
  return RecordAnswer(symbols, symbol, true, request);
}

// The symbol comes from the request's arguments, not from a position, and the record is asked for
// without its name and URL.
Answer GetSymbolProperties(DerivedContext& context, const Request& request) {
  Symbol symbol;
  Answer refused;
  if (!SymbolOfArgs(context, request, &symbol, &refused)) return refused;
  Symbols symbols(context);
  return RecordAnswer(symbols, symbol, false, request);
}

}  // namespace vc
