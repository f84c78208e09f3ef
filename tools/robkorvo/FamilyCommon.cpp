/*
 * Converts between what the user types, what the component takes and what the report shows. Lines
 * and columns are typed signed, held unsigned in RobPos and shown signed again, so -1 is held as
 * 0xFFFFFFFF and comes back as -1.
 */
#include "tools/robkorvo/FamilyCommands.h"

#include <oleauto.h>

#include "connection/common/Utf8.h"

Report CountJson(ULONG cc) { return cc == 0xFFFFFFFF ? Report() : Report(cc); }

Report RangeJson(const RobPosExt& r) {
  return {{"from", {static_cast<LONG>(r.startPos.line), static_cast<LONG>(r.startPos.col)}},
          {"to", {static_cast<LONG>(r.endPos.line), static_cast<LONG>(r.endPos.col)}}};
}

std::string TextOf(BSTR text) { return text == nullptr ? std::string() : ToUtf8(text); }

Report NullableText(BSTR text) { return text == nullptr ? Report() : Report(ToUtf8(text)); }

bool ToBstr(const std::string& utf8, CBstr& out) {
  const Utf16String wide = FromUtf8(utf8);
  return out.Assign(wide.data(), static_cast<UINT>(wide.size()));
}

// A slash alone marks a URL: "speed" gets the session's URL and a slash put before it, while "a/b"
// is returned unchanged.
std::string SymbolUrl(CSession& session, const std::string& symbol) {
  return symbol.find('/') == std::string::npos ? session.Url() + "/" + symbol : symbol;
}

bool PositionOption(const std::string& text, const char* name, RobPos& pos, std::string& why) {
  LONG line = 0, col = 0;
  if (!ParsePosition(text, line, col)) {
    why = std::string(name) + " takes LINE,COLUMN (numbers from -2147483648 to 2147483647), not \"" + text + "\"";
    return false;
  }
  pos.line = static_cast<ULONG>(line);
  pos.col = static_cast<ULONG>(col);
  return true;
}

// --to is parsed only once --from was valid, so why names the first bad option.
bool RangeOption(const std::string& from, const std::string& to, RobPosExt& range, std::string& why) {
  return PositionOption(from, "--from", range.startPos, why) && PositionOption(to, "--to", range.endPos, why);
}
