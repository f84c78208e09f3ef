// robkorvo: reads and edits one module of a robot controller through the
// RobKorvoModule component, as a client program does.
//
// Exit status: 0 success, 1 an operation failed, 2 wrong usage. With --json
// every outcome, failures and usage errors too, is one JSON object on
// standard output with the same leading keys: ok, command, url, async.
#include <windows.h>
#include <objbase.h>
#ifdef _WIN32
#include <shellapi.h>
#endif

#include <CLI/CLI.hpp>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "connection/common/Utf8.h"
#include "tools/robkorvo/Commands.h"
#include "tools/robkorvo/ComponentLibrary.h"
#include "tools/robkorvo/ErrorText.h"
#include "tools/robkorvo/EmbeddedController.h"
#include "tools/robkorvo/FamilyCommands.h"
#include "tools/robkorvo/ProgressBar.h"
#include "tools/robkorvo/Session.h"
#include "tools/robkorvo/Terminal.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

const char* const kDefaultControllerEnv = "ROB_VIRTUAL_CONTROLLER";
const char* const kDefaultSeedEnv = "ROB_VIRTUAL_CONTROLLER_SEED";

// The parser writes into these fields by reference, so the object has to outlive the parse. The
// initial values are what an option not given leaves in place.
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

// The arguments as UTF-8. On Windows argv is in the ANSI code page, which
// turns every character it lacks into '?', so the command line is read as
// the UTF-16 it is.
std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  std::vector<std::string> args;
#ifdef _WIN32
  (void)argc;
  (void)argv;
  int count = 0;
  // The array and its strings are one allocation, released by the single LocalFree below. On
  // failure the result is null and the argument list stays empty, which main allows for.
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide != nullptr) {
    for (int i = 0; i < count; ++i) args.push_back(ToUtf8(wide[i], std::wcslen(wide[i])));
    LocalFree(wide);
  }
#else
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
#endif
  return args;
}

// JSON keys double as labels: "change_count" is shown as "change count".
std::string HumanKey(std::string key) {
  for (char& c : key) {
    if (c == '_') c = ' ';
  }
  return key;
}

// A value as a person reads it: a position as LINE,COLUMN, an object as its
// fields in a row, null as "none".
std::string HumanValue(const Report& value) {
  if (value.is_null()) return "none";
  // Returned directly, because dump would add quotes and escape sequences.
  if (value.is_string()) return value.get<std::string>();
  // [12,5] prints as 12,5. The test looks at the shape only, so a list of two dimensions such as
  // [10,4] prints as 10,4 as well.
  if (value.is_array() && value.size() == 2 && value[0].is_number() && value[1].is_number()) {
    return value[0].dump() + "," + value[1].dump();
  }
  if (value.is_object()) {
    std::string text;
    // Nested values go through the same function: {"from": "1,1", "to": "end"} reads "from 1,1, to
    // end".
    for (auto item = value.begin(); item != value.end(); ++item) {
      if (!text.empty()) text += ", ";
      text += HumanKey(item.key()) + " " + HumanValue(*item);
    }
    return text;
  }
  // What is left are numbers, booleans and the other arrays, so a list of one size prints as [3].
  return value.dump();
}

void PrintHuman(const Report& report, bool terminal) {
  auto shown = [terminal](const std::string& text) { return terminal ? EscapeControls(text) : text; };
  // The branches are tried in order: a top-level string named "text" is set off between rules, a
  // list of objects gets one line per entry, and the rest goes on a single line. An empty list
  // takes the last branch and prints as [], since front() must not be called on it.
  for (auto item = report.begin(); item != report.end(); ++item) {
    if (item.key() == "text" && item->is_string()) {
      const std::string& text = item->get_ref<const std::string&>();
      std::cout << "--- text ---\n";
      // Written as it is, without a copy, unless controls are escaped.
      if (terminal) {
        std::cout << EscapeControls(text);
      } else {
        std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
      }
      // Puts the closing rule on a line of its own. The added line end is not part of the text.
      if (!text.empty() && text.back() != '\n') std::cout << '\n';
      std::cout << "------------\n";
    } else if (item->is_array() && !item->empty() && item->front().is_object()) {
      // A list of records: one line each.
      std::cout << HumanKey(item.key()) << ":\n";
      for (const Report& element : *item) std::cout << "  " << shown(HumanValue(element)) << '\n';
    } else {
      std::cout << HumanKey(item.key()) << ": " << shown(HumanValue(*item)) << '\n';
    }
  }
}

// What went wrong, for either output.
struct Outcome {
  // Callers fill this struct by position in braces, so the order of its fields must not change.
  std::string failed;      // the step, or "usage"
  Report hresult;          // hex text, or null when no HRESULT was involved
  CErrorText error;
  // Matters only when the trace is empty: the text output then explains why there is none.
  bool fromAnswer = false;
};

// Prints the outcome of a run in the chosen format and returns the matching exit status, so that
// main can pass it straight on. SetCommand has to come before the outcome, or the JSON shows a
// null command and URL and async as false.
class Printer {
 public:
  explicit Printer(bool json) : m_json(json) {}
  void SetCommand(std::string command, std::string url, bool async) {
    m_command = std::move(command);
    m_url = std::move(url);
    m_async = async;
  }

  int Success(const Report& report) const {
    if (m_json) {
      Report out = Envelope(true);
      // The envelope's keys are inserted first and therefore lead the output. update overwrites on
      // a clash, so a report key named like one of them would replace its value.
      out.update(report);
      std::cout << out.dump(2) << '\n';
    } else {
      PrintHuman(report, IsTerminal(stdout));
    }
    return kExitOk;
  }

  int Failure(const Outcome& outcome) const {
    if (m_json) {
      Report out = Envelope(false);
      out["failed"] = outcome.failed;
      out["hresult"] = outcome.hresult;
      out["error"] = outcome.error.message;
      out["trace"] = outcome.error.trace;
      std::cout << out.dump(2) << '\n';
    } else {
      // Asked of stderr, not stdout, because either may be redirected without the other.
      const bool terminal = IsTerminal(stderr);
      auto shown = [terminal](const std::string& text) { return terminal ? EscapeControls(text) : text; };
      std::cerr << "robkorvo: " << outcome.failed << " failed";
      // A step that involved no HRESULT has null here, and the line ends after "failed".
      if (outcome.hresult.is_string()) std::cerr << ": " << outcome.hresult.get<std::string>();
      std::cerr << '\n';
      if (!outcome.error.message.empty()) std::cerr << "  " << shown(outcome.error.message) << '\n';
      if (!outcome.error.trace.empty()) {
        std::cerr << "  trace:";
        for (const std::string& item : outcome.error.trace) std::cerr << ' ' << item;
        std::cerr << '\n';
      } else if (outcome.fromAnswer) {
        std::cerr << "  trace: none, the controller's answer came to the callback without passing the component\n";
      }
    }
    return kExitFailed;
  }

  int Usage(const std::string& why) const {
    if (m_json) {
      // Has the same keys as the JSON of Failure, with null and an empty list where a usage error
      // has nothing to tell, so a reader needs one shape for both.
      Report out = Envelope(false);
      out["failed"] = "usage";
      out["hresult"] = nullptr;
      out["error"] = why;
      out["trace"] = Report::array();
      std::cout << out.dump(2) << '\n';
    } else {
      std::cerr << "robkorvo: " << why << "\nRun robkorvo --help, or robkorvo COMMAND --help, for more information.\n";
    }
    return kExitUsage;
  }

 private:
  Report Envelope(bool ok) const {
    Report out;
    out["ok"] = ok;
    // The command is empty when parsing stopped before one was recognized; null says so.
    out["command"] = m_command.empty() ? Report() : Report(m_command);
    out["url"] = m_url.empty() ? Report() : Report(m_url);
    out["async"] = m_async;
    return out;
  }

  bool m_json;
  std::string m_command;
  std::string m_url;
  bool m_async = false;
};

// upload, download and copyfile have no asynchronous form: the component
// runs them synchronously whatever the caller asks.
bool RunsAsync(const std::string& command) {
  // Decides only the async value that is reported: upload with --async shows async false, while
  // the session still gets the flag as given.
  return command != "upload" && command != "download" && command != "copyfile";
}

// The usage error of a failed parse, in words that name what was wrong.
std::string UsageText(const CLI::App& app, const CLI::ParseError& error, const std::string& list) {
  const bool noCommand = app.get_subcommands().empty();
  // Without a recognized command, the first leftover argument is taken as a misspelt one: with a
  // URL given, "prnt" yields unknown command "prnt" and the list of commands.
  if (noCommand && dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
    const std::vector<std::string> extras = app.remaining(false);
    // A leftover that begins with '-' is an unknown option, for which the parser's own message
    // fits better.
    if (!extras.empty() && !extras.front().empty() && extras.front()[0] != '-') {
      return "unknown command \"" + extras.front() + "\"; the commands are " + list;
    }
  }
  return error.what();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args = Utf8Arguments(argc, argv);
  // Known before parsing, so that a usage error is JSON too.
  bool json = false;
  // Index 1 skips the program's name. The scan stops at a bare --, because what follows it is
  // positional and a --json there is ordinary text.
  for (size_t i = 1; i < args.size() && args[i] != "--"; ++i) json = json || args[i] == "--json";
  Printer printer(json);

  CLI::App app{"robkorvo: read and edit a Korvo module through the RobKorvoModule component", "robkorvo"};
  app.fallthrough();  // global options before or after the command
  // Arguments that begin with '/' are URLs (decl /VC1/KORVO/T_ROB1/MainModule/slot),
  // never options, on Windows too; the subcommands take this over.
  app.allow_windows_style_options(false);
  // Makes the help show each option's starting value. It applies to options added later, and
  // subcommands inherit it when they are created, so it has to stand before them.
  app.option_defaults()->always_capture_default();
  app.set_version_flag("--version", std::string("robkorvo ") + ROB_CLIENT_VERSION);
  Options options;
  app.add_option("-u,--url", options.url, "module URL, /controller/KORVO/task/module")->required();
  app.add_option("-c,--controller", options.controller,
                 std::string("virtual controller folder (default: $") + kDefaultControllerEnv + ")");
  app.add_option("--seed", options.seed,
                 "controller folder to copy when the --controller folder does not exist yet (default: $" +
                     std::string(kDefaultSeedEnv) + ")");
  app.add_flag("--external", options.external,
               "use the connection component registered on this machine instead of the virtual controller");
  app.add_option("--component", options.component,
                 "component library (default: the registered component, else the one next to this program)");
  // The range check runs during the parse, so a version of 0 or 9 is a usage error and no
  // component is loaded for it.
  app.add_option("--class", options.classVersion,
                 "coclass version of the helper, 1 to 8; info's sync status needs 6 or later (IRobKorvoText2)")
      ->check(CLI::Range(1, 8));
  app.add_flag("--json", options.json, "print JSON instead of text");
  app.add_flag("--async", options.async,
               "asynchronous calls: wait for the callback, then unpack (upload, download and copyfile always run "
               "synchronously)");

  // Several commands bind their options to these same variables. The parser keeps references to
  // them, so they must live until it has run.
  RangeOptions range;
  std::string text, file;
  bool force = false, after = false;
  std::string mode = "replace";
  std::vector<CLI::App*> subcommands;
  // Collects each subcommand in the order of creation, for the help footers and the list of
  // commands in usage errors. The family functions below receive this lambda too, so what they add
  // through it is listed as well.
  auto add = [&](const char* name, const char* what) {
    CLI::App* sub = app.add_subcommand(name, what);
    subcommands.push_back(sub);
    return sub;
  };
  auto* info = add("info", "attributes, extent, change count and sync status");
  auto* print = add("print", "print the module or a range of it");
  print->add_option("--from", range.from, "start LINE,COLUMN");
  print->add_option("--to", range.to, "last LINE,COLUMN, or LINE for through its end (default: the module's end)");
  auto* search = add("search", "find a text");
  search->add_option("text", text, "text to find")->required();
  search->add_option("--from", range.from, "start LINE,COLUMN");
  auto* replace = add("replace", "replace a range with a text");
  // default_str replaces the default captured from range.from in the help, since a required option
  // never falls back to one.
  replace->add_option("--from", range.from, "start LINE,COLUMN")->required()->default_str("");
  replace->add_option("--to", range.to, "last LINE,COLUMN")->required();
  replace->add_option("text", text, "new text")->required();
  replace->add_flag("--force", force, "force the change (query mode Force)");
  auto* insert = add("insert", "insert a text before (or after) a position");
  insert->add_option("--at", range.from, "LINE,COLUMN")->required()->default_str("");
  insert->add_option("text", text, "text to insert")->required();
  insert->add_flag("--after", after, "insert after the position");
  insert->add_flag("--force", force, "force the change (query mode Force)");
  auto* copy = add("copy", "copy a range into the controller's edit buffer");
  copy->add_option("--from", range.from, "start LINE,COLUMN")->required()->default_str("");
  copy->add_option("--to", range.to, "last LINE,COLUMN")->required();
  auto* paste = add("paste", "paste the edit buffer into a range");
  paste->add_option("--from", range.from, "start LINE,COLUMN")->required()->default_str("");
  paste->add_option("--to", range.to, "last LINE,COLUMN")->required();
  paste->add_option("--mode", mode, "replace, before or after")->check(CLI::IsMember({"replace", "before", "after"}));
  paste->add_flag("--force", force, "force the change (query mode Force)");
  auto* copyFile = add("copyfile", "fill the edit buffer from a file (ctrl:PATH for a controller file)");
  copyFile->add_option("file", file, "file")->required();
  auto* upload = add("upload", "replace the whole module with a file (ISO 8859-1)");
  upload->add_option("file", file, "file")->required();
  auto* download = add("download", "write the whole module to a file (this machine's code page; ISO 8859-1 on Linux)");
  download->add_option("file", file, "file")->required();
  auto* sync = add("sync", "synchronise the module's persistent data");
  // The commands above are dispatched one by one at the end of main; a family entry brings its own
  // prepare and run.
  std::vector<CFamilyCommand> family;
  AddStructureCommands(add, family);
  AddRulesCommands(add, family);
  AddModPosCommands(add, family);
  AddSymbolCommands(add, family);

  // Each command's help lists the global options as well.
  auto formatter = std::make_shared<CLI::Formatter>();
  app.formatter(formatter);
  // Gathered after the global options have been added, so that none is missed. --help is left out
  // because each subcommand has its own.
  std::vector<const CLI::Option*> globals;
  for (const CLI::Option* option : app.get_options()) {
    if (option->get_name() != "--help") globals.push_back(option);
  }
  const std::string exitCodes = "\nExit status: 0 success, 1 an operation failed, 2 wrong usage.\n";
  for (CLI::App* sub : subcommands) {
    sub->footer(formatter->make_group("Global options (before or after the command)", false, globals) + exitCodes);
  }
  app.footer(exitCodes);
  std::string list;
  for (const CLI::App* sub : subcommands) list += (list.empty() ? "" : ", ") + sub->get_name();
  try {
    // CLI11 takes the arguments last first, without the program's name.
    std::vector<std::string> reversed(args.rbegin(), args.rend() - (args.empty() ? 0 : 1));
    // {"robkorvo", "info", "--json"} is passed as {"--json", "info"}. With no arguments at all
    // nothing is cut off, as stepping back from an empty range would be invalid.
    app.parse(reversed);
  } catch (const CLI::Success& done) {
    // Success derives from ParseError, so its handler has to stand before the general one;
    // otherwise --help would end as a usage error.
    return app.exit(done);  // --help, --version
  } catch (const CLI::ParseError& error) {
    const std::string command = app.get_subcommands().empty() ? "" : app.get_subcommands().front()->get_name();
    // Depending on where the parse stopped, the command and the URL may still be empty here.
    printer.SetCommand(command, options.url, false);
    return printer.Usage(UsageText(app, error, list));
  }
  // The parser does not require a subcommand, so a run without one gets this far and is turned
  // down here.
  if (app.get_subcommands().empty()) {
    printer.SetCommand("", options.url, false);
    return printer.Usage("no command given; the commands are " + list);
  }
  const std::string command = app.get_subcommands().front()->get_name();
  printer.SetCommand(command, options.url, options.async && RunsAsync(command));

  // The positions are checked before anything runs.
  Report report;
  CRangeArg r;
  std::string why;
  bool positionsOk = true;
  // An App tests true when its subcommand was given on the command line.
  if (*print) {
    positionsOk = ToRange(range, "--from", false, r, why);
    // Keeps the positions as the user typed them; a missing --to is reported as "end".
    report["asked"] = {{"from", range.from}, {"to", range.to.empty() ? "end" : range.to}};
  } else if (*search) {
    positionsOk = ToRange(RangeOptions{range.from, ""}, "--from", false, r, why);
    report["asked"] = {{"from", range.from}};
  } else if (*replace || *copy || *paste) {
    positionsOk = ToRange(range, "--from", true, r, why);
    report["asked"] = {{"from", range.from}, {"to", range.to}};
    if (*paste) report["asked"]["mode"] = mode;
  } else if (*insert) {
    positionsOk = ToRange(RangeOptions{range.from, ""}, "--at", false, r, why);
    // An insertion has one position, but EditRange takes a range, so the range begins and ends
    // there.
    r.endLine = r.startLine;
    r.endCol = r.startCol;
    report["asked"] = {{"at", range.from}, {"where", after ? "after" : "before"}};
  }
  // Points into family, so no entry may be added to the vector from here on.
  const CFamilyCommand* chosen = nullptr;
  for (const CFamilyCommand& item : family) {
    if (*item.app) chosen = &item;
  }
  // Runs before COM is initialized, so a prepare function can check arguments and add to the
  // report but cannot use the component. False is a usage error, just as for a bad position.
  if (chosen != nullptr) positionsOk = chosen->prepare(report, why);
  if (!positionsOk) return printer.Usage(why);

#ifdef _WIN32
  // Module text carries its own line ends.
  _setmode(_fileno(stdout), _O_BINARY);
#endif

  // In the multithreaded apartment COM delivers incoming calls on its own threads, so callbacks
  // arrive without a message loop in this program.
  const HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // Returns without CoUninitialize, which must balance only a successful initialization.
  if (FAILED(init)) return printer.Failure({"CoInitializeEx", HexCode(init), {}});
  // The inner block makes its objects go away before CoUninitialize. They are destroyed in reverse
  // order: the session, then the library it uses, then the virtual controller, so nothing outlives
  // what it depends on.
  int status = kExitOk;
  {
    // Stays empty with --external, where no virtual controller is started.
    std::unique_ptr<CEmbeddedController> controller;
    if (!options.external) {
      controller = CEmbeddedController::Start(options.controller, options.seed, why);
      // On failure Start leaves its reason in why. The nonzero status then skips the loading and
      // the session, so only this one outcome is printed.
      if (!controller) status = printer.Failure({"starting the virtual controller", Report(), {why, {}}});
    }
    CComponentLibrary library;
    if (status == kExitOk && !library.Load(options.component)) {
      // A load can fail without a failing HRESULT; the code is then null and the message alone
      // tells the cause.
      const Report code = FAILED(library.failure()) ? Report(HexCode(library.failure())) : Report();
      status = printer.Failure({"loading the component", code, {library.error(), {}}});
    }
    if (status == kExitOk) {
      CSession session(library, options.async);
      CProgressBar bar;
      if (bar.Enabled() && !options.json) session.SetProgress([&bar](ULONG done, ULONG total) { bar.Show(done, total); });
      bool ok = false;
      // A text or file too large for this machine's memory fails the command,
      // as any other failure does, instead of ending the program.
      try {
        // When Open fails no command runs, and the failure is read from the session below.
        ok = session.Open(options.classVersion, options.url);
        if (ok) {
          // Each handler adds to report and returns false on failure. The reason is then either an
          // "error" text in the report or the failure recorded in the session.
          if (*info) {
            ok = ShowInfo(session, report);
          } else if (*print) {
            ok = PrintText(session, r, report);
          } else if (*search) {
            ok = Search(session, r.startLine, r.startCol, text, report);
          } else if (*replace) {
            ok = EditRange(session, RobReplaceMode_ReplaceText, r, text, force, report);
          } else if (*insert) {
            ok = EditRange(session, after ? RobReplaceMode_InsertAfter : RobReplaceMode_InsertBefore, r, text, force,
                           report);
          } else if (*copy) {
            ok = CopyRange(session, r, report);
          } else if (*paste) {
            // The parser has let through only three words, and "replace" is also the default, so
            // the last branch means exactly that.
            const RobReplaceMode m = mode == "before"  ? RobReplaceMode_InsertBefore
                                     : mode == "after" ? RobReplaceMode_InsertAfter
                                                       : RobReplaceMode_ReplaceText;
            ok = PasteBuffer(session, m, r, force, report);
          } else if (*copyFile) {
            ok = CopyFileIntoBuffer(session, file, report);
          } else if (*upload) {
            ok = Upload(session, file, report);
          } else if (*download) {
            ok = Download(session, file, report);
          } else if (*sync) {
            ok = Sync(session, report);
          } else if (chosen != nullptr) {
            ok = chosen->run(session, report);
          }
        }
      } catch (const std::bad_alloc&) {
        ok = false;
        // Drops what the command had gathered, which also releases its memory. The "error" key
        // leads to the first branch below, as the session need not have recorded a failure.
        report = Report();
        report["error"] = "out of memory";
      }
      // Comes before either outcome is printed, so that the bar is finished when the output
      // starts.
      bar.Finish();
      if (!ok) {
        // An "error" in the report takes precedence over the session's failure and has no HRESULT
        // to show. In both cases the rest of the report is not printed.
        if (report.contains("error")) {
          status = printer.Failure({command, Report(), {report["error"].get<std::string>(), {}}});
        } else {
          // A reference into the session, so it has to be used before this block ends.
          const CFailure& failure = session.Failure();
          status = printer.Failure({failure.what, HexCode(failure.hr), failure.error, failure.fromAnswer});
        }
      } else {
        status = printer.Success(report);
      }
    }
  }
  CoUninitialize();
  return status;
}
