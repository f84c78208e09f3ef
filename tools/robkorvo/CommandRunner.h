#pragma once
// Runs the command the command line chose: checks its options (a usage
// error sends nothing), starts the connection, loads the component, binds a
// helper of the chosen coclass, asks it for the interface the command's
// entry names, runs the command and prints its outcome.
#include "tools/robkorvo/CommandLine.h"
#include "tools/robkorvo/Printer.h"

// The exit status.
int RunCommand(CCommandLine& line, CPrinter& printer);
