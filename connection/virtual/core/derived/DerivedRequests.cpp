/*
 * Finds the handler for a request answered from a module's model, and gives such handlers common
 * steps for arguments, positions and refusals. Dispatch asks here only after its own table and the
 * replay table had no answer, so a recorded answer wins over a handler. Derive then runs the
 * handler with a context whose module has already been read and modelled.
 */
#include "connection/virtual/core/derived/DerivedRequests.h"

#include "connection/virtual/core/Answers.h"
#include "connection/virtual/core/Results.h"

namespace vc {

namespace {

constexpr struct {
  const char16_t* verb;  // upper case
  const char16_t* resource;
  DerivedHandler handler;
} kDerived[] = {
    {u"GET", u"Object", &GetObject},
    {u"GET", u"ObjectChilds", &GetObjectChilds},
    {u"GET", u"ObjListExt", &GetObjListExt},
    {u"GET", u"SymbolDecl", &GetSymbolDecl},
    {u"GET", u"RoutineArguments", &GetRoutineArguments},
    {u"GET", u"Symbol", &GetSymbol},
    {u"GET", u"Routine", &GetRoutine},
    {u"GET", u"SymbolProperties", &GetSymbolProperties},
    {u"GET", u"SearchSymbols", &GetSearchSymbols},
    {u"GET", u"InitialValues", &GetInitialValues},
    {u"GET", u"InitialValue", &GetInitialValue},
    {u"SET", u"InitialValue", &SetInitialValue},
    {u"GET", u"Modpossible", &GetModPossible},
    {u"GET", u"ValidateData", &GetValidateData},
    {u"GET", u"PrefDataTypes", &GetPrefDataTypes},
    {u"GET", u"RulesInstr", &GetRulesInstr},
};

}  // namespace

// Both strings must match exactly, so the verb has to arrive in upper case; nullptr makes Dispatch
// answer kNoAnswer.
DerivedHandler FindDerived(TextView verb, TextView resource) {
  for (const auto& row : kDerived) {
    if (verb == row.verb && resource == row.resource) return row.handler;
  }
  return nullptr;
}

bool OffsetAt(const DerivedContext& context, const Request&, Pos pos, size_t* offset) {
  return context.here.text->CharOffset(pos, offset);
}

Answer OutsideModule(const DerivedContext& context, const Request& request, Pos pos) {
  return Fail(kOutOfRange,
              request.resource + u": " + PosText(pos) + u" is outside the module; " + Describe(*context.here.text));
}

Answer Refuse(const Request& request, const Refusal& refusal) {
  return Fail(refusal.result, request.resource + u": " + Widen(refusal.why));
}

// On false, *refusal holds the finished answer, so the caller can return it as it is.
bool SymbolOfArgs(DerivedContext& context, const Request& request, Symbol* symbol, Answer* refusal) {
  const std::string url = ToUtf8(request.args);
  if (url.empty() || url.find(' ') != std::string::npos) {
    *refusal = Malformed(request, "symbol URL");
    return false;
  }
  Refusal why;
  if (Symbols(context).ResolveUrl(url, symbol, &why)) return true;
  *refusal = Refuse(request, why);
  return false;
}

std::shared_ptr<const model::Body> BodyAt(const DerivedContext& context, size_t offset) {
  return context.here.model->BodyAt(context.here.Bytes(), static_cast<uint32_t>(offset));
}

// Climbs from the innermost node at the offset through its parents to the nearest call, so with
// nested calls the inner one wins. The result is negative when no call encloses the offset; test
// it before passing it to At.
int32_t CallAround(const model::Body& model, size_t offset) {
  int32_t call = model.Innermost(static_cast<uint32_t>(offset));
  while (call >= 0 && model.At(call).type != model::kCall && model.At(call).exp != model::kFnc) {
    call = model.At(call).parent;
  }
  return call;
}

// Guards offsets: a symbol found in a sibling module has ranges in that module's text, which would
// mark unrelated characters in here's.
bool SameModule(const DerivedContext& context, const Symbol& symbol, const Request&, Refusal* refusal) {
  if (symbol.kind != Symbol::kNode) {
    *refusal = Refusal{kNotThere, "a built-in symbol has no place in a module's text"};
    return false;
  }
  if (symbol.module.name != context.here.name) {
    *refusal =
        Refusal{kNotThere, "declared in module " + symbol.module.name + "; its ranges are in that module's text"};
    return false;
  }
  return true;
}

}  // namespace vc
