#include "tools/lsp/server/Server.h"

#include <thread>
#include <vector>

namespace lsp {

Server::Server(const ServerOptions& options, Writer& writer, Log& log)
    : m_options(options),
      m_log(log),
      m_methods(writer, log, [this](Lane lane, std::function<void()> job) { m_jobs.Post(lane, std::move(job)); }) {
  m_methods.OnRequest("initialize", Lane::Interactive, [this](const json&, const Replier& reply) {
    reply.Result(json{{"capabilities", m_capabilities.Json()},
                      {"serverInfo", {{"name", "robkorvo-lsp"}, {"version", ROB_CLIENT_VERSION}}}});
  });
  m_methods.OnNotification("initialized", Lane::Inline,
                           [this](const json&) { m_log.Write(LogLevel::Info, "initialized"); });
  m_methods.OnRequest("shutdown", Lane::Interactive, [](const json&, const Replier& reply) { reply.Result(nullptr); });
  // Accepted until the documents are wired in.
  for (const char* method :
       {"textDocument/didOpen", "textDocument/didChange", "textDocument/didSave", "textDocument/didClose"}) {
    m_methods.OnNotification(method, Lane::Inline, [](const json&) {});
  }
}

int Server::Run(const Input& input) {
  std::thread worker([this] { m_jobs.Run(); });
  FrameReader reader(m_options.maxMessage);
  std::vector<char> buffer(size_t{64} << 10);
  std::vector<Frame> frames;
  int status = 1;  // the input ended without exit
  for (;;) {
    const ptrdiff_t got = input(buffer.data(), buffer.size());
    if (got <= 0) {
      m_log.Write(got == 0 ? LogLevel::Info : LogLevel::Error,
                  got == 0 ? "the input ended without exit" : "the input cannot be read");
      break;
    }
    frames.clear();
    reader.Feed(buffer.data(), static_cast<size_t>(got), frames);
    std::optional<int> exit;
    for (const Frame& frame : frames) {
      m_methods.Dispatch(frame);
      if ((exit = m_methods.ExitCode())) break;
    }
    if (exit) {
      status = *exit;
      break;
    }
  }
  m_jobs.Close();
  worker.join();
  return status;
}

}  // namespace lsp
