#pragma once
// How a symbol record reads in a hover, and the few facts taken from the
// controller's URLs and error texts.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "RobKorvoModule.h"
#include "tools/lsp/controller/ControllerTerms.h"

namespace lsp {

struct SymbolWords {
  std::string keyword;   // "PERS", "PROC"; empty where a declaration has none
  std::string kind;      // "persistent", "procedure"
  std::string dataType;  // empty without one
  std::string storage;   // empty without properties
  std::vector<LONG> dimensions;
  bool routine = false;
  bool data = false;  // has an initial value the module's text may hold
};

SymbolWords WordsOf(const RobSymbol& symbol);

// "PERS num partsDone", "VAR num grid{2,3}", "FUNC pose TrayPose(num index)";
// parameters is a routine's parameter list, none when it could not be read.
std::string DeclarationLine(const RobSymbol& symbol, const SymbolWords& words,
                            const std::optional<std::string>& parameters);

// "VAR num index": a parameter as its routine's signature shows it.
std::string ParameterLabel(const RobSymbol& parameter);

// The module that owns a symbol URL: /C/KORVO/T/M/... gives /C/KORVO/T/M; a
// built-in (/C/KORVO/x, /C/KORVO/x/part), a module or a task has none.
std::optional<std::string> OwnerModule(const std::string& symbolUrl);

// "... does not read at 24,2: expected ..." gives the place and what
// follows the colon; none when the text has no such place.
struct ReadingStop {
  ControllerPosition where;
  std::string message;
};
std::optional<ReadingStop> ParseReadingStop(const std::string& text);

}  // namespace lsp
