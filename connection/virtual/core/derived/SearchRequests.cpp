// Get SearchSymbols answered from the model: the declarations of a block
// (a module of the task, one of its routines, a catalogue record or routine)
// or the symbols of the scope at a place, that pass the criteria; one page
// of them, each in the parts the output level asks for. A page that stops
// before the last match leaves where the next one stands, so paging goes on
// from there instead of counting from the start.
#include <algorithm>
#include <string>
#include <vector>

#include "connection/virtual/core/Answers.h"
#include "connection/virtual/core/Results.h"
#include "connection/virtual/core/derived/DerivedRequests.h"
#include "connection/virtual/core/match/RegExpArgument.h"
#include "connection/virtual/core/match/Regex.h"

namespace vc {

namespace {

constexpr const char* kSearchGrammar =
    "mark count [-View 1|2] [-Pos line,col] [-URL url] [-Output n] [-PdfCat n] [-Visi n] [-PerTyp n] [-VarTyp n] "
    "[-Recursive] [-EqAli] [-RegExp \"expression\"] [-SymTyp n] [-DatTyp \"name\"|-TypURL \"KORVO/name\"] "
    "[-Key n]";

constexpr int32_t kEveryType = 32767;
constexpr int32_t kMaxLevel = 15;
constexpr int32_t kPropsPart = 8;
// The longest header: "15;" and two ten-digit numbers, the flag and "#2;".
constexpr size_t kLongestHeader = 3 + 11 + 11 + 2 + 3;

// The symbol type bit of an outline entry's declaration.
constexpr struct {
  uint8_t declaration;
  int32_t bit;
} kTypeBits[] = {
    {model::kConstDecl, 16},  {model::kVarDecl, 32},    {model::kPersDecl, 64},
    {model::kParameter, 128}, {model::kFuncDecl, 1024}, {model::kProcDecl, 2048},
};

// A catalogue entry's parts: a record's components, a routine's parameters.
int32_t PartBit(const model::CatalogueEntry& entry) {
  if (entry.kind == model::CatalogueEntry::kRecord) return 8;
  return entry.kind == model::CatalogueEntry::kProc || entry.kind == model::CatalogueEntry::kFunc ? 128 : 0;
}

int32_t TypeBit(uint8_t declaration) {
  for (const auto& row : kTypeBits) {
    if (row.declaration == declaration) return row.bit;
  }
  return 0;
}

// What a search asks, read from its argument string.
struct Search {
  int32_t mark = 0;
  int32_t count = 0;
  bool scope = false;  // -View 2: the symbols seen at a place
  bool hasPos = false;
  Pos pos;
  std::string criteria;  // the arguments after the count
  int32_t level = 7;
  int32_t types = kEveryType;
  TextView url;
  TextView expression;
  bool hasExpression = false;
  bool recursive = false;
  bool aliases = false;
  std::string dataType;  // a name; empty: any
  bool hasKey = false;
  int32_t key = 0;
};

// The routines, the types whose records carry a key; a module's is 0.
constexpr int32_t kKeyedTypes = 1024 | 2048 | 4096;
constexpr char16_t kTypeUrlPrefix[] = u"KORVO/";

// "\"text\"" after a blank; the text holds no quote.
bool ReadQuoted(ArgReader& in, std::string* text) {
  if (!in.Blank() || !in.Char(u'"')) return false;
  const TextView rest = in.Rest();
  const size_t end = rest.find(u'"');
  if (end == TextView::npos) return false;
  *text = ToUtf8(rest.substr(0, end));
  in.Advance(end + 1);
  return true;
}

// Options the model cannot answer, with why.
constexpr struct {
  const char16_t* keyword;
  const char* why;
} kRefusedOptions[] = {
    {u"-Stack", "a stack search needs a call stack, and the controller runs no program"},
    {u"-Source", "nothing documented says which blocks a block-type mask selects"},
    {u"-OnlyUsed", "nothing documented says by what a symbol counts as used"},
    {u"-EqRef", "nothing documented says in which reference context symbols are equal"},
};

constexpr int32_t kBlockView = 1;
constexpr int32_t kScopeView = 2;
constexpr int32_t kStackView = 3;

// Category options whose every value selects every module symbol: all are
// loaded, global and read-write.
constexpr const char16_t* kCategoryOptions[] = {u"-PdfCat", u"-Visi", u"-PerTyp", u"-VarTyp", u"-EqAli"};

bool ReadNumberAfter(ArgReader& in, int32_t* value) { return in.Blank() && in.Int(value); }

// The argument string; false with the refusal.
bool ReadSearch(const Request& request, Search* search, Answer* refusal) {
  ArgReader in(request.args);
  in.SkipSpace();
  const auto malformed = [&]() {
    *refusal = Malformed(request, kSearchGrammar);
    return false;
  };
  if (!in.Int(&search->mark) || !in.Blank() || !in.Int(&search->count)) return malformed();
  if (search->mark < 0 || search->count < -1) return malformed();
  search->criteria = ToUtf8(in.Rest());
  for (;;) {
    const bool spaced = in.Blank();
    if (in.AtEnd()) break;
    if (!spaced) return malformed();
    const RegExpArgument regexp = ReadRegExpArgument(in, &search->expression);
    if (regexp == RegExpArgument::kRead) {
      search->hasExpression = true;
      continue;
    }
    if (regexp != RegExpArgument::kAbsent) {
      *refusal = Fail(kBadRequest, request.resource + u": " + Widen(RegExpArgumentFault(regexp)) + u", expected " +
                                       Widen(kRegExpGrammar));
      return false;
    }
    TextView word;
    if (!in.Word(&word)) return malformed();
    for (const auto& row : kRefusedOptions) {
      if (word == row.keyword) {
        *refusal = Fail(kNoAnswer, request.resource + u": " + Text(word) + u": " + Widen(row.why));
        return false;
      }
    }
    bool category = false;
    for (const char16_t* option : kCategoryOptions) category = category || word == option;
    int32_t value = 0;
    if (word == u"-EqAli" || word == u"-Recursive") {
      (word == u"-EqAli" ? search->aliases : search->recursive) = true;
      continue;
    }
    if (category) {
      if (!ReadNumberAfter(in, &value) || value < 0 || value > 7) return malformed();
    } else if (word == u"-Output") {
      if (!ReadNumberAfter(in, &search->level) || search->level < 0 || search->level > kMaxLevel) return malformed();
    } else if (word == u"-SymTyp") {
      if (!ReadNumberAfter(in, &search->types) || search->types < 0 || search->types > kEveryType) return malformed();
    } else if (word == u"-DatTyp") {
      if (!ReadQuoted(in, &search->dataType)) return malformed();
    } else if (word == u"-TypURL") {
      std::string url;
      if (!ReadQuoted(in, &url) || url.rfind(ToUtf8(kTypeUrlPrefix), 0) != 0) return malformed();
      search->dataType = url.substr(ToUtf8(kTypeUrlPrefix).size());
    } else if (word == u"-Key") {
      if (!ReadNumberAfter(in, &search->key)) return malformed();
      search->hasKey = true;
    } else if (word == u"-View") {
      if (!ReadNumberAfter(in, &value) || value < kBlockView || value > kStackView) return malformed();
      if (value == kStackView) {
        *refusal = Fail(kNoAnswer, request.resource +
                                       u": -View 3: a stack search needs a call stack, and the "
                                       u"controller runs no program");
        return false;
      }
      search->scope = value == kScopeView;
    } else if (word == u"-Pos") {
      if (!in.Blank() || !in.Position(&search->pos)) return malformed();
      search->hasPos = true;
    } else if (word == u"-URL") {
      if (!in.Blank() || !in.Word(&search->url)) return malformed();
    } else {
      return malformed();
    }
  }
  return true;
}

// Where a search's candidates come from, in the order they are offered.
struct Source {
  enum Kind : uint8_t { kEntries, kParts, kCatalogue };
  Kind kind = kEntries;
  ModuleView module;                             // kEntries
  int32_t owner = 0;                             // kEntries: the routine, 0 for module level
  bool recursive = false;                        // kEntries at module level: routines' declarations too
  const model::CatalogueEntry* entry = nullptr;  // kParts: a catalogue record or routine
};

// The symbol type bit of a catalogue entry.
int32_t CatalogueBit(const model::CatalogueEntry& entry) {
  switch (entry.kind) {
    case model::CatalogueEntry::kType:
      return 1;
    case model::CatalogueEntry::kRecord:
      return 2;
    case model::CatalogueEntry::kAlias:
      return 4;
    case model::CatalogueEntry::kData:
      return entry.storage == "CONST" ? 16 : entry.storage == "VAR" ? 32 : 64;
    case model::CatalogueEntry::kFunc:
      return 1024;
    case model::CatalogueEntry::kProc:
      return 2048;
  }
  return 0;
}

// What a search looks at: its sources, whether outer names are hidden by
// inner ones (a scope), and the state of the other texts it reads.
struct Plan {
  std::vector<Source> sources;
  bool scope = false;
  std::string others;
};

bool IsRoutine(const ModuleView& module, int32_t entry) {
  const uint8_t type = module.model->EntryAt(entry).type;
  return type == model::kProcDecl || type == model::kFuncDecl;
}

class Planner {
 public:
  Planner(DerivedContext& context, const Request& request, const Search& search)
      : m_context(context), m_request(request), m_search(search) {}

  bool Make(Plan* plan, Answer* refusal) {
    m_plan = plan;
    m_refusal = refusal;
    plan->scope = m_search.scope;
    ModuleView module = m_context.here;
    int32_t owner = 0;
    if (!m_search.url.empty()) {
      if (!Named(&module, &owner)) return false;
      if (plan->sources.size() == 1) return true;  // a catalogue block
    } else if (m_search.hasPos) {
      size_t offset = 0;
      if (!OffsetAt(m_context, m_request, m_search.pos, &offset)) {
        *refusal = OutsideModule(m_context, m_request, m_search.pos);
        return false;
      }
      owner = m_context.here.model->RoutineAt(static_cast<uint32_t>(offset));
    }
    if (!m_search.scope) {
      plan->sources.push_back(Source{Source::kEntries, module, owner, m_search.recursive && owner == 0, nullptr});
      return true;
    }
    // The scope: the routine, its module, the task's other modules in name
    // order, the catalogue.
    if (owner > 0) plan->sources.push_back(Source{Source::kEntries, module, owner, false, nullptr});
    plan->sources.push_back(Source{Source::kEntries, module, 0, false, nullptr});
    std::vector<std::string> others = m_context.siblings;
    others.push_back(m_context.here.name);
    std::sort(others.begin(), others.end());
    for (const std::string& other : others) {
      if (other == module.name) continue;
      ModuleView view;
      if (!Other(other, &view)) return false;
      plan->sources.push_back(Source{Source::kEntries, view, 0, false, nullptr});
    }
    plan->sources.push_back(Source{Source::kCatalogue, ModuleView{}, 0, false, nullptr});
    return true;
  }

 private:
  // A module of the task, read; its state joins the search's criteria.
  bool Other(const std::string& name, ModuleView* view) {
    if (name == m_context.here.name) {
      *view = m_context.here;
      return true;
    }
    Text message;
    const int32_t result = m_context.sibling(name, view, &message);
    if (Failed(result)) {
      *m_refusal = Fail(result, m_request.resource + u": " + message);
      return false;
    }
    if (!view->model->Reads()) {
      *m_refusal = Fail(kUnreadable, m_request.resource + u": " + Unreadable(*view));
      return false;
    }
    std::string fields;
    m_context.moduleFields(name, &fields);
    m_plan->others += name + ":" + fields;
    return true;
  }

  // The block -URL names: a module of the task or one of its routines (its
  // scope, with -View 2), a catalogue record or routine.
  bool Named(ModuleView* module, int32_t* owner) {
    Symbols symbols(m_context);
    Symbol block;
    Refusal why;
    if (!symbols.ResolveUrl(ToUtf8(m_search.url), &block, &why)) {
      *m_refusal = Refuse(m_request, why);
      return false;
    }
    if (block.kind == Symbol::kModule) return Other(block.unit, module);
    if (block.kind == Symbol::kNode && IsRoutine(block.module, block.decl)) {
      if (!Other(block.module.name, module)) return false;
      *owner = block.decl;
      return true;
    }
    if (!m_search.scope && block.kind == Symbol::kEntry && PartBit(*block.entry) != 0) {
      m_plan->sources.push_back(Source{Source::kParts, ModuleView{}, 0, false, block.entry});
      return true;
    }
    *m_refusal = Fail(kNoAnswer, m_request.resource + u": " + Text(m_search.url) +
                                     (m_search.scope ? u" has no scope: a module of the task or one of its routines"
                                                     : u" is no block searched: a module of the task, one of its "
                                                       u"routines, or a catalogue record or routine"));
    return false;
  }

  DerivedContext& m_context;
  const Request& m_request;
  const Search& m_search;
  Plan* m_plan = nullptr;
  Answer* m_refusal = nullptr;
};

// The data type criterion: the name itself, or with -EqAli any alias of the same base.
bool SameType(const DerivedContext& context, const Search& search, const std::string& type) {
  if (search.dataType.empty() || type == search.dataType) return true;
  if (!search.aliases) return false;
  const model::CatalogueEntry* base = context.catalogue->Resolved(type);
  return base != nullptr && base == context.catalogue->Resolved(search.dataType);
}

std::string Header(const Search& search, int32_t next, size_t count, bool last) {
  return std::to_string(search.level) + ";" + std::to_string(next) + ";" + std::to_string(count) + ";" +
         (last ? "1;" : "0;");
}

// Where a candidate stands: its source and its place there.
struct Place {
  uint32_t source = 0;
  uint32_t index = 0;
};

// One page of a search's matches, offered in order from the match numbered
// `matched`.
class Page {
 public:
  Page(DerivedContext& context, const Request& request, const Search& search, Regex& regex, int32_t matched)
      : m_context(context),
        m_request(request),
        m_search(search),
        m_regex(regex),
        m_symbols(context),
        m_matched(matched) {}

  // False once the page is full or refused.
  bool Offer(const Symbol& symbol, int32_t bit, std::string_view name, const std::string& type, Place at) {
    if ((bit & m_search.types) == 0) return true;
    if (m_search.hasKey && ((bit & kKeyedTypes) == 0 || m_search.key != 0)) return true;
    if (!SameType(m_context, m_search, type)) return true;
    if (m_search.hasExpression && !m_regex.Matches(Widen(name))) return true;
    if (m_matched++ < m_search.mark) return true;
    if (m_search.count >= 0 && m_given == static_cast<size_t>(m_search.count)) return Stop(at);
    std::string record;
    if (m_search.level != 0) {
      std::string typed;
      Refusal why;
      if (!m_symbols.Record(symbol, false, &typed, &why)) {
        m_refusal = Refuse(m_request, why);
        return false;
      }
      const size_t code = typed.find(';') + 1;
      if (m_search.level & 1) record += std::string(name) + ";";
      if (m_search.level & 2) record += m_symbols.Url(symbol) + ";";
      if (m_search.level & 4) record += typed.substr(0, code);
      if (m_search.level & kPropsPart) record += typed.substr(code);
    }
    if (kLongestHeader + m_records.size() + record.size() >= m_context.maxMessageSize) {
      if (m_given > 0) return Stop(at);
      m_refusal = Fail(kTooLarge, m_request.resource + Widen(": the record of " + std::string(name) + " alone is " +
                                                             std::to_string(record.size()) +
                                                             " characters, more than an answer may hold"));
      return false;
    }
    m_records += record;
    ++m_given;
    return true;
  }

  // The mark after the page, and where the match of that mark stands when
  // the page stopped before the last one.
  int32_t Next() const { return m_search.mark + static_cast<int32_t>(m_given); }
  bool Stopped(Place* at) const {
    *at = m_stoppedAt;
    return !m_last && !Failed(m_refusal.result);
  }

  Answer Finish() const {
    if (Failed(m_refusal.result)) return m_refusal;
    const bool versioned = (m_search.level & kPropsPart) != 0 && m_given > 0;
    return Answer{kOk, Widen(Header(m_search, Next(), m_given, m_last) + (versioned ? "#2;" : "") + m_records)};
  }

 private:
  bool Stop(Place at) {
    m_last = false;
    m_stoppedAt = at;
    return false;
  }

  DerivedContext& m_context;
  const Request& m_request;
  const Search& m_search;
  Regex& m_regex;
  Symbols m_symbols;
  std::string m_records;
  size_t m_given = 0;
  int32_t m_matched = 0;
  bool m_last = true;
  Place m_stoppedAt;
  Answer m_refusal{kOk, Text()};
};

// A name of source `source` that a source before it declares too (scopes only).
bool Hidden(const Plan& plan, uint32_t source, std::string_view name) {
  if (!plan.scope) return false;
  for (uint32_t inner = 0; inner < source; ++inner) {
    const Source& s = plan.sources[inner];
    if (s.kind == Source::kEntries && s.module.model->Declared(s.module.Bytes(), s.owner, name) >= 0) return true;
  }
  return false;
}

// Offers the candidates from `from` on; false once the page is done.
bool OfferFrom(const DerivedContext& context, const Plan& plan, Place from, Page& page) {
  for (uint32_t k = from.source; k < plan.sources.size(); ++k) {
    const Source& source = plan.sources[k];
    const uint32_t first = k == from.source ? from.index : 0;
    if (source.kind == Source::kParts) {
      const int32_t bit = PartBit(*source.entry);
      for (uint32_t i = first; i < source.entry->parts.size(); ++i) {
        const auto& part = source.entry->parts[i];
        const Symbol symbol{Symbol::kPart, ModuleView{}, -1, source.entry, i, {}};
        if (!page.Offer(symbol, bit, part.name, part.type, Place{k, i})) return false;
      }
    } else if (source.kind == Source::kCatalogue) {
      const auto& entries = context.catalogue->Entries();
      for (uint32_t i = first; i < entries.size(); ++i) {
        const model::CatalogueEntry& entry = entries[i];
        if (Hidden(plan, k, entry.name)) continue;
        const Symbol symbol{Symbol::kEntry, ModuleView{}, -1, &entry, 0, {}};
        const bool typed = entry.kind == model::CatalogueEntry::kData || entry.kind == model::CatalogueEntry::kFunc;
        if (!page.Offer(symbol, CatalogueBit(entry), entry.name, typed ? entry.type : std::string(), Place{k, i})) {
          return false;
        }
      }
    } else {
      const model::ModuleModel& m = *source.module.model;
      const std::string_view text = source.module.Bytes();
      // A routine's declarations follow it; the module's are every entry of owner 0.
      const uint32_t begin = std::max<uint32_t>(first, static_cast<uint32_t>(source.owner) + 1);
      for (uint32_t i = begin; i < m.EntryCount(); ++i) {
        const model::Entry& entry = m.EntryAt(static_cast<int32_t>(i));
        if (source.owner > 0 && entry.owner != source.owner) break;
        if (entry.owner != source.owner && !source.recursive) continue;
        const std::string_view name = model::TextOf(text, entry.Name());
        if (Hidden(plan, k, name)) continue;
        const Symbol symbol{Symbol::kNode, source.module, static_cast<int32_t>(i), nullptr, 0, {}};
        if (!page.Offer(symbol, TypeBit(entry.type), name, std::string(model::TextOf(text, entry.TypeName())),
                        Place{k, i})) {
          return false;
        }
      }
    }
  }
  return true;
}

}  // namespace

Answer GetSearchSymbols(DerivedContext& context, const Request& request) {
  Search search;
  Answer refused;
  if (!ReadSearch(request, &search, &refused)) return refused;
  Regex regex;
  if (search.hasExpression) {
    const RegexOutcome outcome = Regex::Compile(search.expression, &regex, context.maxMessageSize);
    if (!outcome.accepted) return Fail(kBadRequest, request.resource + u": " + RefusalText(outcome));
  }
  Plan plan;
  if (!Planner(context, request, search).Make(&plan, &refused)) return refused;
  // The page after the last one continues where that one stopped.
  const std::string criteria = search.criteria + "\n" + plan.others;
  model::SearchResume resume;
  const bool resumed = context.here.model->ResumeAt(criteria, search.mark, &resume);
  Page page(context, request, search, regex, resumed ? search.mark : 0);
  OfferFrom(context, plan, resumed ? Place{resume.source, resume.index} : Place{}, page);
  Place stopped;
  if (page.Stopped(&stopped)) {
    context.here.model->KeepResume(model::SearchResume{criteria, page.Next(), stopped.source, stopped.index});
  }
  return page.Finish();
}

}  // namespace vc
