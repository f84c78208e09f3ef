// The shapes of options several commands share, and their prepare steps.
#include "tools/robkorvo/CommandOptions.h"

#include "tools/robkorvo/CommandCommon.h"
#include "tools/robkorvo/Commands.h"

const CLI::Validator& NonEmpty() {
  static const CLI::Validator check(
      [](std::string& value) { return value.empty() ? std::string("must not be empty") : std::string(); }, "", "");
  return check;
}

void NoOptions(CLI::App&, CArgs&) {}

void AtOption(CLI::App& sub, CArgs& args) { sub.add_option("--at", args.at, "LINE,COLUMN")->required(); }

void RangeOptionPair(CLI::App& sub, CArgs& args) {
  sub.add_option("--from", args.from, "first LINE,COLUMN")->required();
  sub.add_option("--to", args.to, "last LINE,COLUMN")->required();
}

void SymbolArgument(CLI::App& sub, CArgs& args) {
  sub.add_option("symbol", args.symbol, "symbol URL, or a name in the bound module")->required()->check(NonEmpty());
}

void SymbolIndexArguments(CLI::App& sub, CArgs& args) {
  SymbolArgument(sub, args);
  sub.add_option("--index", args.index, "the element: {2} or {1,3} as the controller writes it, or 2 or 1,3");
}

bool PrepareNothing(const CLI::App&, CArgs&, Report&, std::string&) { return true; }

bool PrepareAt(const CLI::App&, CArgs& args, Report& report, std::string& why) {
  report["asked"] = {{"at", args.at}};
  return PositionOption(args.at, "--at", args.position, why);
}

bool PrepareRangePair(const CLI::App&, CArgs& args, Report& report, std::string& why) {
  report["asked"] = {{"from", args.from}, {"to", args.to}};
  return RangeOption(args.from, args.to, args.span, why);
}

bool PrepareSymbol(const CLI::App&, CArgs& args, Report& report, std::string&) {
  report["asked"] = {{"symbol", args.symbol}};
  return true;
}

namespace {

// Numbers joined by commas: "2", "1,3".
bool IsIndexList(const std::string& text) {
  if (text.empty() || text.front() == ',' || text.back() == ',') return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ',' ? text[i - 1] == ',' : (c < '0' || c > '9')) return false;
  }
  return true;
}

}  // namespace

// The component puts the index right behind the symbol's URL, so it must be
// the brace group the controller reads: a bare 2 becomes {2}, anything else
// would name another symbol.
bool PrepareSymbolIndex(const CLI::App& sub, CArgs& args, Report& report, std::string& why) {
  const bool given = sub.count("--index") > 0;
  report["asked"] = {{"symbol", args.symbol}, {"index", given ? Report(args.index) : Report()}};
  if (!given) return true;
  const std::string& typed = args.index;
  const bool braced =
      typed.size() > 2 && typed.front() == '{' && typed.back() == '}' && IsIndexList(typed.substr(1, typed.size() - 2));
  if (!braced && !IsIndexList(typed)) {
    why = "--index takes element numbers joined by commas, as {2} or {1,3} (or 2 or 1,3), not \"" + typed + "\"";
    return false;
  }
  if (!braced) args.index = "{" + typed + "}";
  args.hasIndex = true;
  return true;
}
