#pragma once
// Method names bound to handlers, and the protocol's life cycle around them:
// nothing but initialize before initialize, initialize once, no requests
// after shutdown, exit ending the server (0 after shutdown, else 1).
// Requests the table has no handler for are refused, notifications are
// dropped; $/cancelRequest sets the cancel flag of the request it names.
//
// The table runs on the reader thread. A handler runs there (Lane::Inline)
// or is handed to the scheduler as a job for the worker; a request's
// handler answers through its Replier, then or later, on any thread.
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "tools/lsp/rpc/CancelFlag.h"
#include "tools/lsp/rpc/FrameReader.h"
#include "tools/lsp/rpc/Incoming.h"
#include "tools/lsp/rpc/Log.h"
#include "tools/lsp/rpc/Writer.h"

namespace lsp {

enum class Lane { Inline, Interactive, Background };

class MethodTable;

struct PendingRequest {
  json id;
  std::string method;
  CancelFlag cancel;
  std::chrono::steady_clock::time_point arrived;
  bool answered = false;  // under the table's mutex
};

// Answers one request, once; later answers are dropped. A handler that
// throws is answered for: bad_alloc as "out of memory", a JSON access that
// did not fit the params as invalid params, anything else as internal.
class Replier {
 public:
  Replier(MethodTable& table, std::shared_ptr<PendingRequest> request)
      : m_table(&table), m_request(std::move(request)) {}
  void Result(json value) const;
  void Error(int code, const std::string& message) const;
  const CancelFlag& Cancel() const { return m_request->cancel; }
  const json& Id() const { return m_request->id; }

 private:
  MethodTable* m_table;
  std::shared_ptr<PendingRequest> m_request;
};

class MethodTable {
 public:
  using RequestHandler = std::function<void(const json& params, const Replier& reply)>;
  using NotificationHandler = std::function<void(const json& params)>;
  using ResponseHandler = std::function<void(const json& response)>;
  using Scheduler = std::function<void(Lane lane, std::function<void()> job)>;

  MethodTable(Writer& writer, Log& log, Scheduler scheduler);

  void OnRequest(const std::string& method, Lane lane, RequestHandler handler);
  void OnNotification(const std::string& method, Lane lane, NotificationHandler handler);
  // A request of the server's own; the client's response goes to done.
  void Call(const std::string& method, json params, ResponseHandler done);

  // One frame from the reader: judged, answered or handed to its handler.
  void Dispatch(const Frame& frame);
  // Set once exit was received.
  std::optional<int> ExitCode() const;

 private:
  friend class Replier;
  enum class Phase { Starting, Running, ShuttingDown, Exited };
  struct Binding {
    Lane lane;
    RequestHandler request;
    NotificationHandler notification;
  };
  void DispatchMessage(Incoming in, size_t size);
  void DispatchRequest(Incoming& in);
  void DispatchNotification(Incoming& in);
  void Run(Lane lane, std::function<void()> job, const Replier* reply);
  void Answer(PendingRequest& request, const json& message);

  Writer& m_writer;
  Log& m_log;
  Scheduler m_scheduler;
  std::map<std::string, Binding> m_bindings;
  Phase m_phase = Phase::Starting;
  std::optional<int> m_exitCode;
  mutable std::mutex m_mutex;                                        // the maps below, and the exit code
  std::map<std::string, std::shared_ptr<PendingRequest>> m_pending;  // by the id's JSON text
  std::map<int, ResponseHandler> m_calls;
  int m_nextCall = 1;
};

}  // namespace lsp
