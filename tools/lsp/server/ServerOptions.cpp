/*
 * Builds the command line with CLI11, whose options write straight into the caller's ServerOptions
 * as they are parsed. The log level goes through a local string and is converted last. When the
 * result is false, status holds the exit code and the options may be partly filled.
 */
#include "tools/lsp/server/ServerOptions.h"

#include <CLI/CLI.hpp>

#include <cstdio>

namespace lsp {

namespace {

const char kVersion[] = "robkorvo-lsp " ROB_CLIENT_VERSION;

}  // namespace

bool ParseServerOptions(const std::vector<std::string>& args, ServerOptions& o, int& status) {
  CLI::App app(
      "robkorvo-lsp: a language server over standard input and output for Korvo modules, through the "
      "RobKorvoModule component",
      "robkorvo-lsp");
  app.allow_windows_style_options(false);
  // Applies to options added after it; help then shows the values the struct held beforehand.
  app.option_defaults()->always_capture_default();
  app.set_version_flag("--version", kVersion);
  app.add_option("-c,--controller", o.controller, "virtual controller folder");
  app.add_option("--seed", o.seed, "controller folder to copy when the --controller folder does not exist yet");
  app.add_flag("--external", o.external,
               "use the connection component registered on this machine instead of the virtual controller");
  app.add_option("--component", o.component,
                 "component library (default: the registered component, else the one next to this program)");
  app.add_option("--class", o.classVersion, "coclass version of the helper, 1 to 8")->check(CLI::Range(1, 8));
  app.add_option("--max-message", o.maxMessage, "largest message read, in bytes; larger ones are skipped")
      ->check(CLI::Range(size_t{1024}, size_t{1} << 40));
  app.add_option("--log", o.logFile, "log file (default: standard error)");
  std::string level = "warn";
  app.add_option("--log-level", level, "error, warn, info, debug or rpc (one line per message, never its text)")
      ->check(CLI::IsMember({"error", "warn", "info", "debug", "rpc"}));
  app.footer(
      "\nStandard output carries only the protocol. Exit status: 0 after shutdown and exit, 1 otherwise, "
      "2 wrong usage.\n");
  try {
    // CLI11 takes a vector in reverse order, and the program's name is dropped: {"lsp", "--seed",
    // "x"} becomes {"x", "--seed"}. Empty args drop nothing.
    std::vector<std::string> reversed(args.rbegin(), args.rend() - (args.empty() ? 0 : 1));
    app.parse(reversed);
    // Thrown inside the try, so this clash ends as a usage error with status 2.
    if (o.external && (app.count("--controller") > 0 || app.count("--seed") > 0)) {
      throw CLI::ValidationError("--external", "--controller and --seed are for the virtual controller");
    }
  } catch (const CLI::CallForVersion&) {
    // CallForVersion derives from ParseError, so its handler has to come first.
    std::printf("%s\n", kVersion);
    status = 0;
    return false;
  } catch (const CLI::ParseError& error) {
    status = app.exit(error) == 0 ? 0 : 2;  // help on stdout, usage errors on stderr
    return false;
  }
  // IsMember has already limited level to the five names.
  ParseLogLevel(level, o.logLevel);
  return true;
}

}  // namespace lsp
