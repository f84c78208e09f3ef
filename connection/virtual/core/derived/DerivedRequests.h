#pragma once
// The requests answered from the model, and what their handlers share.
#include "connection/virtual/core/derived/DerivedContext.h"
#include "connection/virtual/core/derived/Symbols.h"

namespace vc {

Answer GetObject(DerivedContext& context, const Request& request);
Answer GetObjectChilds(DerivedContext& context, const Request& request);
Answer GetObjListExt(DerivedContext& context, const Request& request);
Answer GetSymbolDecl(DerivedContext& context, const Request& request);
Answer GetRoutineArguments(DerivedContext& context, const Request& request);
Answer GetSymbol(DerivedContext& context, const Request& request);
Answer GetRoutine(DerivedContext& context, const Request& request);
Answer GetSymbolProperties(DerivedContext& context, const Request& request);
Answer GetSearchSymbols(DerivedContext& context, const Request& request);
Answer GetInitialValues(DerivedContext& context, const Request& request);
Answer GetInitialValue(DerivedContext& context, const Request& request);
Answer SetInitialValue(DerivedContext& context, const Request& request);
Answer GetModPossible(DerivedContext& context, const Request& request);
Answer GetValidateData(DerivedContext& context, const Request& request);
Answer GetPrefDataTypes(DerivedContext& context, const Request& request);
Answer GetRulesInstr(DerivedContext& context, const Request& request);

// The offset of a character of the module; false when pos names none.
bool OffsetAt(const DerivedContext& context, const Request& request, Pos pos, size_t* offset);
// "Resource: l,c is outside the module; the module has ..."
Answer OutsideModule(const DerivedContext& context, const Request& request, Pos pos);
Answer Refuse(const Request& request, const Refusal& refusal);
// The argument string as one symbol URL, resolved; false with the answer that refuses it.
bool SymbolOfArgs(DerivedContext& context, const Request& request, Symbol* symbol, Answer* refusal);
// The innermost call (a procedure call or a function call) around an offset, or -1.
int32_t CallAround(const model::Body& body, size_t offset);
// The objects of here's text around an offset.
std::shared_ptr<const model::Body> BodyAt(const DerivedContext& context, size_t offset);
// True when the symbol is declared in the module asked about; else why not.
bool SameModule(const DerivedContext& context, const Symbol& symbol, const Request& request, Refusal* refusal);

}  // namespace vc
