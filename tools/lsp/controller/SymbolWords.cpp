/*
 * Turns symbol records into the words a hover shows, and takes facts out of URLs and error texts.
 * WordsOf looks the symbol's type up in a table and adds what the type's properties hold;
 * DeclarationLine then joins those words with the name, and hands parameters over to
 * ParameterLabel. OwnerModule and ParseReadingStop work on plain strings and answer none when the
 * text doesn't have the expected form. Apart from constant tables the functions share no state, so
 * they can be called in any order, except that DeclarationLine needs the words made from the same
 * symbol.
 */
#include "tools/lsp/controller/SymbolWords.h"

#include <iterator>

#include "connection/common/Utf8.h"

namespace lsp {

namespace {

// An empty keyword is a valid entry: DeclarationLine then starts with the data type or the name.
struct TypeWords {
  RobSymbolType type;
  const char* keyword;
  const char* kind;
};

const TypeWords kTypes[] = {
    {RobSymbolType_Atomic, "", "atomic type"},
    {RobSymbolType_Record, "RECORD", "record type"},
    {RobSymbolType_Alias, "ALIAS", "alias type"},
    {RobSymbolType_RecordComponent, "", "record component"},
    {RobSymbolType_Constant, "CONST", "constant"},
    {RobSymbolType_Variable, "VAR", "variable"},
    {RobSymbolType_Persistent, "PERS", "persistent"},
    {RobSymbolType_Parameter, "", "parameter"},
    {RobSymbolType_Label, "", "label"},
    {RobSymbolType_For, "", "loop variable"},
    {RobSymbolType_Function, "FUNC", "function"},
    {RobSymbolType_Procedure, "PROC", "procedure"},
    {RobSymbolType_Trap, "TRAP", "trap"},
    {RobSymbolType_Module, "MODULE", "module"},
    {RobSymbolType_Task, "TASK", "task"},
};

// Indexed by the numeric value of RobSymbolStorage, so the order must follow that enumeration.
const char* const kStorage[] = {"loaded", "installed", "built-in"};

struct ModeWord {
  RobSymbolTransferMode mode;
  const char* word;
};
// Each word carries its trailing space because ParameterLabel appends it directly. A mode that
// isn't listed adds no word to the label.
const ModeWord kModes[] = {{RobSymbolTransferMode_Var, "VAR "},
                           {RobSymbolTransferMode_Pers, "PERS "},
                           {RobSymbolTransferMode_InOut, "INOUT "},
                           {RobSymbolTransferMode_Ref, "REF "}};

std::string Utf8Of(BSTR text) { return text == nullptr ? std::string() : ToUtf8(text); }

std::string StorageWord(RobSymbolStorage storage) {
  const auto at = static_cast<size_t>(storage);
  // A value beyond the table is shown as its number, so 7 gives "7" rather than a read past the
  // end.
  return at < std::size(kStorage) ? kStorage[at] : std::to_string(at);
}

// The data facts of the types that have them.
void DataFacts(const RobSymbol& symbol, SymbolWords& words) {
  const RobSymbolProperties* p = symbol.props.pProps;
  if (p == nullptr) return;
  auto take = [&](BSTR dattyp, SHORT ndim, const LONG* dim, RobSymbolStorage storage) {
    words.dataType = Utf8Of(dattyp);
    words.storage = StorageWord(storage);
    // At most three dimensions are read, whatever ndim says; zero or less leaves the list empty,
    // and DeclarationLine then writes no braces.
    for (SHORT i = 0; i < ndim && i < 3; ++i) words.dimensions.push_back(static_cast<LONG>(dim[i]));
  };
  // The type decides which member of the properties may be read. Types that are not listed keep
  // their data type and storage empty.
  switch (symbol.props.type) {
    case RobSymbolType_Constant:
      take(p->Constant.dattyp, p->Constant.ndim, p->Constant.dim, p->Constant.storage);
      break;
    case RobSymbolType_Variable:
      take(p->Variable.dattyp, p->Variable.ndim, p->Variable.dim, p->Variable.storage);
      break;
    case RobSymbolType_Persistent:
      take(p->Persistent.dattyp, p->Persistent.ndim, p->Persistent.dim, p->Persistent.storage);
      break;
    case RobSymbolType_Parameter:
      words.dataType = Utf8Of(p->Parameter.dattyp);
      break;
    case RobSymbolType_RecordComponent:
      words.dataType = Utf8Of(p->RecordComponent.dattyp);
      break;
    case RobSymbolType_Function:
      words.dataType = Utf8Of(p->Function.dattyp);
      words.storage = StorageWord(p->Function.storage);
      break;
    case RobSymbolType_Procedure:
      words.storage = StorageWord(p->Procedure.storage);
      break;
    case RobSymbolType_Trap:
      words.storage = StorageWord(p->Trap.storage);
      break;
    default:
      break;
  }
}

}  // namespace

// A type missing from the table leaves keyword and kind empty, but the flags and the data facts
// are still worked out.
SymbolWords WordsOf(const RobSymbol& symbol) {
  SymbolWords words;
  const RobSymbolType type = symbol.props.type;
  for (const TypeWords& t : kTypes) {
    if (t.type == type) {
      words.keyword = t.keyword;
      words.kind = t.kind;
    }
  }
  // Tested as a bit mask, unlike the comparisons for data, so one test covers the routine types.
  words.routine = (type & RobSymbolType_Routine) != 0;
  words.data = type == RobSymbolType_Constant || type == RobSymbolType_Variable || type == RobSymbolType_Persistent;
  DataFacts(symbol, words);
  return words;
}

// An empty parameter list and a missing one differ: a procedure named run gives "PROC run()" with
// an empty string and "PROC run" with none.
std::string DeclarationLine(const RobSymbol& symbol, const SymbolWords& words,
                            const std::optional<std::string>& parameters) {
  std::string line = words.keyword;
  // Puts a space only between words that are there, so an empty keyword or data type leaves no
  // gap.
  auto word = [&line](const std::string& w) {
    if (w.empty()) return;
    if (!line.empty()) line += ' ';
    line += w;
  };
  // A parameter is shown by its mode, which words doesn't hold, so the line begun above is
  // dropped.
  if (symbol.props.type == RobSymbolType_Parameter) return ParameterLabel(symbol);
  word(words.dataType);
  word(Utf8Of(symbol.name));
  if (!words.dimensions.empty()) {
    line += '{';
    for (size_t i = 0; i < words.dimensions.size(); ++i) line += (i ? "," : "") + std::to_string(words.dimensions[i]);
    line += '}';
  }
  if (words.routine && parameters) line += "(" + *parameters + ")";
  return line;
}

// Without parameter properties the label is the bare name.
std::string ParameterLabel(const RobSymbol& parameter) {
  std::string label;
  const RobSymbolProperties* p = parameter.props.pProps;
  if (p != nullptr && parameter.props.type == RobSymbolType_Parameter) {
    for (const ModeWord& m : kModes) {
      if (m.mode == p->Parameter.mode) label += m.word;
    }
    label += Utf8Of(p->Parameter.dattyp) + " ";
  }
  return label + Utf8Of(parameter.name);
}

std::optional<std::string> OwnerModule(const std::string& symbolUrl) {
  // /controller/KORVO/task/module/name: a module's symbols have five parts
  // at least; four are a module itself or a built-in's part (/C/KORVO/pose/x).
  size_t at = 0;
  // The search starts after the leading slash and stops at the fourth one that follows. In
  // /C/KORVO/T/M/x these are at 2, 8, 10 and 12, so the first twelve characters, /C/KORVO/T/M, are
  // the owner; /C/KORVO/pose/x runs out after three and has none.
  for (int slash = 0; slash < 4; ++slash) {
    at = symbolUrl.find('/', at + 1);
    if (at == std::string::npos) return std::nullopt;
  }
  // A slash with nothing after it names no symbol, so there is no owner to give.
  if (at + 1 >= symbolUrl.size()) return std::nullopt;
  return symbolUrl.substr(0, at);
}

std::optional<ReadingStop> ParseReadingStop(const std::string& text) {
  static const char kMark[] = "does not read at ";
  const size_t at = text.find(kMark);
  if (at == std::string::npos) return std::nullopt;
  // sizeof counts the terminating zero, hence the 1 taken off to land on the first digit.
  size_t cursor = at + sizeof kMark - 1;
  // A number of at most nine digits, then the character that must follow it.
  auto number = [&](char after, LONG& value) {
    // Nine digits can't overflow a LONG. A tenth digit isn't the expected separator, so a longer
    // number makes the whole parse fail, as does a missing number or a minus sign.
    const size_t start = cursor;
    value = 0;
    while (cursor < text.size() && cursor - start < 9 && text[cursor] >= '0' && text[cursor] <= '9')
      value = value * 10 + (text[cursor++] - '0');
    if (cursor == start || cursor >= text.size() || text[cursor] != after) return false;
    ++cursor;
    return true;
  };
  ReadingStop stop;
  // For "does not read at 24,2: expected x" the first call reads 24 and steps over the comma, the
  // second reads 2 and steps over the colon, and "expected x" remains once the single space is
  // removed.
  if (!number(',', stop.where.line) || !number(':', stop.where.column)) return std::nullopt;
  stop.message = text.substr(cursor);
  if (!stop.message.empty() && stop.message[0] == ' ') stop.message.erase(0, 1);
  return stop;
}

}  // namespace lsp
