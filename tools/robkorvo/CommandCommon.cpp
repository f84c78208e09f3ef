#include "tools/robkorvo/CommandCommon.h"

#include <oleauto.h>

#include "connection/common/Utf8.h"

int IndexOf(const char* const* names, size_t count, const std::string& name) {
  for (size_t i = 0; i < count; ++i) {
    if (name == names[i]) return static_cast<int>(i);
  }
  return -1;
}

Report CountJson(ULONG cc) { return cc == kNoChangeCount ? Report() : Report(cc); }

Report PosJson(const RobPos& p) { return {static_cast<LONG>(p.line), static_cast<LONG>(p.col)}; }

Report RangeJson(const RobPosExt& r) { return {{"from", PosJson(r.startPos)}, {"to", PosJson(r.endPos)}}; }

std::string TextOf(BSTR text) { return text == nullptr ? std::string() : ToUtf8(text); }

Report NullableText(BSTR text) { return text == nullptr ? Report() : Report(ToUtf8(text)); }

Report NewNameJson(const CBstr& name) { return NullableText(name.Get()); }

bool ToBstr(const std::string& utf8, CBstr& out) {
  const Utf16String wide = FromUtf8(utf8);
  return out.Assign(wide.data(), static_cast<UINT>(wide.size()));
}

std::string SymbolUrl(CSession& session, const std::string& symbol) {
  return symbol.find('/') == std::string::npos ? session.Url() + "/" + symbol : symbol;
}

bool LocalFailure(Report& report, const std::string& message) {
  report["error"] = message;
  return false;
}

bool OutOfMemory(Report& report) { return LocalFailure(report, kOutOfMemoryText); }

bool PositionOption(const std::string& text, const char* name, RobPos& pos, std::string& why) {
  LONG line = 0, col = 0;
  if (!ParseModulePosition(text, line, col)) {
    why = PositionUsage(name, text);
    return false;
  }
  pos.line = static_cast<ULONG>(line);
  pos.col = static_cast<ULONG>(col);
  return true;
}

bool RangeOption(const std::string& from, const std::string& to, RobPosExt& range, std::string& why) {
  return PositionOption(from, "--from", range.startPos, why) && PositionOption(to, "--to", range.endPos, why);
}

bool ReadList(const char* what, const ListPage& page, Report& report) {
  std::string why;
  switch (ReadListPages(what, page, why)) {
    case PagesEnd::Read:
      return true;
    case PagesEnd::Failed:
      return false;
    case PagesEnd::Stuck:
      return LocalFailure(report, why);
  }
  return false;
}
