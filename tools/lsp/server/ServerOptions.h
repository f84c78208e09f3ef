#pragma once
// The program's command line: the connection options the client has (kept
// here for the controller layer), the message limit and the log.
#include <cstddef>
#include <string>
#include <vector>

#include "tools/lsp/rpc/FrameReader.h"
#include "tools/lsp/rpc/Log.h"

namespace lsp {

struct ServerOptions {
  std::string controller;
  std::string seed;
  std::string component;
  int classVersion = 8;
  bool external = false;
  size_t maxMessage = kDefaultMaxMessage;
  std::string logFile;
  LogLevel logLevel = LogLevel::Warn;
};

// args as UTF-8 with the program's name first. True to run the server;
// false when it ended here (help, version, a usage error) with status.
bool ParseServerOptions(const std::vector<std::string>& args, ServerOptions& options, int& status);

}  // namespace lsp
