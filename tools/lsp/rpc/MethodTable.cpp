/*
 * Takes one frame at a time, refuses it, handles it as part of the life cycle or passes it to a
 * bound handler. A request enters m_pending under its id before its handler can run, and Answer
 * removes it at the first reply. The server's own calls wait in m_calls until a response brings
 * their id back. Replies may come from other threads, so the mutex guards both maps and the exit
 * code; bindings and phase checks are read without it and rely on dispatching from a single
 * thread.
 */
#include "tools/lsp/rpc/MethodTable.h"

#include <new>

#include "tools/lsp/rpc/ErrorCode.h"

namespace lsp {

namespace {

json Response(const json& id, const char* member, json value) {
  return json{{"jsonrpc", "2.0"}, {"id", id}, {member, std::move(value)}};
}

// The JSON text keeps the id's type, so the number 7 and the string "7", which keeps its quotes,
// are different keys in m_pending. Invalid UTF-8 is replaced instead of making dump throw.
std::string IdText(const json& id) { return id.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

void Replier::Result(json value) const { m_table->Answer(*m_request, Response(Id(), "result", std::move(value))); }

void Replier::Error(int code, const std::string& message) const {
  m_table->Answer(*m_request, Response(Id(), "error", json{{"code", code}, {"message", message}}));
}

MethodTable::MethodTable(Writer& writer, Log& log, Scheduler scheduler)
    : m_writer(writer), m_log(log), m_scheduler(std::move(scheduler)) {}

// Binding a name again replaces the earlier entry, even one of the other kind. Dispatching reads
// m_bindings without the mutex, so finish registering before frames arrive.
void MethodTable::OnRequest(const std::string& method, Lane lane, RequestHandler handler) {
  m_bindings[method] = Binding{lane, std::move(handler), nullptr};
}

void MethodTable::OnNotification(const std::string& method, Lane lane, NotificationHandler handler) {
  m_bindings[method] = Binding{lane, nullptr, std::move(handler)};
}

void MethodTable::Call(const std::string& method, json params, ResponseHandler done) {
  int id = 0;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    id = m_nextCall++;
    // Stored before the message is sent, so that even an immediate response finds its handler. The
    // send itself happens after the lock is released.
    m_calls[id] = std::move(done);
  }
  m_writer.Send(json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}});
}

std::optional<int> MethodTable::ExitCode() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_exitCode;
}

void MethodTable::Dispatch(const Frame& frame) {
  try {
    if (frame.code != 0) {
      m_log.Write(LogLevel::Warn, "unreadable message: " + frame.error);
      m_writer.Error(nullptr, frame.code, frame.error);
      return;
    }
    DispatchMessage(Classify(frame.body), frame.body.size());
  } catch (const std::bad_alloc&) {
    m_log.Write(LogLevel::Error, "out of memory reading a message");
    try {
      m_writer.Error(nullptr, ErrorCode::InternalError, "out of memory");
    } catch (...) {  // nothing more can be said
    }
  }
}

void MethodTable::DispatchMessage(Incoming in, size_t size) {
  if (m_log.Enabled(LogLevel::Rpc)) {
    static constexpr const char* kKinds[] = {"request", "notification", "response", "invalid"};
    m_log.Write(LogLevel::Rpc, std::string("in ") + kKinds[static_cast<int>(in.kind)] + " " + in.method +
                                   (in.id.is_null() ? std::string() : " id " + IdText(in.id)) + ", " +
                                   std::to_string(size) + " bytes");
  }
  switch (in.kind) {
    case Incoming::Kind::Invalid:
      m_log.Write(LogLevel::Warn, "refused a message: " + in.error);
      m_writer.Error(in.id, in.code, in.error);
      break;
    case Incoming::Kind::Request:
      DispatchRequest(in);
      break;
    case Incoming::Kind::Notification:
      DispatchNotification(in);
      break;
    case Incoming::Kind::Response: {
      // The handler is moved out and its entry erased under the lock, but run after it is
      // released, so it may use Call itself without deadlock. A second response with the same id
      // finds nothing and is logged.
      ResponseHandler done;
      if (in.id.is_number_integer()) {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto call = m_calls.find(in.id.get<int>());
        if (call != m_calls.end()) {
          done = std::move(call->second);
          m_calls.erase(call);
        }
      }
      if (!done) {
        m_log.Write(LogLevel::Warn, "a response to no request of the server's: id " + IdText(in.id));
        break;
      }
      Run(
          Lane::Inline, [done, message = std::move(in.message)] { done(message); }, nullptr);
      break;
    }
  }
}

void MethodTable::DispatchRequest(Incoming& in) {
  const bool initialize = in.method == "initialize", shutdown = in.method == "shutdown";
  int code = ErrorCode::InvalidRequest;
  const char* refusal = nullptr;
  // The order decides the answer: a second initialize during shutdown is told that it was received
  // already, not that the server is shutting down. Both of those refusals use InvalidRequest.
  if (m_phase == Phase::Starting && !initialize) {
    code = ErrorCode::ServerNotInitialized;
    refusal = "the server is not initialized";
  } else if (m_phase != Phase::Starting && initialize) {
    refusal = "initialize was received already";
  } else if (m_phase == Phase::ShuttingDown || m_phase == Phase::Exited) {
    refusal = "the server is shutting down";
  }
  if (refusal != nullptr) {
    m_writer.Error(in.id, code, refusal);
    return;
  }
  const auto binding = m_bindings.find(in.method);
  const bool bound = binding != m_bindings.end() && binding->second.request;
  // The two life cycle requests go on without a handler, because they must still change the phase
  // and get a default answer below.
  if (!bound && !initialize && !shutdown) {
    m_writer.Error(in.id, ErrorCode::MethodNotFound, "no method " + in.method);
    return;
  }
  auto request = std::make_shared<PendingRequest>();
  request->id = in.id;
  request->method = in.method;
  request->arrived = std::chrono::steady_clock::now();
  const std::string key = IdText(in.id);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Emplace fails while an earlier request with this id is unanswered. Returning here leaves the
    // phase as it was, so a duplicate id cannot start or shut down the server.
    if (!m_pending.emplace(key, request).second) {
      m_writer.Error(in.id, ErrorCode::InvalidRequest, "request id " + key + " is in use by a request not answered");
      return;
    }
  }
  // The phase changes on arrival, not when the handler finishes: requests sent right after
  // initialize are accepted while it is still queued, and those after shutdown are refused at
  // once.
  if (initialize) m_phase = Phase::Running;
  if (shutdown) m_phase = Phase::ShuttingDown;
  Replier reply(*this, request);
  if (!bound) {
    reply.Result(initialize ? json::object() : json());
    return;
  }
  if (in.params.is_null()) in.params = json::object();
  Run(
      binding->second.lane,
      [handler = binding->second.request, params = std::move(in.params), reply] { handler(params, reply); }, &reply);
}

void MethodTable::DispatchNotification(Incoming& in) {
  if (in.method == "exit") {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Exit is obeyed in whatever phase it arrives. From ShuttingDown the code is 0; straight from
    // Running, with no shutdown first, it is 1.
    m_exitCode = m_phase == Phase::ShuttingDown ? 0 : 1;
    m_phase = Phase::Exited;
    return;
  }
  if (m_phase != Phase::Running) {
    m_log.Write(LogLevel::Debug, "dropped " + in.method + ": not initialized, or shutting down");
    return;
  }
  if (in.method == "$/cancelRequest") {
    if (!in.params.is_object() || !in.params.contains("id")) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto pending = m_pending.find(IdText(in.params["id"]));
    // Raises the flag and nothing more: the request stays pending and its handler still has to
    // answer. An id that is unknown or already answered has no entry, so the cancel has no effect.
    if (pending != m_pending.end()) pending->second->cancel.Set();
    return;
  }
  const auto binding = m_bindings.find(in.method);
  if (binding == m_bindings.end() || !binding->second.notification) {
    m_log.Write(LogLevel::Debug, "ignored " + in.method);
    return;
  }
  if (in.params.is_null()) in.params = json::object();
  Run(
      binding->second.lane,
      [handler = binding->second.notification, params = std::move(in.params)] { handler(params); }, nullptr);
}

void MethodTable::Run(Lane lane, std::function<void()> job, const Replier* reply) {
  // Copied because reply points to a local of DispatchRequest, which may be gone when a scheduled
  // job runs. The copy also keeps the PendingRequest alive.
  std::optional<Replier> answer;
  if (reply != nullptr) answer = *reply;
  auto guarded = [this, job = std::move(job), answer] {
    int code = ErrorCode::InternalError;
    std::string why;
    // The order of the catches matters: bad_alloc and json::exception both derive from
    // std::exception and would lose their own texts and code behind it. If the job answered before
    // it threw, Answer drops the error sent below.
    try {
      job();
      return;
    } catch (const std::bad_alloc&) {
      why = "out of memory";
    } catch (const json::exception& e) {
      code = ErrorCode::InvalidParams;
      why = std::string("params do not fit: ") + e.what();
    } catch (const std::exception& e) {
      why = e.what();
    } catch (...) {
      why = "an unknown failure";
    }
    m_log.Write(LogLevel::Error, why);
    try {
      if (answer) answer->Error(code, why);
    } catch (...) {  // out of memory again: the request stays unanswered
    }
  };
  if (lane == Lane::Inline) {
    guarded();
  } else {
    m_scheduler(lane, std::move(guarded));
  }
}

void MethodTable::Answer(PendingRequest& request, const json& message) {
  // Made before the request counts as answered: when memory runs out here,
  // the handler's guard can still answer "out of memory".
  const std::string body = Writer::Serialized(message);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The first answer wins, whether it comes from the handler or from the guard in Run.
    if (request.answered) return;
    request.answered = true;
    const auto pending = m_pending.find(IdText(request.id));
    // Erased before the answer is sent, so a client that reuses the id as soon as it sees the
    // answer is not refused. The pointer check keeps one request from removing another's entry.
    if (pending != m_pending.end() && pending->second.get() == &request) m_pending.erase(pending);
  }
  m_writer.SendText(body);
  if (m_log.Enabled(LogLevel::Rpc)) {
    // Measured from arrival, so time spent queued for the worker counts as well as the handler's
    // own.
    const auto spent = std::chrono::steady_clock::now() - request.arrived;
    m_log.Write(LogLevel::Rpc, "out " + std::string(message.contains("error") ? "error " : "result ") + request.method +
                                   " id " + IdText(request.id) + ", " + std::to_string(body.size()) + " bytes, " +
                                   std::to_string(std::chrono::duration<double, std::milli>(spent).count()) + " ms");
  }
}

}  // namespace lsp
