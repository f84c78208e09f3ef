// The module text (IRobKorvoText, the sync status IRobKorvoText2): what the
// module is, its text or a range of it, a search, and the edits of a range.
#include <windows.h>
#include <oleauto.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <new>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "connection/common/Utf8.h"
#include "tools/robkorvo/CommandCommon.h"
#include "tools/robkorvo/CommandOptions.h"
#include "tools/robkorvo/Commands.h"
#include "tools/robkorvo/Terminal.h"
#include "tools/robkorvo/TextOutput.h"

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
  sub.add_flag("-v,--verbose", args.verbose,
               "after the text, show what was asked and read on standard error (the text alone goes to standard "
               "output, written as it comes; --json holds it and prints one object with the text and the summary)");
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

namespace {

// One page of the text: the answer's range, status, change count and text,
// valid until the next page.
class CPageReader {
 public:
  explicit CPageReader(CRun& run) : m_session(run.session), m_text(TextOf(run)) {}
  bool operator()(const RobPosExt& asked, CTextPage& got) {
    got.range = asked;
    if (!m_session.Call(
            "GetTextRange",
            [&](RobInParams* rip) { return m_text->GetTextRange(rip, &got.range, &got.status, m_part.Out(), &got.cc); },
            [&](VARIANT* answer) {
              return m_text->UnpackGetTextRange(answer, &got.range, &got.status, m_part.Out(), &got.cc);
            })) {
      return false;
    }
    got.text = m_part.Get();
    got.length = m_part.Length();
    return true;
  }

 private:
  CSession& m_session;
  IRobKorvoText* m_text;
  CBstr m_part;
};

// The range asked, with an end of 0 as the module's end: through the line
// end of its last line, whatever its line ends are.
RobPosExt PrintRange(CRangeArg range) {
  if (range.endLine == 0) {
    range.endLine = 0x7FFFFFFF;
    range.endCol = -1;
  }
  return ToRange(range);
}

// What print shows besides the text, once it is read.
void Summarise(const CTextRead& read, Report& report) {
  report["read"] = {{"first", read.anyText ? PosJson(read.first) : Report()},
                    {"last", read.anyText ? PosJson(read.last) : Report()},
                    {"characters", read.characters}};
  report["pages"] = read.pages;
  report["status"] = read.status == RobRetrievalStatus_EndOfFile ? "end of file" : "ok";
  report["change_count"] = CountJson(read.cc);
}

// The ends of a read that are the client's own failures; true for Read.
bool TextEndOk(TextEnd end, Report& report, const std::string& stopped) {
  switch (end) {
    case TextEnd::Read:
      return true;
    case TextEnd::Failed:
      return false;
    case TextEnd::Changing:
      return LocalFailure(report, "the module changed while it was read, " + std::to_string(kTextAttempts) +
                                      " times; nothing of it is shown");
    case TextEnd::NoProgress:
      return LocalFailure(report, "the controller reported a full buffer but its page did not go on");
    case TextEnd::Stopped:
      break;
  }
  return LocalFailure(report, stopped);
}

// The text in the one JSON object: held until the last page, so that a
// failure is still one object, and a module that changes between pages is
// read again from its start.
bool PrintHeld(CRun& run) {
  CSession& session = run.session;
  IRobKorvoText* text = TextOf(run);
  std::string utf8;
  if (run.args.textRange.endLine == 0) {
    ULONG lines = 0, columns = 0, cc = kNoChangeCount;
    if (!session.Call(
            "GetTextExt", [&](RobInParams* rip) { return text->GetTextExt(rip, &lines, &columns, &cc); },
            [&](VARIANT* answer) { return text->UnpackTextExt(answer, &lines, &columns, &cc); })) {
      return false;
    }
    try {
      utf8.reserve(TextReserve(lines, columns));
    } catch (const std::bad_alloc&) {
      // Only a hint: the text grows as it comes.
    }
  }
  // Each page goes straight into the UTF-8 text: no copy of the pages in
  // UTF-16 is kept.
  CUtf8Appender append(utf8);
  const auto sink = [&](const OLECHAR* chars, size_t length, bool start) {
    if (start) {
      append.Finish();
      utf8.clear();
    }
    append.Append(chars, length);
    return true;
  };
  CPageReader pages(run);
  CTextRead read;
  if (!TextEndOk(ReadTextPages(PrintRange(run.args.textRange), std::ref(pages), sink, read), run.report, {})) {
    return false;
  }
  append.Finish();
  Summarise(read, run.report);
  run.report["text"] = std::move(utf8);
  return true;
}

// The text alone on standard output, each page written as it comes: memory
// stays flat and the output starts at once. The summary, asked for, follows
// on standard error. Once a page is out it cannot be taken back, so a module
// that changes between pages ends the print (exit 1) instead of starting
// over.
bool PrintStreamed(CRun& run) {
  CTextOutput out(stdout, IsTerminal(stdout));
  std::string stopped;
  const auto sink = [&](const OLECHAR* chars, size_t length, bool start) {
    if (start && out.Bytes() > 0) {
      stopped = "the module changed while it was printed: standard output holds the first " +
                std::to_string(out.Bytes()) +
                " bytes of the text before the change, and no more (print it again, or with --json, which reads "
                "it again from its start)";
      return false;
    }
    if (out.Write(chars, length)) return true;
    stopped = "cannot write the text to standard output";
    return false;
  };
  CPageReader pages(run);
  CTextRead read;
  const TextEnd end = ReadTextPages(PrintRange(run.args.textRange), std::ref(pages), sink, read);
  // What was written stays written, whatever stopped the read.
  if (!out.Finish() && end == TextEnd::Read)
    return LocalFailure(run.report, "cannot write the text to standard output");
  if (!TextEndOk(end, run.report, stopped)) return false;
  if (!run.args.verbose) {
    run.report = Report::object();
    return true;
  }
  // Where both streams meet (a terminal, 2>&1) the summary starts on a line
  // of its own.
  if (!out.EndsLine()) std::fputc('\n', stderr);
  Summarise(read, run.report);
  return true;
}

// A page is a few buffers of up to 128 KB on its way (the answer, its BSTR,
// the copies out), made and freed hundreds of times in a long print: the C
// library keeps them for the next page instead of handing them back to the
// system, so they are not faulted in again for every page.
void KeepPageBuffers() {
#ifdef __GLIBC__
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  mallopt(M_TRIM_THRESHOLD, 32 << 20);
#endif
}

}  // namespace

bool RunPrint(CRun& run) {
  KeepPageBuffers();
  return run.args.json ? PrintHeld(run) : PrintStreamed(run);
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
