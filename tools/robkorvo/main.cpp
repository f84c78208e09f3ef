// robkorvo: reads and edits one module of a robot controller through the
// RobKorvoModule component, as a client program does.
//
// Exit status: 0 success, 1 an operation failed, 2 wrong usage. With --json
// every outcome, failures and usage errors too, is one JSON object on
// standard output with the same leading keys: ok, command, url, async.
#include <new>
#include <string>
#include <vector>

#include "tools/robkorvo/CommandLine.h"
#include "tools/robkorvo/CommandRunner.h"
#include "tools/robkorvo/Printer.h"

int main(int argc, char** argv) {
  // Made before anything can run out of memory, so that it can say so.
  CPrinter printer(CCommandLine::AsksForJson(argc, argv));
  printer.EndOnOutOfMemory();
  try {
    const std::vector<std::string> args = CCommandLine::Arguments(argc, argv);
    CCommandLine line;
    int status = kExitOk;
    if (!line.Parse(args, printer, status)) return status;
    return RunCommand(line, printer);
  } catch (const std::bad_alloc&) {
    return printer.OutOfMemory();
  }
}
