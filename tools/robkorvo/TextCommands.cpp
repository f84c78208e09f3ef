// The module text (IRobKorvoText, the sync status IRobKorvoText2): what the
// module is, its text or a range of it, a search, and the edits of a range.
#include <windows.h>
#include <oleauto.h>

#include <cstdint>
#include <new>

#include "connection/common/Utf8.h"
#include "tools/robkorvo/CommandCommon.h"
#include "tools/robkorvo/CommandOptions.h"
#include "tools/robkorvo/Commands.h"

namespace {

const char* const kPasteModes[] = {"replace", "before", "after"};
const RobReplaceMode kPasteModeValues[] = {RobReplaceMode_ReplaceText, RobReplaceMode_InsertBefore,
                                           RobReplaceMode_InsertAfter};

RobPosExt ToRange(const CRangeArg& range) {
  RobPosExt r{};
  r.startPos.line = static_cast<ULONG>(range.startLine);
  r.startPos.col = static_cast<ULONG>(range.startCol);
  r.endPos.line = static_cast<ULONG>(range.endLine);
  r.endPos.col = static_cast<ULONG>(range.endCol);
  return r;
}

IRobKorvoText* TextOf(const CRun& run) { return static_cast<IRobKorvoText*>(run.face); }

RobQueryMode QueryMode(const CArgs& args) { return args.force ? RobQueryMode_Force : RobQueryMode_Try; }

// What to reserve for the text of lines lines of at most columns characters
// (each with a CR LF), as UTF-8 of one byte a character: a hint only, and
// capped, since the longest line says little of the others. Reserved memory
// the text does not fill is never touched.
size_t TextReserve(ULONG lines, ULONG columns) {
  constexpr uint64_t kCap = uint64_t(1) << 28;  // 256 MB
  const uint64_t bound = uint64_t(lines) * (uint64_t(columns) + 2);
  return static_cast<size_t>(bound < kCap ? bound : kCap);
}

bool EditRange(CRun& run, RobReplaceMode mode, const CRangeArg& range) {
  IRobKorvoText* text = TextOf(run);
  Utf16String wide = FromUtf8(run.args.text);
  CBstr name;
  ULONG cc = kNoChangeCount;
  auto* chars = reinterpret_cast<unsigned short*>(wide.data());
  if (!run.session.Call(
          "SetTextRange",
          [&](RobInParams* rip) {
            return text->SetTextRange(rip, mode, ToRange(range), static_cast<ULONG>(wide.size()), chars,
                                      QueryMode(run.args), name.Out(), &cc);
          },
          [&](VARIANT* answer) { return text->UnpackSetTextRange(answer, name.Out(), &cc); })) {
    return false;
  }
  run.report["new_module_name"] = NewNameJson(name);
  run.report["change_count"] = CountJson(cc);
  return true;
}

}  // namespace

void PrintOptions(CLI::App& sub, CArgs& args) {
  sub.add_option("--from", args.range.from, "start LINE,COLUMN");
  sub.add_option("--to", args.range.to, "last LINE,COLUMN, or LINE for through its end (default: the module's end)");
}

void SearchOptions(CLI::App& sub, CArgs& args) {
  sub.add_option("text", args.text, "text to find")->required()->check(NonEmpty());
  sub.add_option("--from", args.range.from, "start LINE,COLUMN");
}

void ReplaceOptions(CLI::App& sub, CArgs& args) {
  sub.add_option("--from", args.range.from, "start LINE,COLUMN")->required()->default_str("");
  sub.add_option("--to", args.range.to, "last LINE,COLUMN")->required();
  sub.add_option("text", args.text, "new text")->required();
  sub.add_flag("--force", args.force, "force the change (query mode Force)");
}

void InsertOptions(CLI::App& sub, CArgs& args) {
  sub.add_option("--at", args.range.from, "LINE,COLUMN")->required()->default_str("");
  sub.add_option("text", args.text, "text to insert")->required();
  sub.add_flag("--after", args.after, "insert after the position");
  sub.add_flag("--force", args.force, "force the change (query mode Force)");
}

void CopyOptions(CLI::App& sub, CArgs& args) {
  sub.add_option("--from", args.range.from, "start LINE,COLUMN")->required()->default_str("");
  sub.add_option("--to", args.range.to, "last LINE,COLUMN")->required();
}

void PasteOptions(CLI::App& sub, CArgs& args) {
  CopyOptions(sub, args);
  sub.add_option("--mode", args.mode, "replace, before or after")->check(OneOf(kPasteModes));
  sub.add_flag("--force", args.force, "force the change (query mode Force)");
}

bool PreparePrint(const CLI::App&, CArgs& args, Report& report, std::string& why) {
  report["asked"] = {{"from", args.range.from}, {"to", args.range.to.empty() ? "end" : args.range.to}};
  return ToRange(args.range, "--from", false, args.textRange, why, true);
}

bool PrepareSearch(const CLI::App&, CArgs& args, Report& report, std::string& why) {
  report["asked"] = {{"from", args.range.from}};
  return ToRange(RangeOptions{args.range.from, ""}, "--from", false, args.textRange, why);
}

bool PrepareTextRange(const CLI::App& sub, CArgs& args, Report& report, std::string& why) {
  report["asked"] = {{"from", args.range.from}, {"to", args.range.to}};
  if (sub.get_name() == "paste") report["asked"]["mode"] = args.mode;
  return ToRange(args.range, "--from", true, args.textRange, why);
}

bool PrepareInsert(const CLI::App&, CArgs& args, Report& report, std::string& why) {
  report["asked"] = {{"at", args.range.from}, {"where", args.after ? "after" : "before"}};
  if (!ToRange(RangeOptions{args.range.from, ""}, "--at", false, args.textRange, why)) return false;
  args.textRange.endLine = args.textRange.startLine;
  args.textRange.endCol = args.textRange.startCol;
  return true;
}

bool RunInfo(CRun& run) {
  CSession& session = run.session;
  ULONG attributes = 0, lines = 0, columns = 0, cc = kNoChangeCount, count = kNoChangeCount;
  LONG sync = 0;
  IRobKorvoModule* module = session.Module();
  IRobKorvoText* text = TextOf(run);
  IRobKorvoText2* text2 = session.Text2();
  if (!session.Call(
          "GetModuleAttributes", [&](RobInParams* rip) { return module->GetModuleAttributes(rip, &attributes); },
          [&](VARIANT* answer) { return module->UnpackModuleAttributes(answer, &attributes); })) {
    return false;
  }
  if (!session.Call(
          "GetTextExt", [&](RobInParams* rip) { return text->GetTextExt(rip, &lines, &columns, &cc); },
          [&](VARIANT* answer) { return text->UnpackTextExt(answer, &lines, &columns, &cc); })) {
    return false;
  }
  if (!session.Call(
          "GetChangeCount", [&](RobInParams* rip) { return text->GetChangeCount(rip, &count); },
          [&](VARIANT* answer) { return text->UnpackChangeCount(answer, &count); })) {
    return false;
  }
  if (text2 != nullptr &&
      !session.Call(
          "GetSyncPersStatus", [&](RobInParams* rip) { return text2->GetSyncPersStatus(rip, &sync); },
          [&](VARIANT* answer) { return text2->UnpackSyncPersStatus(answer, &sync); })) {
    return false;
  }
  char bits[8];
  for (int i = 0; i < 6; ++i) bits[i] = (attributes >> i) & 1 ? '1' : '0';
  bits[6] = 0;
  Report& report = run.report;
  report["attributes"] = attributes;
  report["attribute_bits"] = bits;
  report["lines"] = lines;
  report["columns"] = columns;
  report["change_count"] = CountJson(count);
  report["sync_status"] = text2 != nullptr ? Report(sync) : Report();
  return true;
}

bool RunPrint(CRun& run) {
  CSession& session = run.session;
  IRobKorvoText* text = TextOf(run);
  CRangeArg range = run.args.textRange;
  std::string utf8;
  if (range.endLine == 0) {
    // To the module's end: through the line end of its last line, whatever
    // its line ends are (the extent's columns leave the line end out).
    ULONG lines = 0, columns = 0, cc = kNoChangeCount;
    if (!session.Call(
            "GetTextExt", [&](RobInParams* rip) { return text->GetTextExt(rip, &lines, &columns, &cc); },
            [&](VARIANT* answer) { return text->UnpackTextExt(answer, &lines, &columns, &cc); })) {
      return false;
    }
    range.endLine = 0x7FFFFFFF;
    range.endCol = -1;
    try {
      utf8.reserve(TextReserve(lines, columns));
    } catch (const std::bad_alloc&) {
      // Only a hint: the text grows as it comes.
    }
  }
  // Each page goes straight into the UTF-8 text: no copy of the pages in
  // UTF-16 is kept.
  CUtf8Appender append(utf8);
  CBstr part;
  const auto page = [&](const RobPosExt& asked, CTextPage& got) {
    got.range = asked;
    if (!session.Call(
            "GetTextRange",
            [&](RobInParams* rip) { return text->GetTextRange(rip, &got.range, &got.status, part.Out(), &got.cc); },
            [&](VARIANT* answer) {
              return text->UnpackGetTextRange(answer, &got.range, &got.status, part.Out(), &got.cc);
            })) {
      return false;
    }
    got.text = part.Get();
    got.length = part.Length();
    return true;
  };
  const auto sink = [&](const OLECHAR* chars, size_t length, bool start) {
    if (start) {
      append.Finish();
      utf8.clear();
    }
    append.Append(chars, length);
  };
  CTextRead read;
  switch (ReadTextPages(ToRange(range), page, sink, read)) {
    case TextEnd::Read:
      break;
    case TextEnd::Failed:
      return false;
    case TextEnd::Changing:
      return LocalFailure(run.report, "the module changed while it was read, " + std::to_string(kTextAttempts) +
                                          " times; nothing of it is shown");
    case TextEnd::NoProgress:
      return LocalFailure(run.report, "the controller reported a full buffer but its page did not go on");
  }
  append.Finish();
  Report& report = run.report;
  report["read"] = {{"first", read.anyText ? PosJson(read.first) : Report()},
                    {"last", read.anyText ? PosJson(read.last) : Report()},
                    {"characters", read.characters}};
  report["pages"] = read.pages;
  report["status"] = read.status == RobRetrievalStatus_EndOfFile ? "end of file" : "ok";
  report["change_count"] = CountJson(read.cc);
  report["text"] = std::move(utf8);
  return true;
}

bool RunSearch(CRun& run) {
  IRobKorvoText* text = TextOf(run);
  const CRangeArg& range = run.args.textRange;
  RobPos start{static_cast<ULONG>(range.startLine), static_cast<ULONG>(range.startCol)};
  RobPos found{};
  ULONG cc = kNoChangeCount;
  CBstr wide;
  if (!ToBstr(run.args.text, wide)) return OutOfMemory(run.report);
  if (!run.session.Call(
          "SearchText", [&](RobInParams* rip) { return text->SearchText(rip, start, wide.Get(), &found, &cc); },
          [&](VARIANT* answer) { return text->UnpackSearchText(answer, &found, &cc); })) {
    return false;
  }
  run.report["searched_for"] = run.args.text;
  run.report["found_at"] = PosJson(found);
  run.report["change_count"] = CountJson(cc);
  return true;
}

bool RunReplace(CRun& run) { return EditRange(run, RobReplaceMode_ReplaceText, run.args.textRange); }

bool RunInsert(CRun& run) {
  return EditRange(run, run.args.after ? RobReplaceMode_InsertAfter : RobReplaceMode_InsertBefore, run.args.textRange);
}

bool RunCopy(CRun& run) {
  IRobKorvoText* text = TextOf(run);
  return run.session.Call(
      "CopyToBuffer", [&](RobInParams* rip) { return text->CopyToBuffer(rip, ToRange(run.args.textRange)); },
      [&](VARIANT*) { return S_OK; });
}

bool RunPaste(CRun& run) {
  IRobKorvoText* text = TextOf(run);
  RobReplaceMode mode = RobReplaceMode_ReplaceText;
  for (size_t i = 0; i < std::size(kPasteModes); ++i) {
    if (run.args.mode == kPasteModes[i]) mode = kPasteModeValues[i];
  }
  CBstr name;
  ULONG cc = kNoChangeCount;
  if (!run.session.Call(
          "PasteFromBuffer",
          [&](RobInParams* rip) {
            return text->PasteFromBuffer(rip, mode, ToRange(run.args.textRange), QueryMode(run.args), name.Out(), &cc);
          },
          [&](VARIANT* answer) { return text->UnpackPasteFromBuffer(answer, name.Out(), &cc); })) {
    return false;
  }
  run.report["new_module_name"] = NewNameJson(name);
  run.report["change_count"] = CountJson(cc);
  return true;
}

bool RunSync(CRun& run) {
  IRobKorvoText* text = TextOf(run);
  ULONG cc = kNoChangeCount;
  if (!run.session.Call(
          "SyncPers", [&](RobInParams* rip) { return text->SyncPers(rip, &cc); },
          [&](VARIANT* answer) { return text->UnpackSyncPers(answer, &cc); })) {
    return false;
  }
  run.report["synchronised"] = true;
  run.report["change_count"] = CountJson(cc);
  return true;
}
