/*
 * Turns names, name uses and symbol URLs into Symbol values, and gives a Symbol's name, URL, data
 * type and record. Resolve picks the lookup by the kind of name use: plain names go to
 * ResolveName, and dotted ones take a Component step for each further name, while ResolveUrl
 * splits a path instead. Types are found in two directions that call each other: ExpressionType
 * works from the operands, and ContextType from the place where an aggregate stands. Modules other
 * than the current one are fetched through the context when first needed and kept in m_siblings,
 * which name and URL lookups share.
 */
#include "connection/virtual/core/derived/Symbols.h"

#include <vector>

#include "connection/virtual/core/Results.h"
#include "connection/virtual/core/model/Lexer.h"

namespace vc {

using model::CatalogueEntry;
using model::NameUse;
using model::Node;

namespace {

std::string Str(std::string_view view) { return std::string(view); }

const char* TypeCode(const Symbol& symbol) {
  if (symbol.kind == Symbol::kTask) return "TSK";
  if (symbol.kind == Symbol::kModule) return "MOD";
  // A part's code depends on the entry that owns it: a record's parts are components, and the
  // parts of other entries are parameters.
  if (symbol.kind == Symbol::kPart) return symbol.entry->kind == CatalogueEntry::kRecord ? "RCP" : "PAR";
  if (symbol.kind == Symbol::kEntry) {
    switch (symbol.entry->kind) {
      case CatalogueEntry::kType:
        return "ATM";
      case CatalogueEntry::kRecord:
        return "REC";
      case CatalogueEntry::kAlias:
        return "ALI";
      case CatalogueEntry::kData:
        // Any storage other than CONST and VAR gets PER here.
        return symbol.entry->storage == "CONST" ? "CON" : symbol.entry->storage == "VAR" ? "VAR" : "PER";
      case CatalogueEntry::kProc:
        return "PRC";
      case CatalogueEntry::kFunc:
        return "FUN";
    }
  }
  // Only outline nodes get this far, so symbol.module.model must be set. Declarations that are
  // neither data nor routines count as parameters.
  switch (symbol.module.model->EntryAt(symbol.decl).type) {
    case model::kConstDecl:
      return "CON";
    case model::kVarDecl:
      return "VAR";
    case model::kPersDecl:
      return "PER";
    case model::kProcDecl:
      return "PRC";
    case model::kFuncDecl:
      return "FUN";
    default:
      return "PAR";
  }
}

std::string N(int64_t value) { return std::to_string(value) + ";"; }

}  // namespace

Text Unreadable(const ModuleView& module) {
  int32_t line = 0;
  int32_t col = 0;
  // The error is held as a byte offset and is turned into a line and column for the reader, so
  // this is meant for a module whose model does not read.
  model::LineAndColumn(module.Bytes(), module.model->Error().offset, &line, &col);
  return Widen("module " + module.task + "/" + module.name + " does not read at " + std::to_string(line) + "," +
               std::to_string(col) + ": " + module.model->Error().what);
}

bool Symbols::Sibling(const std::string& name, ModuleView* view, Refusal* refusal) {
  // Only successful fetches are kept, so a module that failed is asked for again at the next
  // lookup. The map lives as long as this Symbols object.
  const auto found = m_siblings.find(name);
  if (found != m_siblings.end()) {
    *view = found->second;
    return true;
  }
  Text message;
  const int32_t result = m_context.sibling(name, view, &message);
  if (Failed(result)) {
    *refusal = Refusal{result, ToUtf8(message)};
    return false;
  }
  m_siblings.emplace(name, *view);
  return true;
}

bool Symbols::ResolveName(const ModuleView& module, int32_t scope, std::string_view name, Symbol* symbol,
                          Refusal* refusal) {
  const model::ModuleModel& m = *module.model;
  // Scope 0 is the module itself, so a separate routine lookup is made only for a positive scope.
  // It runs first, which lets a routine's own declaration hide a module one of the same name.
  int32_t found = scope > 0 ? m.Declared(module.Bytes(), scope, name) : -1;
  if (found < 0) found = m.Declared(module.Bytes(), 0, name);
  if (found >= 0) {
    *symbol = Symbol{Symbol::kNode, module, found, nullptr, 0, {}};
    return true;
  }
  // The catalogue is asked before the other modules, so a name it holds is never searched for in
  // them, and no module has to be fetched for it.
  if (const CatalogueEntry* entry = m_context.catalogue->Find(name)) {
    *symbol = Symbol{Symbol::kEntry, module, -1, entry, 0, {}};
    return true;
  }
  bool seen = false;
  for (const std::string& other : m_context.siblings) {
    if (other == module.name) continue;
    ModuleView view;
    if (!Sibling(other, &view, refusal)) return false;
    // A module that does not read stops the search even after another module has matched, because
    // it could hold a second declaration and make the match ambiguous.
    if (!view.model->Reads()) {
      *refusal =
          Refusal{kUnreadable, Str(name) + " is not declared in module " + module.name + " or the catalogue, and " +
                                   ToUtf8(Unreadable(view)) + " (it may declare it)"};
      return false;
    }
    const int32_t there = view.model->Declared(view.Bytes(), 0, name);
    if (there < 0) continue;
    // The loop goes on after the first match just to find a duplicate. The first match is already
    // in *symbol, which is how the message can name its module, so callers must not use *symbol
    // after a false return.
    if (seen) {
      *refusal = Refusal{kUnreadable, Str(name) + " is declared in both module " + symbol->module.name +
                                          " and module " + other + " of task " + module.task};
      return false;
    }
    *symbol = Symbol{Symbol::kNode, view, there, nullptr, 0, {}};
    seen = true;
  }
  if (seen) return true;
  *refusal = Refusal{kNoAnswer, Str(name) + " is declared in no module of task " + module.task +
                                    (m_context.hasCatalogue ? " and the catalogue has no entry for it"
                                                            : " and the controller has no catalogue")};
  return false;
}

bool Symbols::Component(const std::string& type, std::string_view name, Symbol* symbol, Refusal* refusal) {
  const CatalogueEntry* record = m_context.catalogue->Resolved(type);
  if (record == nullptr || record->kind != CatalogueEntry::kRecord) {
    *refusal = Refusal{kNoAnswer, "the components of " + (type.empty() ? std::string("this data") : type) +
                                      (m_context.hasCatalogue ? " are in no catalogue record"
                                                              : " are unknown: the controller has no catalogue")};
    return false;
  }
  for (size_t i = 0; i < record->parts.size(); ++i) {
    if (record->parts[i].name == name) {
      *symbol = Symbol{Symbol::kPart, ModuleView{}, -1, record, i, {}};
      return true;
    }
  }
  *refusal = Refusal{kNotThere, "record " + record->name + " has no component " + Str(name)};
  return false;
}

bool Symbols::Resolve(const ModuleView& module, const model::Body& m, const NameUse& use, Symbol* symbol,
                      Refusal* refusal) {
  const std::string_view text = model::TextOf(module.Bytes(), use.span);
  switch (use.kind) {
    case NameUse::kDeclared:
      // The name in the module's own header is also a declared use, but it has no outline symbol
      // to return.
      if (m.At(use.node).type == model::kModule) {
        *refusal = Refusal{kNotThere, "the module's name is no symbol of the task"};
        return false;
      }
      *symbol = Symbol{Symbol::kNode, module, m.At(use.node).entry, nullptr, 0, {}};
      return true;
    case NameUse::kType: {
      const CatalogueEntry* entry = m_context.catalogue->Find(text);
      // The comparison relies on the order of the entry kinds: those up to kAlias are data types,
      // and later ones such as data or routines are refused even though the name was found.
      if (entry == nullptr || entry->kind > CatalogueEntry::kAlias) {
        *refusal = Refusal{kNoAnswer, "data type " + Str(text) +
                                          (m_context.hasCatalogue ? " has no entry in the catalogue"
                                                                  : " is unknown: the controller has no catalogue")};
        return false;
      }
      *symbol = Symbol{Symbol::kEntry, module, -1, entry, 0, {}};
      return true;
    }
    case NameUse::kReference:
    case NameUse::kCalled:
      return ResolveName(module, m.ScopeOf(use.node), text, symbol, refusal);
    case NameUse::kComponent: {
      // The type of what stands before the dot, walked from the reference's
      // first name (names inside its indexes belong to other references).
      const NameUse* first = m.NameAt(m.At(use.node).name.begin);
      Symbol step;
      // Only the first name is looked up by scope; the later ones have meaning only inside the
      // type of the step before them. For p.x.y, step is first p, then x in the type of p, then y
      // in the type of x.
      if (first == nullptr ||
          !ResolveName(module, m.ScopeOf(use.node), model::TextOf(module.Bytes(), first->span), &step, refusal)) {
        return false;
      }
      // The walk compares addresses, so use must be an element of the body's own name list and not
      // a copy of one. It also needs that list to keep a reference's names in text order.
      for (const NameUse* at = first + 1; at <= &use; ++at) {
        if (at->node != use.node) continue;
        if (!Component(DataType(step), model::TextOf(module.Bytes(), at->span), &step, refusal)) return false;
      }
      *symbol = step;
      return true;
    }
  }
  return false;
}

bool Symbols::ResolveUrl(std::string_view url, Symbol* symbol, Refusal* refusal) {
  const std::string prefix = "/" + m_context.controller + "/KORVO/";
  const auto none = [&] {
    *refusal = Refusal{kNotThere, "no symbol " + Str(url)};
    return false;
  };
  // A wrong prefix is a malformed request, unlike a well-formed URL that names nothing, which goes
  // through none() and gets kNotThere.
  if (url.substr(0, prefix.size()) != prefix) {
    *refusal = Refusal{kBadRequest, "bad symbol URL " + Str(url) + ", expected " + prefix + "..."};
    return false;
  }
  std::vector<std::string_view> pieces;
  for (std::string_view rest = url.substr(prefix.size());;) {
    const size_t slash = rest.find('/');
    pieces.push_back(rest.substr(0, slash));
    // An empty piece is refused at once, so "T//x" and a trailing slash as in "T/M/" name nothing.
    // This also guarantees that pieces holds at least one non-empty item after the loop.
    if (pieces.back().empty()) return none();
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  bool isTask = false;
  // The first piece decides how the rest is read, and task names are tried before the catalogue. A
  // catalogue entry with the same name as a task cannot be reached by URL.
  for (const std::string& task : m_context.tasks) isTask = isTask || task == pieces[0];
  if (!isTask) {
    const CatalogueEntry* entry = m_context.catalogue->Find(pieces[0]);
    // A catalogue URL has one piece for the entry, or two for the entry and one of its parts.
    // Catalogue symbols carry an empty ModuleView, so nothing may read their module model.
    if (entry == nullptr || pieces.size() > 2) return none();
    *symbol = Symbol{Symbol::kEntry, ModuleView{}, -1, entry, 0, {}};
    if (pieces.size() == 1) return true;
    for (size_t i = 0; i < entry->parts.size(); ++i) {
      if (entry->parts[i].name == pieces[1]) {
        *symbol = Symbol{Symbol::kPart, ModuleView{}, -1, entry, i, {}};
        return true;
      }
    }
    return none();
  }
  if (pieces.size() > 4) return none();
  // A task that exists but is not the current one gets its own message, since modules can be
  // looked up only in the current task.
  if (pieces[0] != m_context.here.task) {
    *refusal = Refusal{kNotThere, Str(url) + " is in task " + Str(pieces[0]) + ", not in task " + m_context.here.task};
    return false;
  }
  if (pieces.size() <= 2) {
    std::string ignored;
    // moduleFields serves here only as a test that the module exists; the fields it writes are
    // dropped, and Record asks for them again.
    if (pieces.size() == 2 && !m_context.moduleFields(Str(pieces[1]), &ignored)) return none();
    *symbol =
        Symbol{pieces.size() == 1 ? Symbol::kTask : Symbol::kModule, ModuleView{}, -1, nullptr, 0, Str(pieces.back())};
    return true;
  }
  ModuleView view;
  // The current module is taken straight from the context; any other must be a listed sibling
  // before it is fetched.
  if (pieces[1] == m_context.here.name) {
    view = m_context.here;
  } else {
    bool known = false;
    for (const std::string& other : m_context.siblings) known = known || other == pieces[1];
    if (!known) return none();
    if (!Sibling(Str(pieces[1]), &view, refusal)) return false;
  }
  if (!view.model->Reads()) {
    *refusal = Refusal{kUnreadable, ToUtf8(Unreadable(view))};
    return false;
  }
  int32_t node = view.model->Declared(view.Bytes(), 0, pieces[2]);
  // With four pieces the third must be a procedure or function, and the fourth is looked up in its
  // scope. In "T/M/R/x" node is first R and then x; if R is data, node becomes -1 and the URL is
  // refused.
  if (node >= 0 && pieces.size() == 4) {
    const int type = view.model->EntryAt(node).type;
    node =
        type == model::kProcDecl || type == model::kFuncDecl ? view.model->Declared(view.Bytes(), node, pieces[3]) : -1;
  }
  if (node < 0) return none();
  *symbol = Symbol{Symbol::kNode, view, node, nullptr, 0, {}};
  return true;
}

// Only data and functions among the catalogue entries have a type to report. Types, records,
// aliases and procedures give an empty string, as do tasks and modules.
std::string Symbols::DataType(const Symbol& symbol) const {
  if (symbol.kind == Symbol::kTask || symbol.kind == Symbol::kModule) return std::string();
  if (symbol.kind == Symbol::kPart) return symbol.entry->parts[symbol.part].type;
  if (symbol.kind == Symbol::kEntry) {
    const auto kind = symbol.entry->kind;
    return kind == CatalogueEntry::kData || kind == CatalogueEntry::kFunc ? symbol.entry->type : std::string();
  }
  return Str(model::TextOf(symbol.module.Bytes(), symbol.module.model->EntryAt(symbol.decl).TypeName()));
}

std::string Symbols::Name(const Symbol& symbol) const {
  if (symbol.kind == Symbol::kTask || symbol.kind == Symbol::kModule) return symbol.unit;
  if (symbol.kind == Symbol::kPart) return symbol.entry->parts[symbol.part].name;
  if (symbol.kind == Symbol::kEntry) return symbol.entry->name;
  return Str(model::TextOf(symbol.module.Bytes(), symbol.module.model->EntryAt(symbol.decl).Name()));
}

std::string Symbols::Url(const Symbol& symbol) const {
  const std::string root = "/" + m_context.controller + "/KORVO/";
  if (symbol.kind == Symbol::kTask) return root + symbol.unit;
  // A module symbol holds just its own name, so the task is filled in from the context. That fits
  // ResolveUrl, which accepts modules of the current task only.
  if (symbol.kind == Symbol::kModule) return root + m_context.here.task + "/" + symbol.unit;
  if (symbol.kind == Symbol::kPart) return root + symbol.entry->name + "/" + Name(symbol);
  if (symbol.kind == Symbol::kEntry) return root + symbol.entry->name;
  const model::ModuleModel& m = *symbol.module.model;
  std::string url = root + symbol.module.task + "/" + symbol.module.name + "/";
  // An owner above 0 is the routine that declares the symbol, and its name becomes an extra piece:
  // a local x of routine R in module M ends in "M/R/x", a module-level x in "M/x".
  const int32_t routine = m.EntryAt(symbol.decl).owner;
  if (routine > 0) url += Str(model::TextOf(symbol.module.Bytes(), m.EntryAt(routine).Name())) + "/";
  return url + Name(symbol);
}

bool Symbols::Record(const Symbol& symbol, bool withName, std::string* record, Refusal* refusal) {
  const std::string root = "/" + m_context.controller + "/KORVO/";
  const char* code = TypeCode(symbol);
  std::string fields = "1;";
  const std::string type = DataType(symbol);
  // A typed field pair is the type's URL followed by its name. It uses the type computed above, so
  // it belongs only in the layouts of symbols that have one.
  const auto typed = [&]() { return root + type + ";" + type + ";"; };
  if (symbol.kind == Symbol::kTask) {
    // Task and module fields come ready-made from the context and replace the leading "1;",
    // whereas the other kinds append to it.
    fields = m_context.taskFields;
  } else if (symbol.kind == Symbol::kModule) {
    m_context.moduleFields(symbol.unit, &fields);
  } else if (symbol.kind == Symbol::kPart) {
    const CatalogueEntry& owner = *symbol.entry;
    if (owner.kind == CatalogueEntry::kRecord) {
      int32_t offset = 0;
      // A component's offset is the sum of the sizes before it. With sizes 4 and 8 in front, the
      // third component (part 2) is written as number 3 at offset 12; the first has offset 0.
      for (size_t i = 0; i < symbol.part; ++i) offset += m_context.catalogue->Resolved(owner.parts[i].type)->size;
      fields += "0;" + typed() + N(int64_t(symbol.part) + 1) + N(offset);
    } else {
      fields += "0;" + typed() + "1;" + N(owner.parts[symbol.part].mode) + "0;" + N(int64_t(symbol.part) + 1) + "0;0;";
    }
  } else if (symbol.kind == Symbol::kEntry) {
    const CatalogueEntry& e = *symbol.entry;
    switch (e.kind) {
      case CatalogueEntry::kType:
        fields += N(e.size) + N(e.value) + root + e.name + ";" + e.name + ";2;" + N(e.builtin) + N(e.key);
        break;
      case CatalogueEntry::kRecord:
        fields += "0;" + N(e.size) + N(e.value) + N(int64_t(e.parts.size())) + "2;" + N(e.builtin) + N(e.key);
        break;
      case CatalogueEntry::kAlias: {
        const CatalogueEntry* base = m_context.catalogue->Resolved(e.type);
        fields += "0;0;" + root + e.type + ";" + e.type + ";2;" + N(base->builtin) + N(e.key);
        break;
      }
      case CatalogueEntry::kData:
        if (e.storage == "CONST") fields += "0;0;" + typed() + "0;2;0;";
        if (e.storage == "VAR") fields += "0;0;" + typed() + "0;0;2;0;0;";
        if (e.storage == "PERS") fields += "0;0;0;" + typed() + "0;0;2;0;";
        break;
      case CatalogueEntry::kProc:
        fields += "0;" + N(int64_t(e.parts.size())) + N(e.key) + "2;";
        break;
      case CatalogueEntry::kFunc:
        fields += "0;0;" + typed() + N(int64_t(e.parts.size())) + N(e.key) + "2;";
        break;
    }
  } else {
    const model::ModuleModel& m = *symbol.module.model;
    const model::Entry& entry = m.EntryAt(symbol.decl);
    const int64_t ndim = entry.Dims();
    uint32_t dim[3] = {0, 0, 0};
    m.Dimensions(symbol.module.Bytes(), symbol.decl, dim);
    std::string dims;
    // Only the declared dimensions are written, so the length of the record varies: a 3 by 4 array
    // adds "3;4;" and a scalar adds nothing.
    for (int64_t d = 0; d < ndim; ++d) dims += N(dim[d]);
    // The parameter count is a lambda so that it is worked out only for the routine layouts that
    // use it.
    const auto npar = [&] { return int64_t(m.Parameters(symbol.decl).size()); };
    switch (entry.type) {
      case model::kConstDecl:
        fields += "0;0;" + typed() + N(ndim) + "0;0;" + dims;
        break;
      case model::kVarDecl:
        fields += "0;0;" + typed() + N(ndim) + "0;0;0;" + dims + "0;";
        break;
      case model::kPersDecl:
        fields += "0;0;0;" + typed() + N(ndim) + "0;0;0;" + dims;
        break;
      case model::kProcDecl:
        fields += "0;" + N(npar()) + "0;0;";
        break;
      case model::kFuncDecl:
        fields += "0;0;" + typed() + N(npar()) + "0;0;";
        break;
      default:
        fields += "0;" + typed() + "1;" + N(entry.Mode()) + "0;" + N(m.ParameterNumber(symbol.decl)) + "0;0;";
    }
  }
  const std::string name = Name(symbol);
  const std::string url = Url(symbol);
  // The name's length matters only when the record carries it, but the URL's length is checked in
  // both forms. *record is written after both checks, so a refusal leaves it unchanged.
  if (withName && name.size() > model::kLongestName) {
    *refusal = Refusal{kTooLarge, "the name " + name + " has " + std::to_string(name.size()) +
                                      " characters; a symbol record holds 39"};
    return false;
  }
  if (url.size() > 299) {
    *refusal = Refusal{kTooLarge, "the URL of " + name + " has " + std::to_string(url.size()) +
                                      " characters; a symbol record holds 299"};
    return false;
  }
  *record = withName ? name + ";" + url + ";" + code + ";" + fields : std::string(code) + ";" + fields;
  return true;
}

namespace {

// A child's place among the expressions of its parent, comments not counted.
size_t PlaceOf(const model::Body& m, int32_t parent, int32_t node) {
  size_t place = 0;
  // The place counts from zero, as the index into a parameter or component list must. A comment
  // between two elements would otherwise shift every later element to the wrong type.
  for (const int32_t child : m.Kids(parent)) {
    if (child == node) break;
    if (m.At(child).type != model::kComment) ++place;
  }
  return place;
}

}  // namespace

// Finds the type by looking at the parent node, and climbs further only when that parent is itself
// an aggregate. *dims is reset first, so it reads 0 whenever the place is not known to be an
// array.
std::string Symbols::ContextType(const ModuleView& module, const model::Body& m, int32_t node, int32_t* dims) {
  *dims = 0;
  const int32_t parent = m.At(node).parent;
  if (parent < 0) return std::string();
  const Node& p = m.At(parent);
  switch (p.type) {
    case model::kConstDecl:
    case model::kVarDecl:
    case model::kPersDecl:
      // Other expressions can hang below a declaration too; only the initial value takes the
      // declared type.
      if (p.value != node) return std::string();
      *dims = p.ndim;
      return Str(model::TextOf(module.Bytes(), p.typeName));
    case model::kAssignment: {
      const model::Children children = m.Kids(parent);
      // Only the right side of an assignment gets its type from the left one. Asking about the
      // target itself gives an empty answer, which keeps ExpressionType and ContextType from
      // chasing each other.
      if (children.size() != 2 || children[1] != node) return std::string();
      Symbol target;
      // Dimensions are taken over only when the target is a plain name of a declared symbol. For
      // an element or a component *dims stays 0, and just the type is passed on.
      if (m.At(children[0]).exp == model::kEnt && Referenced(module, m, children[0], &target) &&
          target.kind == Symbol::kNode) {
        *dims = target.module.model->EntryAt(target.decl).Dims();
      }
      return ExpressionType(module, m, children[0]);
    }
    case model::kArgument: {
      // The parameter at the argument's place in the called routine.
      const Node& call = m.At(p.parent);
      size_t place = 0;
      for (const int32_t child : m.Kids(p.parent)) {
        // The call may have children that are not arguments, so only argument nodes advance the
        // place.
        if (m.At(child).type != model::kArgument) continue;
        if (child == parent) break;
        ++place;
      }
      Symbol routine;
      Refusal ignored;
      if (!ResolveName(module, m.ScopeOf(p.parent), model::TextOf(module.Bytes(), call.name), &routine, &ignored)) {
        return {};
      }
      return ParameterType(routine, place, dims);
    }
    case model::kExpression:
      if (p.exp == model::kFnc) {
        Symbol routine;
        Refusal ignored;
        if (!ResolveName(module, m.ScopeOf(parent), model::TextOf(module.Bytes(), p.name), &routine, &ignored)) {
          return {};
        }
        return ParameterType(routine, PlaceOf(m, parent, node), dims);
      }
      [[fallthrough]];
    case model::kLiteral:
      if (p.op == '[') {
        // An aggregate at an array level holds elements of the same type; a
        // record's value holds its components, whatever their count.
        int32_t outerDims = 0;
        // Each array level uses up one dimension. For [[1,2],[3,4]] assigned to a two-dimensional
        // array, the outer aggregate has 2, each inner one 1 and the numbers 0, all with the
        // array's element type. Only once no dimension is left can the aggregate be a record's
        // value, whose components are matched by place.
        const std::string outer = ContextType(module, m, parent, &outerDims);
        if (outerDims > 0) {
          *dims = outerDims - 1;
          return outer;
        }
        const CatalogueEntry* record = m_context.catalogue->Resolved(outer);
        if (record != nullptr && record->kind == CatalogueEntry::kRecord) {
          const size_t place = PlaceOf(m, parent, node);
          return place < record->parts.size() ? record->parts[place].type : std::string();
        }
        // Where the type is not known to be a record, the outer type is handed down unchanged.
        return outer;
      }
      return std::string();
    default:
      return std::string();
  }
}

std::string Symbols::ParameterType(const Symbol& routine, size_t place, int32_t* dims) const {
  *dims = 0;
  if (routine.kind == Symbol::kEntry) {
    // Catalogue parameters leave *dims at 0; only parameters declared in a module report
    // dimensions. A place past the last parameter gives an empty type in both cases.
    return place < routine.entry->parts.size() ? routine.entry->parts[place].type : std::string();
  }
  if (routine.kind != Symbol::kNode) return std::string();
  const model::ModuleModel& m = *routine.module.model;
  const std::vector<int32_t> parameters = m.Parameters(routine.decl);
  if (place >= parameters.size()) return std::string();
  *dims = m.EntryAt(parameters[place]).Dims();
  return Str(model::TextOf(routine.module.Bytes(), m.EntryAt(parameters[place]).TypeName()));
}

bool Symbols::Referenced(const ModuleView& module, const model::Body& m, int32_t node, Symbol* symbol) {
  // The reference's last name, resolved from its first one on.
  const Node& n = m.At(node);
  const std::vector<NameUse>& names = m.Names();
  const NameUse* last = nullptr;
  // Scans the name uses inside the node's range and keeps the last that belongs to the node
  // itself. In a{i}.b the use of i has another node and is passed over, so b is what gets
  // resolved, and Resolve then walks from a to it.
  for (const NameUse* use = m.NameAt(n.name.begin);
       use != nullptr && use < names.data() + names.size() && use->span.begin < n.range.end; ++use) {
    if (use->node == node) last = use;
  }
  Refusal ignored;
  return last != nullptr && Resolve(module, m, *last, symbol, &ignored);
}

// An empty result means the type is unknown, and it spreads: an operator with one unknown operand
// is unknown too. Refusals from the lookups below are dropped, so callers learn that there is no
// type but not why.
std::string Symbols::ExpressionType(const ModuleView& module, const model::Body& m, int32_t node) {
  const Node& n = m.At(node);
  if (n.type == model::kArgument) {
    const model::Children children = m.Kids(node);
    // The argument's value is its last child, whatever stands before it.
    return children.empty() ? std::string() : ExpressionType(module, m, children.back());
  }
  if (n.exp == model::kLit) {
    const CatalogueEntry* type = m_context.catalogue->TypeOf(n.literal);
    return type == nullptr ? std::string() : type->name;
  }
  if (n.exp == model::kLitAgg || n.exp == model::kAgg) {
    int32_t dims = 0;
    // An aggregate does not tell its own type, so it is taken from the place where it stands. The
    // dimensions are not needed here.
    return ContextType(module, m, node, &dims);
  }
  if (n.exp == model::kEnt || n.exp == model::kCpt || n.exp == model::kElt) {
    Symbol symbol;
    return Referenced(module, m, node, &symbol) ? DataType(symbol) : std::string();
  }
  if (n.exp == model::kFnc) {
    Symbol symbol;
    Refusal ignored;
    if (!ResolveName(module, m.ScopeOf(node), model::TextOf(module.Bytes(), n.name), &symbol, &ignored)) {
      return std::string();
    }
    return DataType(symbol);
  }
  if (n.exp == model::kExp) {
    // This operator gives a truth value whatever its operands are, so their types are not looked
    // at.
    if (n.op == '<') {
      const CatalogueEntry* type = m_context.catalogue->TypeOf(model::LiteralKind::kBool);
      return type == nullptr ? std::string() : type->name;
    }
    std::string type;
    const model::Children children = m.Kids(node);
    for (size_t i = 0; i < children.size(); ++i) {
      const std::string operand = ExpressionType(module, m, children[i]);
      // Types are compared by name and nothing is converted: num with num gives num, while two
      // differently named types give no answer. The i > 0 test lets the first operand set the
      // type.
      if (operand.empty() || (i > 0 && operand != type)) return std::string();
      type = operand;
    }
    return type;
  }
  return std::string();
}

}  // namespace vc
