#pragma once
// The commands of the operation families beyond the text: program structure,
// initial values and editing rules, position modification and tuning. Each
// family file adds its commands to the client's parser with the options they
// take; a command checks its options before anything is sent (a usage error
// sends nothing) and then runs on the bound session, asking the helper for
// the family interface it needs.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

#include "base/com/Bstr.h"
#include "tools/robkorvo/Positions.h"
#include "tools/robkorvo/Session.h"

using Report = nlohmann::ordered_json;

struct CFamilyCommand {
  CLI::App* app = nullptr;
  // Reads the options into the values the operation takes and fills
  // report["asked"]; false with a usage message.
  std::function<bool(Report& report, std::string& why)> prepare;
  std::function<bool(CSession& session, Report& report)> run;
};

using AddSubcommand = std::function<CLI::App*(const char* name, const char* what)>;

void AddStructureCommands(const AddSubcommand& add, std::vector<CFamilyCommand>& commands);
void AddRulesCommands(const AddSubcommand& add, std::vector<CFamilyCommand>& commands);
void AddModPosCommands(const AddSubcommand& add, std::vector<CFamilyCommand>& commands);
void AddSymbolCommands(const AddSubcommand& add, std::vector<CFamilyCommand>& commands);

// --- shared by the family files ---

// A change count of 0xFFFFFFFF ("none") as null.
Report CountJson(ULONG cc);
Report RangeJson(const RobPosExt& range);
std::string TextOf(BSTR text);  // UTF-8; null as ""
Report NullableText(BSTR text);  // null stays null
// UTF-8 into a new BSTR; false when it cannot be had.
bool ToBstr(const std::string& utf8, CBstr& out);
// A symbol named alone is one of the bound module's; a URL stays as it is.
std::string SymbolUrl(CSession& session, const std::string& symbol);

// A position or range option as typed, strictly (Positions.h).
bool PositionOption(const std::string& text, const char* name, RobPos& pos, std::string& why);
// --from and --to, both LINE,COLUMN.
bool RangeOption(const std::string& from, const std::string& to, RobPosExt& range, std::string& why);

// Every element of an enumerator, read with RemNext until it has no more;
// each element is handed to `each` and then freed with `release`.
template <class Enum, class Element, class Each, class Release>
HRESULT ReadAll(Enum* enumerator, Each each, Release release) {
  if (enumerator == nullptr) return S_OK;
  for (;;) {
    Element items[16] = {};
    ULONG fetched = 0;
    const HRESULT hr = enumerator->RemNext(16, items, &fetched);
    if (FAILED(hr)) return hr;
    for (ULONG i = 0; i < fetched && i < 16; ++i) {
      each(items[i]);
      release(items[i]);
    }
    if (hr != S_OK || fetched == 0) return S_OK;
  }
}
