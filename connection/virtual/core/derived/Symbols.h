#pragma once
// Names resolved to the symbols they stand for (routine, module, catalogue,
// then the task's other modules), symbols named by URL, their data types,
// and the symbol records that describe them.
#include <cstdint>
#include <map>
#include <string>

#include "connection/virtual/core/derived/DerivedContext.h"

namespace vc {

struct Symbol {
  enum Kind : uint8_t { kNode, kEntry, kPart, kTask, kModule };
  Kind kind = kNode;
  ModuleView module;                             // kNode: the module that declares it
  int32_t decl = -1;                             // kNode: its outline entry
  const model::CatalogueEntry* entry = nullptr;  // kEntry, kPart
  size_t part = 0;                               // kPart: component or parameter
  std::string unit;                              // kTask, kModule: the task's or the module's name
};

// Why a question has no answer: the result and its text.
struct Refusal {
  int32_t result = 0;
  std::string why;
};

class Symbols {
 public:
  explicit Symbols(DerivedContext& context) : m_context(context) {}

  // The symbol a name use of a body of module stands for.
  bool Resolve(const ModuleView& module, const model::Body& body, const model::NameUse& use, Symbol* symbol,
               Refusal* refusal);
  // A name seen in a scope (a routine's outline entry first, or 0 for the module).
  bool ResolveName(const ModuleView& module, int32_t scope, std::string_view name, Symbol* symbol, Refusal* refusal);
  // A symbol URL: /C/KORVO/task/module[/routine]/name or /C/KORVO/name[/part].
  bool ResolveUrl(std::string_view url, Symbol* symbol, Refusal* refusal);

  // The data type's name of data, parameters, functions and components; empty otherwise.
  std::string DataType(const Symbol& symbol) const;
  // An expression's data type; empty when it cannot be known.
  std::string ExpressionType(const ModuleView& module, const model::Body& body, int32_t node);

  std::string Name(const Symbol& symbol) const;
  std::string Url(const Symbol& symbol) const;
  // The record, version 2: "name;url;TYPE;fields" (withName) or "TYPE;fields".
  bool Record(const Symbol& symbol, bool withName, std::string* record, Refusal* refusal);

 private:
  bool Sibling(const std::string& name, ModuleView* view, Refusal* refusal);
  bool Component(const std::string& type, std::string_view name, Symbol* symbol, Refusal* refusal);
  // The type an aggregate's place asks for (a declaration, a parameter, a
  // component), and the array dimensions the place still holds.
  std::string ContextType(const ModuleView& module, const model::Body& body, int32_t node, int32_t* dims);
  std::string ParameterType(const Symbol& routine, size_t place, int32_t* dims) const;
  // The symbol a reference (a name, a component, an element) ends in.
  bool Referenced(const ModuleView& module, const model::Body& body, int32_t node, Symbol* symbol);

  DerivedContext& m_context;
  std::map<std::string, ModuleView> m_siblings;
};

}  // namespace vc
