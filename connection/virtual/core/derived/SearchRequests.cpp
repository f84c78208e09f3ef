// Get SearchSymbols answered from the model: the declarations of a block
// (the module, or one of its routines) that pass the criteria, one page of
// them, each in the parts the output level asks for.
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
    "mark count [-URL url] [-Output n] [-PdfCat n] [-Visi n] [-PerTyp n] [-VarTyp n] "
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
    {u"-View", "scope searches are not derived from the module text yet"},
    {u"-Pos", "searches at a position are not derived from the module text yet"},
};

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
    } else if (word == u"-URL") {
      if (!in.Blank() || !in.Word(&search->url)) return malformed();
    } else {
      return malformed();
    }
  }
  return true;
}

// The routine or module whose declarations are searched (0: the module).
// The block searched: a routine of here's module (owner), the module
// (owner 0), or a catalogue record or routine (entry).
struct Block {
  int32_t owner = 0;
  const model::CatalogueEntry* entry = nullptr;
};

bool ReadBlock(DerivedContext& context, const Request& request, const Search& search, Block* found, Answer* refusal) {
  if (search.url.empty()) return true;
  Symbols symbols(context);
  Symbol block;
  Refusal why;
  if (!symbols.ResolveUrl(ToUtf8(search.url), &block, &why)) {
    *refusal = Refuse(request, why);
    return false;
  }
  if (block.kind == Symbol::kModule && block.unit == context.here.name) return true;
  if (block.kind == Symbol::kNode && block.module.name == context.here.name) {
    const uint8_t type = context.here.model->EntryAt(block.decl).type;
    if (type == model::kProcDecl || type == model::kFuncDecl) {
      found->owner = block.decl;
      return true;
    }
  }
  if (block.kind == Symbol::kEntry && PartBit(*block.entry) != 0) {
    found->entry = block.entry;
    return true;
  }
  *refusal = Fail(kNoAnswer, request.resource + u": " + Text(search.url) +
                                 u" is no block searched: the module, one of its routines, or a catalogue record or "
                                 u"routine");
  return false;
}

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

// One page of a search's matches, offered in order.
class Page {
 public:
  Page(DerivedContext& context, const Request& request, const Search& search, Regex& regex)
      : m_context(context), m_request(request), m_search(search), m_regex(regex), m_symbols(context) {}

  // False once the page is full or refused.
  bool Offer(const Symbol& symbol, int32_t bit, std::string_view name, const std::string& type) {
    if ((bit & m_search.types) == 0) return true;
    if (m_search.hasKey && ((bit & kKeyedTypes) == 0 || m_search.key != 0)) return true;
    if (!SameType(m_context, m_search, type)) return true;
    if (m_search.hasExpression && !m_regex.Matches(Widen(name))) return true;
    if (m_matched++ < m_search.mark) return true;
    if (m_search.count >= 0 && m_given == static_cast<size_t>(m_search.count)) return Stop();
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
      if (m_given > 0) return Stop();
      m_refusal = Fail(kTooLarge, m_request.resource + Widen(": the record of " + std::string(name) + " alone is " +
                                                             std::to_string(record.size()) +
                                                             " characters, more than an answer may hold"));
      return false;
    }
    m_records += record;
    ++m_given;
    return true;
  }

  Answer Finish() const {
    if (Failed(m_refusal.result)) return m_refusal;
    const int32_t next = m_search.mark + static_cast<int32_t>(m_given);
    const bool versioned = (m_search.level & kPropsPart) != 0 && m_given > 0;
    return Answer{kOk, Widen(Header(m_search, next, m_given, m_last) + (versioned ? "#2;" : "") + m_records)};
  }

 private:
  bool Stop() {
    m_last = false;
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
  Answer m_refusal{kOk, Text()};
};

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
  Block block;
  if (!ReadBlock(context, request, search, &block, &refused)) return refused;
  Page page(context, request, search, regex);
  if (block.entry != nullptr) {
    const int32_t bit = PartBit(*block.entry);
    for (size_t i = 0; i < block.entry->parts.size(); ++i) {
      const auto& part = block.entry->parts[i];
      if (!page.Offer(Symbol{Symbol::kPart, ModuleView{}, -1, block.entry, i, {}}, bit, part.name, part.type)) break;
    }
    return page.Finish();
  }
  const model::ModuleModel& m = *context.here.model;
  const std::string_view text = context.here.Bytes();
  for (size_t i = 1; i < m.EntryCount(); ++i) {
    const model::Entry& entry = m.EntryAt(static_cast<int32_t>(i));
    if (entry.owner != block.owner && !(search.recursive && block.owner == 0)) continue;
    const Symbol symbol{Symbol::kNode, context.here, static_cast<int32_t>(i), nullptr, 0, {}};
    if (!page.Offer(symbol, TypeBit(entry.type), model::TextOf(text, entry.Name()),
                    std::string(model::TextOf(text, entry.TypeName())))) {
      break;
    }
  }
  return page.Finish();
}

}  // namespace vc
