#include "tools/robkorvo/CommandLine.h"

#include <cstring>
#include <memory>

#include "tools/client/ProgramArguments.h"
#include "tools/robkorvo/ModuleUrl.h"

namespace {

const char* const kDefaultControllerEnv = "ROB_VIRTUAL_CONTROLLER";
const char* const kDefaultSeedEnv = "ROB_VIRTUAL_CONTROLLER_SEED";
const char kVersion[] = "robkorvo " ROB_CLIENT_VERSION;

}  // namespace

std::vector<std::string> CCommandLine::Arguments(int argc, char** argv) { return ProgramArguments(argc, argv); }

bool CCommandLine::AsksForJson(int argc, char** argv) {
  // The options' values end at "--"; what follows is text.
  for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (std::strcmp(argv[i], "--json") == 0) return true;
  }
  return false;
}

CCommandLine::CCommandLine()
    : m_app("robkorvo: read and edit a Korvo module through the RobKorvoModule component", "robkorvo") {
  CLI::App& app = m_app;
  app.fallthrough();  // global options before or after the command
  // Arguments that begin with '/' are URLs (decl /VC1/KORVO/T_ROB1/MainModule/slot),
  // never options, on Windows too; the subcommands take this over.
  app.allow_windows_style_options(false);
  app.option_defaults()->always_capture_default();
  app.set_version_flag("--version", kVersion);
  CGlobalOptions& o = m_options;
  app.add_option("-u,--url", o.url, "module URL, /controller/KORVO/task/module")->required();
  app.add_option("-c,--controller", o.controller,
                 std::string("virtual controller folder (default: $") + kDefaultControllerEnv + ")");
  app.add_option("--seed", o.seed,
                 "controller folder to copy when the --controller folder does not exist yet (default: $" +
                     std::string(kDefaultSeedEnv) + ")");
  app.add_flag("--external", o.external,
               "use the connection component registered on this machine instead of the virtual controller");
  app.add_option("--component", o.component,
                 "component library (default: the registered component, else the one next to this program)");
  app.add_option("--class", o.classVersion,
                 "coclass version of the helper, 1 to 8; info's sync status needs 6 or later (IRobKorvoText2)")
      ->check(CLI::Range(1, 8));
  app.add_flag("--json", o.json, "print JSON instead of text");
  app.add_flag("--async", o.async,
               "asynchronous calls: wait for the callback, then unpack (upload, download and copyfile always run "
               "synchronously)");

  for (size_t i = 0; i < kCommandCount; ++i) {
    CLI::App* sub = app.add_subcommand(kCommands[i].name, kCommands[i].what);
    kCommands[i].options(*sub, m_args);
    m_subs.push_back(sub);
    m_list += (m_list.empty() ? "" : ", ") + std::string(kCommands[i].name);
  }

  // Each command's help lists the global options as well.
  auto formatter = std::make_shared<CLI::Formatter>();
  app.formatter(formatter);
  std::vector<const CLI::Option*> globals;
  for (const CLI::Option* option : app.get_options()) {
    if (option->get_name() != "--help") globals.push_back(option);
  }
  const std::string exitCodes = "\nExit status: 0 success, 1 an operation failed, 2 wrong usage.\n";
  for (CLI::App* sub : m_subs) {
    sub->footer(formatter->make_group("Global options (before or after the command)", false, globals) + exitCodes);
  }
  app.footer(exitCodes);
}

// The usage error of a failed parse, in words that name what was wrong.
std::string CCommandLine::UsageText(const CLI::ParseError& error) const {
  const bool noCommand = m_app.get_subcommands().empty();
  const std::vector<std::string> extras = m_app.remaining(false);
  if (noCommand && dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr && !extras.empty() &&
      !extras.front().empty() && extras.front()[0] != '-') {
    return "unknown command \"" + extras.front() + "\"; the commands are " + m_list;
  }
  // An option nobody knows keeps a required argument from being seen: name
  // the option rather than the argument.
  for (const std::string& extra : extras) {
    if (extra.size() > 1 && extra[0] == '-' && extra != "--") {
      return "unknown option \"" + extra + "\"; a text that begins with '-' goes after \"--\" (insert --at 2,0 -- " +
             extra + ")";
    }
  }
  return error.what();
}

size_t CCommandLine::IndexOfSub(const CLI::App* sub) const {
  size_t i = 0;
  while (i + 1 < m_subs.size() && m_subs[i] != sub) ++i;
  return i;
}

bool CCommandLine::CheckGlobals(std::string& why) const {
  if (m_options.external && (m_app.count("--controller") > 0 || m_app.count("--seed") > 0)) {
    why =
        "--external uses the connection component registered on this machine; --controller and --seed are for "
        "the virtual controller";
    return false;
  }
  return CheckModuleUrl(m_options.url, why);
}

bool CCommandLine::Parse(const std::vector<std::string>& args, CPrinter& printer, int& status) {
  try {
    // CLI11 takes the arguments last first, without the program's name.
    std::vector<std::string> reversed(args.rbegin(), args.rend() - (args.empty() ? 0 : 1));
    m_app.parse(reversed);
  } catch (const CLI::CallForVersion&) {
    status = printer.Version(kVersion);
    return false;
  } catch (const CLI::Success& done) {
    status = m_app.exit(done);  // --help
    return false;
  } catch (const CLI::ParseError& error) {
    const auto chosen = m_app.get_subcommands();
    printer.SetCommand(chosen.empty() ? nullptr : kCommands[IndexOfSub(chosen.front())].name, m_options.url, false);
    status = printer.Usage(UsageText(error));
    return false;
  }
  const auto chosen = m_app.get_subcommands();
  if (chosen.empty()) {
    printer.SetCommand(nullptr, m_options.url, false);
    status = printer.Usage("no command given; the commands are " + m_list);
    return false;
  }
  m_sub = chosen.front();
  m_command = &kCommands[IndexOfSub(m_sub)];
  printer.SetCommand(m_command->name, m_options.url, m_options.async && (m_command->traits & kAsyncForm) != 0);
  std::string why;
  if (!CheckGlobals(why)) {
    status = printer.Usage(why);
    return false;
  }
  return true;
}
