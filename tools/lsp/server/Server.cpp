#include "tools/lsp/server/Server.h"

#include <windows.h>
#include <objbase.h>

#include <new>
#include <thread>
#include <vector>

#include "tools/lsp/rpc/ErrorCode.h"

namespace lsp {

Server::Server(const ServerOptions& options, Writer& writer, Log& log)
    : m_options(options),
      m_writer(writer),
      m_log(log),
      m_methods(writer, log, [this](Lane lane, std::function<void()> job) { m_jobs.Post(lane, std::move(job)); }) {
  m_methods.OnRequest("initialize", Lane::Interactive, [this](const json& params, const Replier& reply) {
    if (m_initialize) m_initialize(params);
    reply.Result(json{{"capabilities", m_capabilities.Json()},
                      {"serverInfo", {{"name", "robkorvo-lsp"}, {"version", ROB_CLIENT_VERSION}}}});
  });
  m_methods.OnNotification("initialized", Lane::Inline,
                           [this](const json&) { m_log.Write(LogLevel::Info, "initialized"); });
  m_methods.OnRequest("shutdown", Lane::Interactive, [](const json&, const Replier& reply) { reply.Result(nullptr); });
}

int Server::Run(const Input& input) {
  std::thread worker([this] { Work(); });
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

// The worker is the one thread that calls the component: it joins the
// multi-threaded apartment for its life.
void Server::Work() {
  const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  m_jobs.Run();
  try {
    if (m_workerEnd) m_workerEnd();
  } catch (...) {
    m_log.Write(LogLevel::Error, "the worker's end failed");
  }
  if (SUCCEEDED(com)) CoUninitialize();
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
