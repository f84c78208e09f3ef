// robkorvo: reads and edits one module of a robot controller through the
// RobKorvoModule component, as a client program does.
#include <windows.h>
#include <objbase.h>

#include <CLI/CLI.hpp>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "tools/robkorvo/Commands.h"
#include "tools/robkorvo/ComponentLibrary.h"
#include "tools/robkorvo/EmbeddedController.h"
#include "tools/robkorvo/ProgressBar.h"
#include "tools/robkorvo/Session.h"

namespace {

struct Options {
  std::string url;
  std::string controller;
  std::string component;
  std::string seed;
  int classVersion = 8;
  bool json = false;
  bool async = false;
  bool external = false;
};

// "L,C" options of a range; the end defaults to the start for insertions.
struct RangeOptions {
  std::string from = "1,0";
  std::string to;
};

bool ToRange(const RangeOptions& options, bool needEnd, CRangeArg& range, std::string& why) {
  if (!ParsePosition(options.from, range.startLine, range.startCol)) {
    why = "--from takes LINE,COLUMN";
    return false;
  }
  if (options.to.empty()) {
    if (needEnd) {
      why = "--to LINE,COLUMN is needed";
      return false;
    }
    range.endLine = 0;
    range.endCol = 0;
    return true;
  }
  // A line alone means through its line end: the empty range before the
  // next line's first character.
  LONG line = 0;
  if (options.to.find(',') == std::string::npos && ParsePosition(options.to + ",0", line, range.endCol)) {
    range.endLine = line + 1;
    range.endCol = -1;
    return true;
  }
  if (!ParsePosition(options.to, range.endLine, range.endCol)) {
    why = "--to takes LINE,COLUMN or LINE";
    return false;
  }
  return true;
}

std::string Hex(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}

void PrintHuman(const Report& report) {
  for (auto item = report.begin(); item != report.end(); ++item) {
    if (item.key() == "text" && item->is_string()) {
      const std::string& text = item->get_ref<const std::string&>();
      std::cout << "--- text ---\n" << text;
      if (!text.empty() && text.back() != '\n') std::cout << '\n';
      std::cout << "------------\n";
    } else if (item->is_string()) {
      std::cout << item.key() << ": " << item->get<std::string>() << '\n';
    } else {
      std::cout << item.key() << ": " << item->dump() << '\n';
    }
  }
}

const char* const kDefaultControllerEnv = "ROB_VIRTUAL_CONTROLLER";
const char* const kDefaultSeedEnv = "ROB_VIRTUAL_CONTROLLER_SEED";

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"robkorvo: read and edit a Korvo module through the RobKorvoModule component"};
  app.require_subcommand(1);
  Options options;
  app.add_option("-u,--url", options.url, "module URL, /controller/KORVO/task/module")->required();
  app.add_option("-c,--controller", options.controller,
                 std::string("virtual controller folder (default: $") + kDefaultControllerEnv + ")");
  app.add_option("--seed", options.seed,
                 "controller folder to copy when the --controller folder does not exist yet (default: $" +
                     std::string(kDefaultSeedEnv) + ")");
  app.add_flag("--external", options.external,
               "use the connection component registered on this machine instead of the virtual controller");
  app.add_option("--component", options.component, "component library (default: next to this program)");
  app.add_option("--class", options.classVersion, "coclass version of the helper, 1 to 8")->check(CLI::Range(1, 8));
  app.add_flag("--json", options.json, "print JSON instead of text");
  app.add_flag("--async", options.async, "asynchronous calls: wait for the callback, then unpack");

  RangeOptions range;
  std::string text, file;
  bool force = false, after = false;
  std::string mode = "replace";
  auto* info = app.add_subcommand("info", "attributes, extent, change count and sync status");
  auto* print = app.add_subcommand("print", "print the module or a range of it");
  print->add_option("--from", range.from, "start LINE,COLUMN (default 1,0)");
  print->add_option("--to", range.to, "last LINE,COLUMN, or LINE for through its end (default: the module's end)");
  auto* search = app.add_subcommand("search", "find a text");
  search->add_option("text", text, "text to find")->required();
  search->add_option("--from", range.from, "start LINE,COLUMN (default 1,0)");
  auto* replace = app.add_subcommand("replace", "replace a range with a text");
  replace->add_option("--from", range.from, "start LINE,COLUMN")->required();
  replace->add_option("--to", range.to, "end LINE,COLUMN")->required();
  replace->add_option("text", text, "new text")->required();
  replace->add_flag("--force", force, "force the change (query mode Force)");
  auto* insert = app.add_subcommand("insert", "insert a text before (or after) a position");
  insert->add_option("--at", range.from, "LINE,COLUMN")->required();
  insert->add_option("text", text, "text to insert")->required();
  insert->add_flag("--after", after, "insert after the position");
  insert->add_flag("--force", force, "force the change (query mode Force)");
  auto* copy = app.add_subcommand("copy", "copy a range into the controller's edit buffer");
  copy->add_option("--from", range.from, "start LINE,COLUMN")->required();
  copy->add_option("--to", range.to, "end LINE,COLUMN")->required();
  auto* paste = app.add_subcommand("paste", "paste the edit buffer into a range");
  paste->add_option("--from", range.from, "start LINE,COLUMN")->required();
  paste->add_option("--to", range.to, "end LINE,COLUMN")->required();
  paste->add_option("--mode", mode, "replace, before or after")->check(CLI::IsMember({"replace", "before", "after"}));
  paste->add_flag("--force", force, "force the change (query mode Force)");
  auto* copyFile = app.add_subcommand("copyfile", "fill the edit buffer from a file (ctrl:PATH for a controller file)");
  copyFile->add_option("file", file, "file")->required();
  auto* upload = app.add_subcommand("upload", "replace the whole module with a file (ISO 8859-1)");
  upload->add_option("file", file, "file")->required()->check(CLI::ExistingFile);
  auto* download = app.add_subcommand("download", "write the whole module to a file (this machine's code page; ISO 8859-1 on Linux)");
  download->add_option("file", file, "file")->required();
  auto* sync = app.add_subcommand("sync", "synchronise the module's persistent data");

  CLI11_PARSE(app, argc, argv);
#ifdef _WIN32
  // Module text carries its own line ends.
  _setmode(_fileno(stdout), _O_BINARY);
#endif

  auto fail = [&](const std::string& what, HRESULT hr, const std::string& detail) {
    if (options.json) {
      Report report;
      report["ok"] = false;
      report["failed"] = what;
      report["hresult"] = Hex(hr);
      report["error"] = detail;
      std::cout << report.dump(2) << '\n';
    } else {
      std::cerr << "robkorvo: " << what << " failed: " << Hex(hr) << '\n';
      if (!detail.empty()) std::cerr << "  " << detail << '\n';
    }
    return 1;
  };

  const HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (FAILED(init)) return fail("CoInitializeEx", init, "");
  int status = 0;
  {
    std::unique_ptr<CEmbeddedController> controller;
    if (!options.external) {
      std::string why;
      controller = CEmbeddedController::Start(options.controller, options.seed, why);
      if (!controller) status = fail("starting the virtual controller", E_FAIL, why);
    }
    CComponentLibrary library;
    if (status == 0 && !library.Load(options.component)) status = fail("loading the component", E_FAIL, library.error());
    if (status == 0) {
      CSession session(library, options.async);
      CProgressBar bar;
      if (bar.Enabled() && !options.json) session.SetProgress([&bar](ULONG done, ULONG total) { bar.Show(done, total); });
      Report report;
      std::string why;
      CRangeArg r;
      bool ok = session.Open(options.classVersion, options.url);
      if (ok) {
        if (*info) {
          ok = ShowInfo(session, report);
        } else if (*print) {
          ok = ToRange(range, false, r, why) && PrintText(session, r, report);
        } else if (*search) {
          ok = ParsePosition(range.from, r.startLine, r.startCol) ? Search(session, r.startLine, r.startCol, text, report)
                                                                  : (why = "--from takes LINE,COLUMN", false);
        } else if (*replace) {
          ok = ToRange(range, true, r, why) && EditRange(session, RobReplaceMode_ReplaceText, r, text, force, report);
        } else if (*insert) {
          ok = ToRange(range, false, r, why);
          if (ok) {
            r.endLine = r.startLine;
            r.endCol = r.startCol;
            ok = EditRange(session, after ? RobReplaceMode_InsertAfter : RobReplaceMode_InsertBefore, r, text, force,
                           report);
          }
        } else if (*copy) {
          ok = ToRange(range, true, r, why) && CopyRange(session, r, report);
        } else if (*paste) {
          const RobReplaceMode m = mode == "before"  ? RobReplaceMode_InsertBefore
                                   : mode == "after" ? RobReplaceMode_InsertAfter
                                                     : RobReplaceMode_ReplaceText;
          ok = ToRange(range, true, r, why) && PasteBuffer(session, m, r, force, report);
        } else if (*copyFile) {
          ok = CopyFileIntoBuffer(session, file, report);
        } else if (*upload) {
          ok = Upload(session, file, report);
        } else if (*download) {
          ok = Download(session, file, report);
        } else if (*sync) {
          ok = Sync(session, report);
        }
      }
      if (!ok) {
        if (!why.empty()) {
          status = fail("the command", E_INVALIDARG, why);
        } else if (report.contains("error")) {
          status = fail("the command", E_FAIL, report["error"].get<std::string>());
        } else {
          const CFailure& failure = session.Failure();
          status = fail(failure.what, failure.hr, failure.text);
        }
      } else if (options.json) {
        Report out;
        out["ok"] = true;
        out["url"] = options.url;
        out["async"] = options.async;
        out.update(report);
        std::cout << out.dump(2) << '\n';
      } else {
        PrintHuman(report);
      }
    }
  }
  CoUninitialize();
  return status;
}
