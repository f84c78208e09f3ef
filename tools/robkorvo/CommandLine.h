#pragma once
// The command line: the global options and every command of the command
// table with its own, parsed into what runs. Help, the version and usage
// errors end here, printed.
#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "tools/robkorvo/CommandArgs.h"
#include "tools/robkorvo/CommandTable.h"
#include "tools/robkorvo/Printer.h"

struct CGlobalOptions {
  std::string url;
  std::string controller;
  std::string component;
  std::string seed;
  int classVersion = 8;
  bool json = false;
  bool async = false;
  bool external = false;
};

class CCommandLine {
 public:
  CCommandLine();
  CCommandLine(const CCommandLine&) = delete;
  CCommandLine& operator=(const CCommandLine&) = delete;

  // The arguments as UTF-8 (on Windows read from the UTF-16 command line).
  static std::vector<std::string> Arguments(int argc, char** argv);
  // Whether --json is among the arguments, known before anything else (it
  // allocates nothing), so that a usage error or a failure to get memory
  // is JSON too.
  static bool AsksForJson(int argc, char** argv);

  // True with a command to run; false when it ended here, with status.
  bool Parse(const std::vector<std::string>& args, CPrinter& printer, int& status);

  const CCommand& Command() const { return *m_command; }
  const CLI::App& Sub() const { return *m_sub; }
  CArgs& Args() { return m_args; }
  const CGlobalOptions& Globals() const { return m_options; }

 private:
  std::string UsageText(const CLI::ParseError& error) const;
  bool CheckGlobals(std::string& why) const;
  size_t IndexOfSub(const CLI::App* sub) const;

  CLI::App m_app;
  CGlobalOptions m_options;
  CArgs m_args;
  std::vector<CLI::App*> m_subs;  // one for each entry of the command table
  std::string m_list;             // the commands' names, for usage messages
  const CCommand* m_command = nullptr;
  CLI::App* m_sub = nullptr;
};
