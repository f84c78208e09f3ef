// Symbol search (IRobKorvoSymbolSearch and its successor) and symbol
// information: a symbol's properties, a routine's parameters, a record
// type's components (IRobKorvoSymbolInfo and its successor).
#include <windows.h>
#include <oleauto.h>

#include "base/com/ComPtr.h"
#include "tools/robkorvo/CommandCommon.h"
#include "tools/robkorvo/CommandOptions.h"
#include "tools/robkorvo/Commands.h"
#include "tools/robkorvo/SymbolReport.h"

namespace {

// A type mask holds the fifteen type bits only.
constexpr LONG kTypeMaskLimit = 32768;
// Comes to 32767, all fifteen type bits set.
constexpr LONG kEveryType = kTypeMaskLimit - 1;
constexpr LONG kMostOutput = 15;

struct CTypeName {
  const char* name;
  LONG mask;
};
const CTypeName kTypeNames[] = {
    {"atomic", RobSymbolType_Atomic},
    {"record", RobSymbolType_Record},
    {"alias", RobSymbolType_Alias},
    {"component", RobSymbolType_RecordComponent},
    {"constant", RobSymbolType_Constant},
    {"variable", RobSymbolType_Variable},
    {"persistent", RobSymbolType_Persistent},
    {"parameter", RobSymbolType_Parameter},
    {"label", RobSymbolType_Label},
    {"for", RobSymbolType_For},
    {"function", RobSymbolType_Function},
    {"procedure", RobSymbolType_Procedure},
    {"trap", RobSymbolType_Trap},
    {"module", RobSymbolType_Module},
    {"task", RobSymbolType_Task},
    {"routine", RobSymbolType_Routine},
};

const CTypeName kOutputNames[] = {
    {"none", RobSymbolSearchOutput_None},
    {"name", RobSymbolSearchOutput_Name},
    {"url", RobSymbolSearchOutput_URL},
    {"noprops", RobSymbolSearchOutput_NoProps},
    {"propsonly", RobSymbolSearchOutput_PropsOnly},
    {"props", RobSymbolSearchOutput_Props},
    {"all", RobSymbolSearchOutput_All},
};

// The order matters: SearchProperties adds one to the index, so block is 1, scope is 2 and stack
// is 3.
const char* const kMethods[] = {"block", "scope", "stack"};
// Used to check the option's text; SearchProperties compares the words themselves, so the order
// has no meaning here.
const char* const kVisibilities[] = {"all", "local", "global"};

using Variant = SearchVariant;

const char* VariantCall(Variant v) {
  switch (v) {
    case Variant::ByTypes:
      return "SearchSymbolsBySymbolTypes";
    case Variant::ByRegExp:
      return "SearchSymbolsByRegularExpression";
    case Variant::ByDataType:
      return "SearchSymbolsByDataType";
    case Variant::ByDataTypeAndRegExp:
      return "SearchSymbolsByDataTypeAndRegExp";
    case Variant::ByKey:
      return "SearchSymbolsByClassificationKey";
    case Variant::Full:
      return "SearchSymbols";
    case Variant::Full2:
      return "SearchSymbols2";
  }
  return "";
}

Report Typed(const CLI::App& sub, const char* option, const std::string& text) {
  return sub.count(option) > 0 ? Report(text) : Report();
}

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

bool NotNegative(const CLI::App& sub, const std::string& text, const char* name, LONG& value, std::string& why) {
  if (sub.count(name) == 0) return true;
  if (ParseNumber(text, value) && value >= 0) return true;
  why = std::string(name) + " takes a number from 0 to 2147483647, not \"" + text + "\"";
  return false;
}

bool PrepareSearchOptions(const CLI::App& sub, CSearchArgs& o, Report& report, std::string& why) {
  report["asked"] = {{"regexp", Typed(sub, "--regexp", o.regexp)},
                     {"types", Typed(sub, "--type", o.types)},
                     {"data_type", Typed(sub, "--data-type", o.dataType)},
                     {"key", Typed(sub, "--key", o.key)},
                     {"source", Typed(sub, "--source", o.source)},
                     {"method", o.method},
                     {"at", Typed(sub, "--at", o.at)},
                     {"block", Typed(sub, "--block", o.block)},
                     {"stack", Typed(sub, "--stack", o.stack)},
                     {"recursive", o.recursive},
                     {"only_used", o.onlyUsed},
                     {"visibility", o.visibility},
                     {"output", o.output}};
  const bool regexp = sub.count("--regexp") > 0, dataType = sub.count("--data-type") > 0;
  const bool types = sub.count("--type") > 0, key = sub.count("--key") > 0, source = sub.count("--source") > 0;
  if (types && !ParseTypes(o.types, o.typeMask)) {
    why =
        "--type takes type names joined by commas (atomic, record, alias, component, constant, variable, "
        "persistent, parameter, label, for, function, procedure, trap, module, task, routine) or a mask from 0 "
        "to 32767, not \"" +
        o.types + "\"";
    return false;
  }
  if (key && !ParseNumber(o.key, o.keyValue)) {
    why = "--key takes a number from -2147483648 to 2147483647, not \"" + o.key + "\"";
    return false;
  }
  if (!NotNegative(sub, o.source, "--source", o.sourceMask, why) ||
      !NotNegative(sub, o.stack, "--stack", o.stackFrame, why)) {
    return false;
  }
  if (!ParseOutput(o.output, o.outputLevel)) {
    why = "--output takes none, name, url, noprops, propsonly, props, all or a level from 0 to 15, not \"" + o.output +
          "\"";
    return false;
  }
  if (sub.count("--at") > 0 && !PositionOption(o.at, "--at", o.pos, why)) return false;
  if (key && (regexp || dataType || types || source)) {
    why = "--key searches by the classification key alone, without --regexp, --data-type, --type or --source";
    return false;
  }
  if (key) {
    o.variant = Variant::ByKey;
  } else if (source) {
    o.variant = Variant::Full2;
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

// Every category of symbol unless the options narrow it.
RobSymbolSearchProperties SearchProperties(const CSearchArgs& o, BSTR block) {
  RobSymbolSearchProperties props{};
  props.searchMethod = static_cast<RobSymbolSearchMethod>(IndexOf(kMethods, std::size(kMethods), o.method) + 1);
  props.pos = o.pos;
  props.blockURL = block;
  props.stackFrame = o.stackFrame;
  props.recursive = o.recursive ? 1 : 0;
  props.onlyUsed = o.onlyUsed ? 1 : 0;
  props.readonly = props.readWrite = props.loopVariable = 1;
  props.builtin = props.installed = 1;
  props.localVisibility = o.visibility != "global" ? 1 : 0;
  props.globalVisibility = o.visibility != "local" ? 1 : 0;
  props.output = static_cast<RobSymbolSearchOutput>(o.outputLevel);
  return props;
}

// One list of symbols, page by page until the controller says the last one
// came. `page` sends one request for the retrieval record and unpacks its
// answer into the enumerator. `found` adds up the counts the answers
// announced (an answer of level 0 announces symbols without records).
template <class Page>
bool ReadSymbolPages(const char* what, Page&& page, Report& list, LONG& found, Report& report) {
  return ReadList(
      what,
      [&](RobRetrievalParams& params) {
        ComPtr<IEnumRobSymbol> symbols;
        if (!page(params, symbols)) return false;
        found += params.noOfElts;
        return ReadElements<IEnumRobSymbol, RobSymbol>(
            symbols.Get(), [&](RobSymbol& s) { list.push_back(SymbolRecordJson(s)); }, report);
      },
      report);
}

bool Search(const CSearchArgs& o, CSession& session, Report& report) {
  ComPtr<IRobKorvoSymbolSearch> search;
  ComPtr<IRobKorvoSymbolSearch2> search2;
  if (o.variant == Variant::Full2) {
    if (!session.Query(IID_IRobKorvoSymbolSearch2, "IRobKorvoSymbolSearch2", search2.OutVoid())) return false;
  } else if (!session.Query(IID_IRobKorvoSymbolSearch, "IRobKorvoSymbolSearch", search.OutVoid())) {
    return false;
  }
  IRobKorvoSymbolSearch* any = search2 ? static_cast<IRobKorvoSymbolSearch*>(search2.Get()) : search.Get();
  CBstr regexp, dataType, block;
  if (!ToBstr(o.regexp, regexp) || !ToBstr(o.dataType, dataType)) return OutOfMemory(report);
  if (o.hasBlock && !ToBstr(SymbolUrl(session, o.block), block)) return OutOfMemory(report);
  const RobSymbolSearchProperties props = SearchProperties(o, block.Get());
  const ULONG types = static_cast<ULONG>(o.typeMask);
  Report list = Report::array();
  LONG found = 0;
  ULONG cc = kNoChangeCount;
  auto send = [&](RobInParams* rip, RobRetrievalParams& params, ComPtr<IEnumRobSymbol>& out) -> HRESULT {
    switch (o.variant) {
      case Variant::ByTypes:
        return any->SearchSymbolsBySymbolTypes(rip, props, types, &params, out.Out(), &cc);
      case Variant::ByRegExp:
        return any->SearchSymbolsByRegularExpression(rip, props, regexp.Get(), &params, out.Out(), &cc);
      case Variant::ByDataType:
        return any->SearchSymbolsByDataType(rip, props, dataType.Get(), &params, out.Out(), &cc);
      case Variant::ByDataTypeAndRegExp:
        return any->SearchSymbolsByDataTypeAndRegExp(rip, props, dataType.Get(), regexp.Get(), &params, out.Out(), &cc);
      case Variant::ByKey:
        return any->SearchSymbolsByClassificationKey(rip, props, o.keyValue, &params, out.Out(), &cc);
      case Variant::Full:
        return any->SearchSymbols(rip, props, dataType.Get(), types, regexp.Get(), &params, out.Out(), &cc);
      case Variant::Full2:
        return search2->SearchSymbols2(rip, props, dataType.Get(), types, regexp.Get(),
                                       static_cast<ULONG>(o.sourceMask), &params, out.Out(), &cc);
    }
    return E_UNEXPECTED;
  };
  const bool ok = ReadSymbolPages(
      VariantCall(o.variant),
      [&](RobRetrievalParams& params, ComPtr<IEnumRobSymbol>& out) {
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

bool Properties(const std::string& symbol, CSession& session, Report& report) {
  const std::string urlText = SymbolUrl(session, symbol);
  CBstr url;
  if (!ToBstr(urlText, url)) return OutOfMemory(report);
  ULONG cc = kNoChangeCount;
  // The newer record keeps a task variable's flag; a coclass before 8 has
  // only the older one.
  ComPtr<IRobKorvoSymbolInfo2> info2;
  if (SUCCEEDED(session.Module()->QueryInterface(IID_IRobKorvoSymbolInfo2, info2.OutVoid()))) {
    CRecord<RobSymbolPropertiesEx2> props;
    if (!session.Call(
            "GetSymbolProperties2",
            [&](RobInParams* rip) { return info2->GetSymbolProperties2(rip, url.Get(), props.Get(), &cc); },
            [&](VARIANT* answer) { return info2->UnpackSymbolProperties2(answer, props.Get(), &cc); })) {
      return false;
    }
    report["symbol_url"] = urlText;
    report["interface"] = "IRobKorvoSymbolInfo2";
    report["symbol_type"] = SymbolTypeJson(props->type);
    report["named"] = props->named != 0;
    report["properties"] = PropertiesJson(props->type, props->pProps);
  } else {
    ComPtr<IRobKorvoSymbolInfo> info;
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
bool BlockList(CRun& run, bool components) {
  CSession& session = run.session;
  Report& report = run.report;
  auto* info = FaceOf<IRobKorvoSymbolInfo>(run);
  const std::string urlText = SymbolUrl(session, run.args.symbol);
  CBstr url;
  if (!ToBstr(urlText, url)) return OutOfMemory(report);
  Report list = Report::array();
  LONG found = 0;
  ULONG cc = kNoChangeCount;
  const char* what = components ? "GetRecordComponents" : "GetRoutineParameters";
  const bool ok = ReadSymbolPages(
      what,
      [&](RobRetrievalParams& params, ComPtr<IEnumRobSymbol>& out) {
        return session.Call(
            what,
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
  report[components ? "components" : "parameters"] = list;
  report["change_count"] = CountJson(cc);
  return true;
}

}  // namespace

void SymbolSearchOptions(CLI::App& sub, CArgs& args) {
  CSearchArgs& o = args.search;
  sub.add_option("--regexp", o.regexp, "regular expression over the names")->check(NonEmpty());
  sub.add_option("--type", o.types,
                 "symbol types joined by commas: atomic, record, alias, component, constant, variable, persistent, "
                 "parameter, label, for, function, procedure, trap, module, task, routine; or a mask below 32768");
  sub.add_option("--data-type", o.dataType, "data type name, or its type URL when it begins KORVO/")->check(NonEmpty());
  sub.add_option("--key", o.key, "classification key (alone)");
  sub.add_option("--source", o.source,
                 "kinds of blocks to search, a mask (IRobKorvoSymbolSearch2, coclass 6 and later); --type then "
                 "defaults to every type");
  sub.add_option("--method", o.method, "block, scope or stack")->check(OneOf(kMethods));
  sub.add_option("--at", o.at, "LINE,COLUMN the search starts from");
  sub.add_option("--block", o.block, "block URL, or a name in the bound module")->check(NonEmpty());
  sub.add_option("--stack", o.stack, "stack frame (with --method stack)");
  sub.add_flag("--recursive", o.recursive, "search the blocks within too");
  sub.add_flag("--only-used", o.onlyUsed, "only symbols that are used");
  sub.add_option("--visibility", o.visibility, "all, local or global")->check(OneOf(kVisibilities));
  sub.add_option("--output", o.output,
                 "parts of each symbol: none, name, url, noprops (name, URL, type), propsonly, props, all, or a "
                 "level from 0 to 15");
}

bool PrepareSymbolSearch(const CLI::App& sub, CArgs& args, Report& report, std::string& why) {
  args.search.hasBlock = sub.count("--block") > 0;
  return PrepareSearchOptions(sub, args.search, report, why);
}

bool RunSymbolSearch(CRun& run) { return Search(run.args.search, run.session, run.report); }

bool RunProperties(CRun& run) { return Properties(run.args.symbol, run.session, run.report); }

bool RunParameters(CRun& run) { return BlockList(run, false); }

bool RunComponents(CRun& run) { return BlockList(run, true); }
