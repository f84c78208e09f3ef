/*
 * Builds JSON-RPC results, errors and notifications and passes them through SendText, which puts a
 * length header before the body.
 */
#include "tools/lsp/rpc/Writer.h"

namespace lsp {

std::string Writer::Serialized(const json& message) {
  // Text the client sent back (a method's name) may not be UTF-8.
  return message.dump(-1, ' ', false, json::error_handler_t::replace);
}

bool Writer::SendText(const std::string& body) {
  // The length counts bytes of UTF-8, not characters: "é" adds 2.
  const std::string header = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  std::lock_guard<std::mutex> lock(m_mutex);
  // A failure is permanent: a frame may have been cut short, and later bytes would be read as its
  // remainder.
  if (!m_broken) m_broken = !m_sink(header.data(), header.size()) || !m_sink(body.data(), body.size());
  return !m_broken;
}

bool Writer::Result(const json& id, json result) {
  return Send(json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

bool Writer::Error(const json& id, int code, const std::string& message) {
  return Send(json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

bool Writer::Notify(const std::string& method, json params) {
  return Send(json{{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
}

}  // namespace lsp
