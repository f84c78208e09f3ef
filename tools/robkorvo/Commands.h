#pragma once
// What the client can do with a bound module. Each command fills a report
// (printed as text or JSON; keys are snake_case and stay as they are) and
// returns false with the session's failure, or with report["error"] for a
// failure of the client's own. Every command needs IRobKorvoText, which
// every coclass answers; info's sync status needs IRobKorvoText2 (coclass 6
// and later) and is null without it.
#include <nlohmann/json.hpp>

#include <string>

#include "tools/robkorvo/Positions.h"
#include "tools/robkorvo/Session.h"

using Report = nlohmann::ordered_json;

bool ShowInfo(CSession& session, Report& report);
// endLine 0: to the module's end.
bool PrintText(CSession& session, CRangeArg range, Report& report);
bool Search(CSession& session, LONG line, LONG col, const std::string& text, Report& report);
bool EditRange(CSession& session, RobReplaceMode mode, const CRangeArg& range, const std::string& text, bool force,
               Report& report);
bool CopyRange(CSession& session, const CRangeArg& range, Report& report);
bool PasteBuffer(CSession& session, RobReplaceMode mode, const CRangeArg& range, bool force, Report& report);
bool CopyFileIntoBuffer(CSession& session, const std::string& file, Report& report);
bool Upload(CSession& session, const std::string& file, Report& report);
bool Download(CSession& session, const std::string& file, Report& report);
bool Sync(CSession& session, Report& report);
