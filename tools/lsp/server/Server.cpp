#include "tools/lsp/server/Server.h"

#include <new>
#include <thread>
#include <vector>

#include "tools/lsp/rpc/ErrorCode.h"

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
  int status = 1;  // the input ended without exit
  try {
    status = Read(input);
  } catch (...) {  // the worker is still joined, and the status says it failed
    m_log.Write(LogLevel::Error, "the reader stopped on a failure");
  }
  m_jobs.Close();
  worker.join();
  return status;
}

int Server::Read(const Input& input) {
  FrameReader reader(m_options.maxMessage);
  std::vector<char> buffer(size_t{64} << 10);
  std::vector<Frame> frames;
  for (;;) {
    const ptrdiff_t got = input(buffer.data(), buffer.size());
    if (got <= 0) {
      m_log.Write(got == 0 ? LogLevel::Info : LogLevel::Error,
                  got == 0 ? "the input ended without exit" : "the input cannot be read");
      return 1;
    }
    frames.clear();
    try {
      reader.Feed(buffer.data(), static_cast<size_t>(got), frames);
    } catch (const std::bad_alloc&) {
      // A body too large for the memory left: dropped, and the reader
      // resynchronises at the next header.
      reader = FrameReader(m_options.maxMessage);
      m_methods.Dispatch(Frame{std::string(), ErrorCode::InternalError, "out of memory"});
    }
    for (const Frame& frame : frames) {
      m_methods.Dispatch(frame);
      if (const std::optional<int> exit = m_methods.ExitCode()) return *exit;
    }
  }
}

}  // namespace lsp
