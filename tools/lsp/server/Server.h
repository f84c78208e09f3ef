#pragma once
// The program around the protocol: the reader (this thread: input to frames
// to the method table) and the worker (jobs, interactive first). It answers
// the life cycle; the documents and the features are bound into Methods()
// and announced through Caps() before Run.
#include <cstddef>
#include <functional>

#include "tools/lsp/rpc/Log.h"
#include "tools/lsp/rpc/MethodTable.h"
#include "tools/lsp/rpc/Writer.h"
#include "tools/lsp/server/Capabilities.h"
#include "tools/lsp/server/JobQueue.h"
#include "tools/lsp/server/ServerOptions.h"

namespace lsp {

class Server {
 public:
  // Bytes read into the buffer; 0 at the end of input, negative on failure.
  using Input = std::function<ptrdiff_t(char* buffer, size_t size)>;

  Server(const ServerOptions& options, Writer& writer, Log& log);
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Runs on the worker with initialize's params, before it is answered.
  using InitializeHook = std::function<void(const json& params)>;
  // Runs on the worker once the last job ran, before it leaves COM.
  using WorkerEndHook = std::function<void()>;

  MethodTable& Methods() { return m_methods; }
  Writer& Out() { return m_writer; }
  Log& Logger() { return m_log; }
  void Post(Lane lane, std::function<void()> job) { m_jobs.Post(lane, std::move(job)); }
  void OnInitialize(InitializeHook hook) { m_initialize = std::move(hook); }
  void OnWorkerEnd(WorkerEndHook hook) { m_workerEnd = std::move(hook); }
  Capabilities& Caps() { return m_capabilities; }
  const ServerOptions& Options() const { return m_options; }

  // Reads until exit or the end of input, lets the worker finish what was
  // queued, and returns the exit status.
  int Run(const Input& input);

 private:
  int Read(const Input& input);

  void Work();

  const ServerOptions& m_options;
  Writer& m_writer;
  Log& m_log;
  InitializeHook m_initialize;
  WorkerEndHook m_workerEnd;
  JobQueue m_jobs;
  MethodTable m_methods;
  Capabilities m_capabilities;
};

}  // namespace lsp
