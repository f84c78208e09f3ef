// robkorvo-lsp: a language server over standard input and output that
// makes an editor's LSP client a client of the RobKorvoModule component.
//
// Exit status: 0 after shutdown and exit, 1 when the input ended or exit
// came without shutdown, 2 wrong usage.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <new>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "tools/client/LocalFile.h"
#include "tools/client/ProgramArguments.h"
#include "tools/lsp/features/Features.h"
#include "tools/lsp/server/Server.h"
#include "tools/lsp/server/SyncService.h"

namespace {

ptrdiff_t ReadStandardInput(char* buffer, size_t size) {
  for (;;) {
#ifdef _WIN32
    const int got = _read(0, buffer, static_cast<unsigned>(size));
#else
    const ssize_t got = read(0, buffer, size);
#endif
    if (got >= 0 || errno != EINTR) return got;
  }
}

bool WriteStandardOutput(const char* data, size_t size) {
  return std::fwrite(data, 1, size, stdout) == size && std::fflush(stdout) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    BinaryStandardStreams();
#ifndef _WIN32
    std::signal(SIGPIPE, SIG_IGN);  // a client gone is a failed write, not the end of a push
#endif
    lsp::ServerOptions options;
    int status = 0;
    if (!lsp::ParseServerOptions(ProgramArguments(argc, argv), options, status)) return status;
    lsp::Log log;
    log.SetLevel(options.logLevel);
    if (!options.logFile.empty()) {
      auto file = std::make_unique<std::ofstream>(LocalPath(options.logFile), std::ios::app);
      if (!*file) {
        std::fprintf(stderr, "robkorvo-lsp: cannot open the log file %s\n", options.logFile.c_str());
        return 2;
      }
      log.ToFile(std::move(file));
    }
    lsp::Writer writer(WriteStandardOutput);
    lsp::Server server(options, writer, log);
    lsp::SyncService documents(server);
    // The editor features read the documents through their source.
    lsp::RegisterFeatures(server.Methods(), documents);
    const nlohmann::json features = lsp::FeatureCapabilities();
    for (const auto& [name, value] : features.items()) server.Caps().Add(name, value);
    return server.Run(ReadStandardInput);
  } catch (const std::bad_alloc&) {
    std::fputs("robkorvo-lsp: out of memory\n", stderr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "robkorvo-lsp: %s\n", e.what());
  }
  return 1;
}
