// Symbol search (IRobKorvoSymbolSearch and its successor) and symbol
// information: a symbol's properties, a routine's parameters, a record
// type's components (IRobKorvoSymbolInfo and its successor).
#include "tools/robkorvo/FamilyCommands.h"

#include <oleauto.h>

#include <memory>

#include "base/com/ComPtr.h"
#include "tools/robkorvo/SymbolRecords.h"

namespace {

// Turns the typed search criteria into one of seven search calls, and looks up a symbol's
// properties, parameters or components. PrepareSearch must run before RunSearch, because it
// chooses the variant and fills the numeric fields of the shared options that RunSearch reads.
// Lists, whether from a search or from a symbol's block, go through ReadSymbolPages, which repeats
// the request and gathers the records. Each request is paired with an unpack step that writes to
// the same variables, so synchronous and asynchronous runs end in the same report code.
constexpr LONG kPageSize = 10;
// Far more pages than any list has: a controller that never says "last"
// cannot keep the client asking.
constexpr int kMostPages = 10000;
// A type mask holds the fifteen type bits only.
constexpr LONG kTypeMaskLimit = 32768;
// Comes to 32767, all fifteen type bits set.
constexpr LONG kEveryType = kTypeMaskLimit - 1;
constexpr LONG kMostOutput = 15;

// Serves two tables. For symbol types the mask is a set of bits that can be combined; for output
// names it is a single level that is taken as it stands.
struct CTypeName {
  const char* name;
  LONG mask;
};
// Searched by name, so the order is free. The same names are listed in the --type help and in the
// error text of PrepareSearch, and a new entry belongs in both.
const CTypeName kTypeNames[] = {
    {"atomic", RobSymbolType_Atomic},       {"record", RobSymbolType_Record},
    {"alias", RobSymbolType_Alias},         {"component", RobSymbolType_RecordComponent},
    {"constant", RobSymbolType_Constant},   {"variable", RobSymbolType_Variable},
    {"persistent", RobSymbolType_Persistent}, {"parameter", RobSymbolType_Parameter},
    {"label", RobSymbolType_Label},         {"for", RobSymbolType_For},
    {"function", RobSymbolType_Function},   {"procedure", RobSymbolType_Procedure},
    {"trap", RobSymbolType_Trap},           {"module", RobSymbolType_Module},
    {"task", RobSymbolType_Task},           {"routine", RobSymbolType_Routine},
};

const CTypeName kOutputNames[] = {
    {"none", RobSymbolSearchOutput_None},           {"name", RobSymbolSearchOutput_Name},
    {"url", RobSymbolSearchOutput_URL},             {"noprops", RobSymbolSearchOutput_NoProps},
    {"propsonly", RobSymbolSearchOutput_PropsOnly}, {"props", RobSymbolSearchOutput_Props},
    {"all", RobSymbolSearchOutput_All},
};

// The order matters: SearchProperties adds one to the index, so block is 1, scope is 2 and stack
// is 3.
const char* const kMethods[] = {"block", "scope", "stack"};
// Used to check the option's text; SearchProperties compares the words themselves, so the order
// has no meaning here.
const char* const kVisibilities[] = {"all", "local", "global"};

// Which search variant the criteria given pick.
enum class Variant { ByTypes, ByRegExp, ByDataType, ByDataTypeAndRegExp, ByKey, Full, Full2 };

// The name becomes the failed step in the session's failure, so each case must match the method
// that RunSearch sends for that variant.
const char* VariantCall(Variant v) {
  switch (v) {
    case Variant::ByTypes: return "SearchSymbolsBySymbolTypes";
    case Variant::ByRegExp: return "SearchSymbolsByRegularExpression";
    case Variant::ByDataType: return "SearchSymbolsByDataType";
    case Variant::ByDataTypeAndRegExp: return "SearchSymbolsByDataTypeAndRegExp";
    case Variant::ByKey: return "SearchSymbolsByClassificationKey";
    case Variant::Full: return "SearchSymbols";
    case Variant::Full2: return "SearchSymbols2";
  }
  return "";
}

// One instance is shared by symbols, props, params and components. The texts are kept as typed for
// the report, and PrepareSearch writes the parsed values beside them.
struct CSymbolOptions {
  // As typed.
  std::string regexp, dataType, types, key, source, at, block, stack;
  std::string method = "block", output = "noprops", visibility = "all";
  bool recursive = false, onlyUsed = false;
  // Not owned here. They tell an option that was given from one left at its default, and they are
  // read without a null test, so AddSymbolCommands must set them before a search is prepared or
  // run.
  CLI::Option *regexpGiven = nullptr, *dataTypeGiven = nullptr, *typesGiven = nullptr, *keyGiven = nullptr,
              *sourceGiven = nullptr, *atGiven = nullptr, *blockGiven = nullptr, *stackGiven = nullptr;
  // Read by prepare.
  Variant variant = Variant::ByTypes;
  LONG typeMask = 0, keyValue = 0, sourceMask = 0, stackFrame = 0, outputLevel = RobSymbolSearchOutput_NoProps;
  RobPos pos{};
  // The symbol of props, params and components.
  std::string symbol;
};

// Null stands for an option that was not given, which the report thereby keeps apart from one
// given with an empty text.
Report Typed(const CLI::Option* given, const std::string& text) { return given->count() > 0 ? Report(text) : Report(); }

// Names joined by commas, or a number, below 32768.
bool ParseTypes(const std::string& text, LONG& mask) {
  LONG number = 0;
  // A number is tried first and must fit the fifteen bits: 32767 passes, 32768 and -1 are refused.
  // The mask is written even when the number is refused, so callers may use it only after a true
  // result.
  if (ParseNumber(text, number)) {
    mask = number;
    return number >= 0 && number < kTypeMaskLimit;
  }
  mask = 0;
  size_t start = 0;
  // For "alias,trap" the first round cuts "alias" at the comma in position 5 and goes on from 6;
  // the second finds no comma, takes "trap" and ends. A trailing or doubled comma leaves an empty
  // name, which is unknown and refuses the whole text.
  for (;;) {
    const size_t comma = text.find(',', start);
    const std::string name = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    bool known = false;
    for (const CTypeName& t : kTypeNames) {
      if (name == t.name) {
        // Bits are joined with OR, so a name given twice changes nothing.
        mask |= t.mask;
        known = true;
      }
    }
    if (!known) return false;
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

// Names are tried before numbers. As with ParseTypes, a refused number may already have been
// written to the level, so the result has to be tested first.
bool ParseOutput(const std::string& text, LONG& level) {
  for (const CTypeName& t : kOutputNames) {
    if (text == t.name) {
      level = t.mask;
      return true;
    }
  }
  return ParseNumber(text, level) && level >= 0 && level <= kMostOutput;
}

// An option that was not given counts as valid and leaves the value at its default. Otherwise the
// text must be a number of zero or more, or the reason names the option and quotes what was typed.
bool NotNegative(const CLI::Option* given, const std::string& text, const char* name, LONG& value,
                 std::string& why) {
  if (given->count() == 0) return true;
  if (ParseNumber(text, value) && value >= 0) return true;
  why = std::string(name) + " takes a number from 0 to 2147483647, not \"" + text + "\"";
  return false;
}

// Checks the options in turn and stops at the first bad one with its reason. The "asked" entry is
// written before any check, so a refused search still shows what was typed.
bool PrepareSearch(CSymbolOptions& o, Report& report, std::string& why) {
  report["asked"] = {{"regexp", Typed(o.regexpGiven, o.regexp)},
                     {"types", Typed(o.typesGiven, o.types)},
                     {"data_type", Typed(o.dataTypeGiven, o.dataType)},
                     {"key", Typed(o.keyGiven, o.key)},
                     {"source", Typed(o.sourceGiven, o.source)},
                     {"method", o.method},
                     {"at", Typed(o.atGiven, o.at)},
                     {"block", Typed(o.blockGiven, o.block)},
                     {"stack", Typed(o.stackGiven, o.stack)},
                     {"recursive", o.recursive},
                     {"only_used", o.onlyUsed},
                     {"visibility", o.visibility},
                     {"output", o.output}};
  // Decided by whether the option was given, not by its text, so an empty --regexp still counts as
  // a criterion.
  const bool regexp = o.regexpGiven->count() > 0, dataType = o.dataTypeGiven->count() > 0;
  const bool types = o.typesGiven->count() > 0, key = o.keyGiven->count() > 0, source = o.sourceGiven->count() > 0;
  if (types && !ParseTypes(o.types, o.typeMask)) {
    why = "--type takes type names joined by commas (atomic, record, alias, component, constant, variable, "
          "persistent, parameter, label, for, function, procedure, trap, module, task, routine) or a mask from 0 "
          "to 32767, not \"" + o.types + "\"";
    return false;
  }
  if (key && !ParseNumber(o.key, o.keyValue)) {
    why = "--key takes a number from -2147483648 to 2147483647, not \"" + o.key + "\"";
    return false;
  }
  if (!NotNegative(o.sourceGiven, o.source, "--source", o.sourceMask, why) ||
      !NotNegative(o.stackGiven, o.stack, "--stack", o.stackFrame, why)) {
    return false;
  }
  if (!ParseOutput(o.output, o.outputLevel)) {
    why = "--output takes none, name, url, noprops, propsonly, props, all or a level from 0 to 15, not \"" +
          o.output + "\"";
    return false;
  }
  // Without --at the position stays all zero and is sent that way.
  if (o.atGiven->count() > 0 && !PositionOption(o.at, "--at", o.pos, why)) return false;
  // The classification key search takes no other criterion, so a combination is refused instead of
  // quietly ignoring part of it. The options that shape the search, such as --block and
  // --visibility, remain allowed because they travel in the search properties.
  if (key && (regexp || dataType || types || source)) {
    why = "--key searches by the classification key alone, without --regexp, --data-type, --type or --source";
    return false;
  }
  // The order decides. --source comes before --type because only the newer interface takes a
  // source mask: --source with --type and --regexp gives Full2, --type with --regexp gives Full,
  // --type alone gives ByTypes, and --regexp with --data-type gives ByDataTypeAndRegExp.
  if (key) {
    o.variant = Variant::ByKey;
  } else if (source) {
    o.variant = Variant::Full2;
    // With no --type the mask is still 0, which would name no type at all, so it is widened to all
    // of them.
    if (!types) o.typeMask = kEveryType;
  } else if (types) {
    o.variant = regexp || dataType ? Variant::Full : Variant::ByTypes;
  } else if (regexp) {
    o.variant = dataType ? Variant::ByDataTypeAndRegExp : Variant::ByRegExp;
  } else if (dataType) {
    o.variant = Variant::ByDataType;
  } else {
    why = "symbols needs what to search by: --regexp, --type, --data-type or --key";
    return false;
  }
  return true;
}

// Returns -1 for an unknown name. The --method check accepts only names from its table, and the
// default "block" is in it too, so the lookup in SearchProperties succeeds.
int IndexOf(const char* const* names, size_t count, const std::string& name) {
  for (size_t i = 0; i < count; ++i) {
    if (name == names[i]) return static_cast<int>(i);
  }
  return -1;
}

// Every category of symbol unless the options narrow it.
RobSymbolSearchProperties SearchProperties(const CSymbolOptions& o, BSTR block) {
  RobSymbolSearchProperties props{};
  props.searchMethod = static_cast<RobSymbolSearchMethod>(IndexOf(kMethods, std::size(kMethods), o.method) + 1);
  props.pos = o.pos;
  // Borrowed, not copied: the string must outlive the returned properties, which is why RunSearch
  // keeps it in a local variable until the last page is read.
  props.blockURL = block;
  props.stackFrame = o.stackFrame;
  props.recursive = o.recursive ? 1 : 0;
  props.onlyUsed = o.onlyUsed ? 1 : 0;
  // These category flags are all switched on because no option here controls them; a flag left at
  // 0 would narrow the search.
  props.readonly = props.readWrite = props.loopVariable = 1;
  props.builtin = props.installed = 1;
  // Each flag is cleared only by the opposite choice: "all" gives 1 and 1, "local" gives 1 and 0,
  // "global" gives 0 and 1.
  props.localVisibility = o.visibility != "global" ? 1 : 0;
  props.globalVisibility = o.visibility != "local" ? 1 : 0;
  props.output = static_cast<RobSymbolSearchOutput>(o.outputLevel);
  return props;
}

// Returns false so that a run step can set the error and leave in one statement.
bool OutOfMemory(Report& report) {
  report["error"] = "out of memory";
  return false;
}

// Wraps the record's own cleanup as a plain function that ReadAll can take, for records that come
// from an enumerator and are not held in a CRecord.
void FreeSymbol(RobSymbol& symbol) { CRecordTraits<RobSymbol>::Clear(symbol); }

// One list of symbols, page by page until the controller says the last one
// came. `page` sends one request for the retrieval record and unpacks its
// answer into the enumerator. `found` adds up the counts the answers
// announced (an answer of level 0 announces symbols without records).
template <class Page>
bool ReadSymbolPages(Page&& page, Report& list, LONG& found, Report& report) {
  // Kept across the pages because it carries the retrieval state from one request to the next.
  RobRetrievalParams params{};
  for (int n = 0; n < kMostPages; ++n) {
    // Set again for each page, because the answer overwrites it with the number it announces, and
    // that number is what is added to found below.
    params.noOfElts = kPageSize;
    ComPtr<IEnumRobSymbol> symbols;
    // The session already holds the reason for a failed call, so no error is written to the report
    // here.
    if (!page(params, symbols)) return false;
    found += params.noOfElts;
    const size_t before = list.size();
    // The extra parentheses are needed because FAILED is a macro: the comma between the template
    // arguments would otherwise split them into two macro arguments.
    if (FAILED((ReadAll<IEnumRobSymbol, RobSymbol>(
            symbols.Get(), [&](RobSymbol& s) { list.push_back(SymbolRecordJson(s)); }, FreeSymbol)))) {
      report["error"] = "the list could not be read from its enumerator";
      return false;
    }
    // Ends on the controller's last-page mark or on a page that brought no records. With 25
    // symbols the list grows to 10, 20 and 25, and the third answer's mark ends it.
    if (params.bLast != 0 || list.size() == before) return true;
  }
  return true;
}

// Puts its results into the report only once all pages have been read, so a failure halfway leaves
// no partial list there. The change count is the one from the last page.
bool RunSearch(const CSymbolOptions& o, CSession& session, Report& report) {
  ComPtr<IRobKorvoSymbolSearch> search;
  ComPtr<IRobKorvoSymbolSearch2> search2;
  // Only the interface that the variant needs is asked for, so a search without --source also
  // works on a coclass that lacks the newer one.
  if (o.variant == Variant::Full2) {
    if (!session.Query(IID_IRobKorvoSymbolSearch2, "IRobKorvoSymbolSearch2", search2.OutVoid())) return false;
  } else if (!session.Query(IID_IRobKorvoSymbolSearch, "IRobKorvoSymbolSearch", search.OutVoid())) {
    return false;
  }
  // The newer interface derives from the older one, so a single pointer serves the six older
  // searches and the unpack step that all seven share. It owns no reference; the two smart
  // pointers above keep the object alive.
  IRobKorvoSymbolSearch* any = search2 ? static_cast<IRobKorvoSymbolSearch*>(search2.Get()) : search.Get();
  CBstr regexp, dataType, block;
  if (!ToBstr(o.regexp, regexp) || !ToBstr(o.dataType, dataType)) return OutOfMemory(report);
  if (o.blockGiven->count() > 0 && !ToBstr(SymbolUrl(session, o.block), block)) return OutOfMemory(report);
  const RobSymbolSearchProperties props = SearchProperties(o, block.Get());
  // The conversion cannot turn a negative number into a huge mask, because ParseTypes has already
  // limited it to 0 to 32767.
  const ULONG types = static_cast<ULONG>(o.typeMask);
  Report list = Report::array();
  LONG found = 0;
  ULONG cc = 0xFFFFFFFF;
  // Sends one request of the chosen variant. It captures local variables by reference, which is
  // sound because it is called only while RunSearch is running. A new variant needs a case here,
  // in VariantCall and in the choice made by PrepareSearch.
  auto send = [&](RobInParams* rip, RobRetrievalParams& params, ComPtr<IEnumRobSymbol>& out) -> HRESULT {
    switch (o.variant) {
      case Variant::ByTypes:
        return any->SearchSymbolsBySymbolTypes(rip, props, types, &params, out.Out(), &cc);
      case Variant::ByRegExp:
        return any->SearchSymbolsByRegularExpression(rip, props, regexp.Get(), &params, out.Out(), &cc);
      case Variant::ByDataType:
        return any->SearchSymbolsByDataType(rip, props, dataType.Get(), &params, out.Out(), &cc);
      case Variant::ByDataTypeAndRegExp:
        return any->SearchSymbolsByDataTypeAndRegExp(rip, props, dataType.Get(), regexp.Get(), &params, out.Out(),
                                                     &cc);
      case Variant::ByKey:
        return any->SearchSymbolsByClassificationKey(rip, props, o.keyValue, &params, out.Out(), &cc);
      case Variant::Full:
        return any->SearchSymbols(rip, props, dataType.Get(), types, regexp.Get(), &params, out.Out(), &cc);
      case Variant::Full2:
        return search2->SearchSymbols2(rip, props, dataType.Get(), types, regexp.Get(),
                                       static_cast<ULONG>(o.sourceMask), &params, out.Out(), &cc);
    }
    // Reached only by a value outside the enumeration, since each variant returns from its own
    // case.
    return E_UNEXPECTED;
  };
  const bool ok = ReadSymbolPages(
      [&](RobRetrievalParams& params, ComPtr<IEnumRobSymbol>& out) {
        // The request and the unpack step are given the same retrieval record and enumerator, so
        // ReadSymbolPages finds the page in the same place in both modes.
        return session.Call(
            VariantCall(o.variant), [&](RobInParams* rip) { return send(rip, params, out); },
            [&](VARIANT* answer) { return any->UnpackSearchSymbols(answer, &params, out.Out(), &cc); });
      },
      list, found, report);
  if (!ok) return false;
  report["found"] = found;
  report["symbols"] = list;
  report["change_count"] = CountJson(cc);
  return true;
}

bool RunProperties(const CSymbolOptions& o, CSession& session, Report& report) {
  const std::string urlText = SymbolUrl(session, o.symbol);
  CBstr url;
  if (!ToBstr(urlText, url)) return OutOfMemory(report);
  ULONG cc = 0xFFFFFFFF;
  // The newer record keeps a task variable's flag; a coclass before 8 has
  // only the older one.
  ComPtr<IRobKorvoSymbolInfo2> info2;
  // Asks the module directly instead of through the session's Query, because a missing newer
  // interface is no failure here but the signal to use the older one.
  if (SUCCEEDED(session.Module()->QueryInterface(IID_IRobKorvoSymbolInfo2, info2.OutVoid()))) {
    CRecord<RobSymbolPropertiesEx2> props;
    if (!session.Call(
            "GetSymbolProperties2",
            [&](RobInParams* rip) { return info2->GetSymbolProperties2(rip, url.Get(), props.Get(), &cc); },
            [&](VARIANT* answer) { return info2->UnpackSymbolProperties2(answer, props.Get(), &cc); })) {
      return false;
    }
    report["symbol_url"] = urlText;
    // Tells the reader of the report which record the properties came from, as the two interfaces
    // do not give the same details.
    report["interface"] = "IRobKorvoSymbolInfo2";
    report["symbol_type"] = SymbolTypeJson(props->type);
    report["named"] = props->named != 0;
    // The type goes along with the pointer because it decides how the properties behind it are to
    // be read.
    report["properties"] = PropertiesJson(props->type, props->pProps);
  } else {
    ComPtr<IRobKorvoSymbolInfo> info;
    // With the newer interface already ruled out, lacking this one too is a real failure, and
    // Query records it in the session.
    if (!session.Query(IID_IRobKorvoSymbolInfo, "IRobKorvoSymbolInfo", info.OutVoid())) return false;
    CRecord<RobSymbolPropertiesEx> props;
    if (!session.Call(
            "GetSymbolProperties",
            [&](RobInParams* rip) { return info->GetSymbolProperties(rip, url.Get(), props.Get(), &cc); },
            [&](VARIANT* answer) { return info->UnpackSymbolProperties(answer, props.Get(), &cc); })) {
      return false;
    }
    report["symbol_url"] = urlText;
    report["interface"] = "IRobKorvoSymbolInfo";
    report["symbol_type"] = SymbolTypeJson(props->type);
    report["named"] = props->named != 0;
    report["properties"] = PropertiesJson(props->type, props->pProps);
  }
  report["change_count"] = CountJson(cc);
  return true;
}

// A routine's parameters or a record type's components: a search of the
// symbol's block for one symbol type.
bool RunBlockList(const CSymbolOptions& o, bool components, CSession& session, Report& report) {
  ComPtr<IRobKorvoSymbolInfo> info;
  if (!session.Query(IID_IRobKorvoSymbolInfo, "IRobKorvoSymbolInfo", info.OutVoid())) return false;
  const std::string urlText = SymbolUrl(session, o.symbol);
  CBstr url;
  if (!ToBstr(urlText, url)) return OutOfMemory(report);
  Report list = Report::array();
  LONG found = 0;
  ULONG cc = 0xFFFFFFFF;
  const bool ok = ReadSymbolPages(
      [&](RobRetrievalParams& params, ComPtr<IEnumRobSymbol>& out) {
        // The flag is tested in the name, the request and the unpack step alike. They must agree,
        // or the answer to one method would be unpacked by the other.
        return session.Call(
            components ? "GetRecordComponents" : "GetRoutineParameters",
            [&](RobInParams* rip) {
              return components ? info->GetRecordComponents(rip, url.Get(), &params, out.Out(), &cc)
                                : info->GetRoutineParameters(rip, url.Get(), &params, out.Out(), &cc);
            },
            [&](VARIANT* answer) {
              return components ? info->UnpackRecordComponents(answer, &params, out.Out(), &cc)
                                : info->UnpackRoutineParameters(answer, &params, out.Out(), &cc);
            });
      },
      list, found, report);
  if (!ok) return false;
  report["symbol_url"] = urlText;
  // The key follows the command, so a reader of the report must look for "components" or
  // "parameters" accordingly.
  report[components ? "components" : "parameters"] = list;
  report["change_count"] = CountJson(cc);
  return true;
}

}  // namespace

// The stored functions share ownership of the options, which keeps the fields bound to the parser
// alive after this function returns.
void AddSymbolCommands(const AddSubcommand& add, std::vector<CFamilyCommand>& commands) {
  auto o = std::make_shared<CSymbolOptions>();

  CLI::App* symbols =
      add("symbols", "search symbols by name, type, data type or key (IRobKorvoSymbolSearch; --source "
                     "IRobKorvoSymbolSearch2)");
  o->regexpGiven = symbols->add_option("--regexp", o->regexp, "regular expression over the names");
  o->typesGiven = symbols->add_option("--type", o->types,
                                      "symbol types joined by commas: atomic, record, alias, component, constant, "
                                      "variable, persistent, parameter, label, for, function, procedure, trap, "
                                      "module, task, routine; or a mask below 32768");
  o->dataTypeGiven =
      symbols->add_option("--data-type", o->dataType, "data type name, or its type URL when it begins KORVO/");
  o->keyGiven = symbols->add_option("--key", o->key, "classification key (alone)");
  o->sourceGiven = symbols->add_option("--source", o->source,
                                       "kinds of blocks to search, a mask (IRobKorvoSymbolSearch2, coclass 6 and "
                                       "later); --type then defaults to every type");
  symbols->add_option("--method", o->method, "block, scope or stack")
      ->check(CLI::IsMember(std::vector<std::string>(std::begin(kMethods), std::end(kMethods))));
  o->atGiven = symbols->add_option("--at", o->at, "LINE,COLUMN the search starts from");
  o->blockGiven = symbols->add_option("--block", o->block, "block URL, or a name in the bound module");
  o->stackGiven = symbols->add_option("--stack", o->stack, "stack frame (with --method stack)");
  symbols->add_flag("--recursive", o->recursive, "search the blocks within too");
  symbols->add_flag("--only-used", o->onlyUsed, "only symbols that are used");
  symbols->add_option("--visibility", o->visibility, "all, local or global")
      ->check(CLI::IsMember(std::vector<std::string>(std::begin(kVisibilities), std::end(kVisibilities))));
  symbols->add_option("--output", o->output,
                      "parts of each symbol: none, name, url, noprops (name, URL, type), propsonly, props, all, "
                      "or a level from 0 to 15");
  commands.push_back({symbols, [o](Report& report, std::string& why) { return PrepareSearch(*o, report, why); },
                      [o](CSession& session, Report& report) { return RunSearch(*o, session, report); }});

  // Takes add by reference and so may be used only while this function runs, unlike the stored
  // functions, which copy the shared pointer. The three commands made with it bind their argument
  // to the same symbol field.
  auto symbolCommand = [o, &add](const char* name, const char* what, const char* argument) {
    CLI::App* sub = add(name, what);
    sub->add_option("symbol", o->symbol, argument)->required();
    return sub;
  };
  auto symbolPrepare = [o](Report& report, std::string&) {
    report["asked"] = {{"symbol", o->symbol}};
    return true;
  };
  commands.push_back({symbolCommand("props",
                                    "a symbol's type and properties (IRobKorvoSymbolInfo2, coclass 8; before it "
                                    "IRobKorvoSymbolInfo)",
                                    "symbol URL, or a name in the bound module"),
                      symbolPrepare, [o](CSession& session, Report& report) { return RunProperties(*o, session, report); }});
  // This command and the next share RunBlockList; the flag false asks for a routine's parameters,
  // true for a record type's components.
  commands.push_back({symbolCommand("params", "the parameters of a routine (IRobKorvoSymbolInfo)",
                                    "routine URL, or a name in the bound module"),
                      symbolPrepare,
                      [o](CSession& session, Report& report) { return RunBlockList(*o, false, session, report); }});
  commands.push_back({symbolCommand("components", "the components of a record type (IRobKorvoSymbolInfo)",
                                    "record type URL, or a name in the bound module"),
                      symbolPrepare,
                      [o](CSession& session, Report& report) { return RunBlockList(*o, true, session, report); }});
}
