// The rules requests answered from the model and the catalogue: a value
// checked against a data type, and a parameter's data types.
#include "connection/virtual/core/Answers.h"
#include "connection/virtual/core/ArgReader.h"
#include "connection/virtual/core/Results.h"
#include "connection/virtual/core/derived/DerivedRequests.h"
#include "connection/virtual/core/derived/ValueFit.h"

namespace vc {

namespace {

// What a client's check of a value refuses with, as the component reports it.
constexpr int32_t kInvalidValue = int32_t(0x80070057);

bool IsNameChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// A parameter's name and type, by its name, of a routine resolved at module
// level; false with the refusal.
bool ParameterOf(DerivedContext& context, const std::string& routine, const std::string& parameter, std::string* type,
                 Refusal* refusal) {
  Symbols symbols(context);
  Symbol symbol;
  if (!symbols.ResolveName(context.here, 0, routine, &symbol, refusal)) return false;
  if (symbol.kind == Symbol::kEntry &&
      (symbol.entry->kind == model::CatalogueEntry::kProc || symbol.entry->kind == model::CatalogueEntry::kFunc)) {
    for (const model::CatalogueParam& part : symbol.entry->parts) {
      if (part.name != parameter) continue;
      *type = part.type;
      return true;
    }
  } else if (symbol.kind == Symbol::kNode) {
    const model::ModuleModel& outline = *symbol.module.model;
    const int32_t kind = outline.EntryAt(symbol.decl).type;
    if (kind != model::kProcDecl && kind != model::kFuncDecl) {
      *refusal = Refusal{kNotThere, routine + " is no routine"};
      return false;
    }
    for (const int32_t at : outline.Parameters(symbol.decl)) {
      const model::Entry& entry = outline.EntryAt(at);
      if (model::TextOf(symbol.module.Bytes(), entry.Name()) != parameter) continue;
      *type = std::string(model::TextOf(symbol.module.Bytes(), entry.TypeName()));
      return true;
    }
  } else {
    *refusal = Refusal{kNotThere, routine + " is no routine"};
    return false;
  }
  *refusal = Refusal{kNotThere, "routine " + routine + " has no parameter " + parameter};
  return false;
}

}  // namespace

Answer GetPrefDataTypes(DerivedContext& context, const Request& request) {
  ArgReader in(request.args);
  int32_t mark = 0;
  int32_t count = 0;
  TextView routine;
  TextView parameter;
  in.SkipSpace();
  if (!in.Literal(u"-mark") || !in.Blank() || !in.Int(&mark) || mark < 0 || !in.Blank() || !in.Literal(u"-noelts") ||
      !in.Blank() || !in.Int(&count) || (count < 1 && count != -1) || !in.Blank() || !in.Literal(u"-instr") ||
      !in.Blank() || !in.Word(&routine) || !in.Blank() || !in.Literal(u"-param") || !in.Blank() ||
      !in.Word(&parameter) || !in.AtEnd()) {
    return Malformed(request, "-mark M -noelts N -instr ROUTINE -param PARAMETER");
  }
  std::string type;
  Refusal refusal;
  if (!ParameterOf(context, ToUtf8(routine), ToUtf8(parameter), &type, &refusal)) return Refuse(request, refusal);
  // One type a parameter: no alternatives in the module language read here.
  const bool given = mark == 0;
  std::string answer = "-noelts,all,mark,cc " + std::string(given ? "1" : "0") + ",1," +
                       std::to_string(given ? 1 : mark) + "," + std::to_string(context.changeCount);
  if (given) answer += " -name " + ToUtf8(parameter) + " -type " + type;
  if (answer.size() > context.maxMessageSize - 1) {
    return Fail(kTooLarge,
                request.resource + Widen(": the parameter's type takes " + std::to_string(answer.size()) +
                                         " characters; an answer holds " + std::to_string(context.maxMessageSize - 1)));
  }
  return Answer{kOk, Widen(answer)};
}

Answer GetValidateData(DerivedContext& context, const Request& request) {
  const TextView args = request.args;
  size_t space = 0;
  while (space < args.size() && IsNameChar(args[space])) ++space;
  if (space == 0 || space > 32 || space + 1 >= args.size() || args[space] != u' ') {
    return Malformed(request, "TYPE VALUE");
  }
  const std::string type = ToUtf8(args.substr(0, space));
  const TextView given = args.substr(space + 1);
  const model::CatalogueEntry* entry = context.catalogue->Resolved(type);
  if (entry == nullptr) {
    return Fail(kNoAnswer, request.resource + Widen(": data type " + type + " is declared in no module" +
                                                    (context.hasCatalogue ? " and the catalogue has no entry for it"
                                                                          : " and the controller has no catalogue")));
  }
  if (entry->kind != model::CatalogueEntry::kRecord && entry->literal == model::LiteralKind::kNone) {
    return Fail(kNoAnswer,
                request.resource + Widen(": data type " + type + " has neither a literal kind nor components"));
  }
  std::string value;
  size_t bad = 0;
  if (!WireToModule(given, &value, &bad)) {
    return Fail(kNotLatin1, request.resource + Widen(": character " + std::to_string(bad + 1) +
                                                     " of the value is not " + ModuleCharset()));
  }
  std::string why = CheckValue(value).empty() ? TypeFit(*context.catalogue, value).Why(type, model::Node(), false, "")
                                              : value + " is no value of data type " + type;
  if (!why.empty()) return Fail(kInvalidValue, Widen(why));
  if (given.size() > context.maxMessageSize - 1) {
    return Fail(kTooLarge,
                request.resource + Widen(": the value takes " + std::to_string(given.size()) +
                                         " characters; an answer holds " + std::to_string(context.maxMessageSize - 1)));
  }
  return Answer{kOk, Text(given)};
}

}  // namespace vc
