// The rules requests answered from the model and the catalogue: templates
// of routine calls and data type values, a value checked against a data
// type, and a parameter's data types.
#include <string>
#include <utility>
#include <vector>

#include "connection/virtual/core/Answers.h"
#include "connection/virtual/core/ArgReader.h"
#include "connection/virtual/core/Results.h"
#include "connection/virtual/core/derived/DerivedRequests.h"
#include "connection/virtual/core/derived/ValueFit.h"

namespace vc {

namespace {

// What a client's check of a value refuses with, as the component reports it.
constexpr int32_t kInvalidValue = int32_t(0x80070057);

// GetValidateData finds the end of the type name with this, so only ASCII letters, digits and the
// underscore can belong to one.
bool IsNameChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// The parameters of a routine seen in a scope (0: module level), in order;
// false with the refusal.
bool ParametersOf(DerivedContext& context, int32_t scope, const std::string& routine,
                  std::vector<model::CatalogueParam>* parameters, Refusal* refusal) {
  // The name may resolve to a catalogue entry, whose parameter list is copied as it is, or to a
  // declaration in a module, whose list is built from the outline. A name that resolves to
  // anything else gets the refusal at the end.
  Symbols symbols(context);
  Symbol symbol;
  if (!symbols.ResolveName(context.here, scope, routine, &symbol, refusal)) return false;
  if (symbol.kind == Symbol::kEntry &&
      (symbol.entry->kind == model::CatalogueEntry::kProc || symbol.entry->kind == model::CatalogueEntry::kFunc)) {
    *parameters = symbol.entry->parts;
    return true;
  }
  if (symbol.kind == Symbol::kNode) {
    const model::ModuleModel& outline = *symbol.module.model;
    const int32_t kind = outline.EntryAt(symbol.decl).type;
    if (kind == model::kProcDecl || kind == model::kFuncDecl) {
      // The spans of an entry are offsets in the text of the module that declares it, so they are
      // read from symbol.module and not from here. A routine without parameters leaves the list
      // empty and still succeeds.
      for (const int32_t at : outline.Parameters(symbol.decl)) {
        const model::Entry& entry = outline.EntryAt(at);
        model::CatalogueParam parameter;
        parameter.mode = entry.Mode();
        parameter.name = std::string(model::TextOf(symbol.module.Bytes(), entry.Name()));
        parameter.type = std::string(model::TextOf(symbol.module.Bytes(), entry.TypeName()));
        parameters->push_back(std::move(parameter));
      }
      return true;
    }
  }
  *refusal = Refusal{kNotThere, routine + " is no routine"};
  return false;
}

// Looks the routine up from module level, as its request carries no position. The parameter's name
// has to match exactly, case included, and type is written only when it is found.
bool ParameterOf(DerivedContext& context, const std::string& routine, const std::string& parameter, std::string* type,
                 Refusal* refusal) {
  std::vector<model::CatalogueParam> parameters;
  if (!ParametersOf(context, 0, routine, &parameters, refusal)) return false;
  for (const model::CatalogueParam& part : parameters) {
    if (part.name != parameter) continue;
    *type = part.type;
    return true;
  }
  *refusal = Refusal{kNotThere, "routine " + routine + " has no parameter " + parameter};
  return false;
}

// One element of a template: #{{argno} {required} {argname} {declare}
// {argsym} {datvalue} {dattype} {objtype} {ndim} {n}}.
std::string TemplateElement(size_t number, const std::string& name, const std::string& value, const std::string& type) {
  // The leading space lets the elements be appended straight after the header and each other.
  // Number 1, name "a" and type "num" without a value give " #{{1} {TRUE} {a} {FALSE} {} {} {num}
  // {Data} {0} {0}}".
  return " #{{" + std::to_string(number) + "} {TRUE} {" + name + "} {FALSE} {} {" + value + "} {" + type +
         "} {Data} {0} {0}}";
}

// The elements of a data type's template: its default, or each component's.
bool TypeTemplate(const model::Catalogue& catalogue, const std::string& type, std::vector<std::string>* elements,
                  std::string* why) {
  const model::CatalogueEntry* entry = catalogue.Resolved(type);
  if (entry == nullptr) {
    *why = "data type " + type + " is declared in no module and the catalogue has no entry for it";
    return false;
  }
  // A type that is no record gives one element without a name, holding the type's own default.
  if (entry->kind != model::CatalogueEntry::kRecord) {
    if (!entry->hasDefault) {
      *why = "data type " + type + " has no default value in the catalogue";
      return false;
    }
    elements->push_back(TemplateElement(1, "", entry->defaultValue, type));
    return true;
  }
  for (const model::CatalogueParam& part : entry->parts) {
    // Only one level is opened: a component that is itself a record contributes its default as a
    // single value. One component without a default refuses the whole template, and the caller
    // then drops the elements gathered so far.
    const model::CatalogueEntry* component = catalogue.Resolved(part.type);
    if (component == nullptr || !component->hasDefault) {
      *why = "component " + part.name + " of " + type + ", of data type " + part.type +
             ", has no default value in the catalogue";
      return false;
    }
    elements->push_back(TemplateElement(elements->size() + 1, part.name, component->defaultValue, part.type));
  }
  return true;
}

// The answer, or kTooLarge when it does not fit a message.
Answer Sized(const DerivedContext& context, const Request& request, std::string answer, const char* what) {
  if (answer.size() > context.maxMessageSize - 1) {
    return Fail(kTooLarge,
                request.resource + Widen(std::string(": ") + what + " takes " + std::to_string(answer.size()) +
                                         " characters; an answer holds " + std::to_string(context.maxMessageSize - 1)));
  }
  return Answer{kOk, Widen(answer)};
}

}  // namespace

// Builds one of two templates: with -DataType the name is a data type and the elements carry
// default values; without it the name is a routine and there is an element for each parameter.
Answer GetRulesInstr(DerivedContext& context, const Request& request) {
  ArgReader in(request.args);
  TextView name;
  int32_t line = 0;
  int32_t col = 0;
  in.SkipSpace();
  const bool read = in.Literal(u"-Name") && in.Blank() && in.Word(&name) && in.Blank() && in.Literal(u"-Line") &&
                    in.Blank() && in.Int(&line) && in.Blank() && in.Literal(u"-Col") && in.Blank() && in.Int(&col);
  if (!read) return Malformed(request, "-Name NAME -Line L -Col C [-DataType | -ParNum P -AltNum A]");
  bool dataType = false;
  if (!in.Rest().empty()) {
    TextView option;
    if (!in.Blank() || !in.Word(&option)) {
      return Malformed(request, "-Name NAME -Line L -Col C [-DataType | -ParNum P -AltNum A]");
    }
    // Refused as soon as the keyword is seen, so what follows it is not checked.
    if (option == TextView(u"-ParNum")) {
      return Fail(kNoAnswer, request.resource +
                                 u": the controller numbers no alternatives of a parameter "
                                 u"(-ParNum, -AltNum)");
    }
    dataType = option == TextView(u"-DataType");
    if (!dataType || !in.AtEnd()) {
      return Malformed(request, "-Name NAME -Line L -Col C [-DataType | -ParNum P -AltNum A]");
    }
  }
  const Pos pos{line, col};
  size_t offset = 0;
  // The position has to lie in the module in both cases, though only the routine template uses it.
  if (!OffsetAt(context, request, pos, &offset)) return OutsideModule(context, request, pos);
  std::vector<std::string> elements;
  if (dataType) {
    std::string why;
    if (!TypeTemplate(*context.catalogue, ToUtf8(name), &elements, &why)) {
      return Fail(kNoAnswer, request.resource + u": " + Widen(why));
    }
  } else {
    const std::shared_ptr<const model::Body> body = BodyAt(context, offset);
    // The position decides the scope in which the routine's name is looked up. With no node around
    // the offset, the lookup falls back to 0, module level.
    const int32_t node = body->Innermost(static_cast<uint32_t>(offset));
    std::vector<model::CatalogueParam> parameters;
    Refusal refusal;
    if (!ParametersOf(context, node < 0 ? 0 : body->ScopeOf(node), ToUtf8(name), &parameters, &refusal)) {
      return Refuse(request, refusal);
    }
    for (const model::CatalogueParam& parameter : parameters) {
      // The value stays empty, as a parameter brings no default with it.
      elements.push_back(TemplateElement(elements.size() + 1, parameter.name, "", parameter.type));
    }
  }
  // Three elements give "[2]0 {3} {0} {1}", followed by the elements.
  std::string answer = "[2]0 {" + std::to_string(elements.size()) + "} {0} {1}";
  for (const std::string& element : elements) answer += element;
  return Sized(context, request, std::move(answer), "the template");
}

// Keeps the form of a paged answer although there is at most one element. Mark 0 gives the type
// with "1,1,1" ahead of the change count; any higher mark is past the end and gives "0,1," and the
// same mark back. The count is checked for its range but does not alter the answer.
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
  return Sized(context, request, std::move(answer), "the parameter's type");
}

Answer GetValidateData(DerivedContext& context, const Request& request) {
  // Scanned by hand, without skipping blanks in front, because the value is all that follows the
  // first space and may hold spaces itself.
  const TextView args = request.args;
  size_t space = 0;
  while (space < args.size() && IsNameChar(args[space])) ++space;
  // The name takes 1 to 32 characters, then comes a space and at least one character of value.
  // "num 5" passes; "num " stops at index 3 with nothing after it and is malformed.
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
  // Without components or a literal kind there is nothing to hold the value against, so the
  // request gets no answer instead of a verdict on the value.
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
  // The value has to read as a value on its own before its fit with the type is asked. No
  // declaration stands behind this check, so the fit gets a default node and an empty name.
  std::string why = CheckValue(value).empty() ? TypeFit(*context.catalogue, value).Why(type, model::Node(), false, "")
                                              : value + " is no value of data type " + type;
  // Unlike the other refusals, this one carries the reason alone, without the resource in front.
  if (!why.empty()) return Fail(kInvalidValue, Widen(why));
  // A value that fits is sent back as the answer, and so it is held to the message size too.
  return Sized(context, request, std::move(value), "the value");
}

}  // namespace vc
