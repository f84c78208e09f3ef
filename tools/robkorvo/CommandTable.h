#pragma once
// Every command of the client, one entry each: its name and help line, the
// options it takes, what it checks before anything is sent, the interface it
// needs and the function that runs it. The parser, the help and the
// dispatch are all made from this one table.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <string>

#include "tools/robkorvo/CommandArgs.h"
#include "tools/client/Session.h"

using Report = nlohmann::ordered_json;

// One run of a command on the bound session.
struct CRun {
  CSession& session;
  const CArgs& args;
  IUnknown* face;  // the entry's interface; null where the run picks its own
  Report& report;
};

enum CommandTraits : unsigned {
  kAsyncForm = 1,     // has an asynchronous form, so --async applies
  kChanges = 2,       // changes the module or the controller's state
  kDashIsOutput = 4,  // a file of "-" is standard output: the report goes to standard error
  kTextIsOutput = 8,  // in text, standard output is the module's text: the report goes to standard error
};

struct CCommand {
  const char* name;
  const char* what;
  void (*options)(CLI::App& sub, CArgs& args);
  // Reads the options into args and fills report["asked"]; false with a
  // usage message.
  bool (*prepare)(const CLI::App& sub, CArgs& args, Report& report, std::string& why);
  const IID* iid;  // null: the run asks for what it needs
  const char* interfaceName;
  bool (*run)(CRun& run);
  unsigned traits;
};

extern const CCommand kCommands[];
extern const size_t kCommandCount;
