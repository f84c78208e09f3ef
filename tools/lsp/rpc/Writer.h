#pragma once
// Messages to the client, each framed whole behind one mutex, so that the
// worker, the reader and the connection's threads never interleave.
#include <nlohmann/json.hpp>

#include <functional>
#include <mutex>
#include <string>

namespace lsp {

using json = nlohmann::json;

class Writer {
 public:
  // Writes all of the bytes, false when it could not.
  using Sink = std::function<bool(const char* data, size_t size)>;
  explicit Writer(Sink sink) : m_sink(std::move(sink)) {}

  // The message's text; throws bad_alloc, never for the text's content.
  static std::string Serialized(const json& message);
  // False once the client cannot be written to.
  bool Send(const json& message) { return SendText(Serialized(message)); }
  bool SendText(const std::string& body);
  bool Result(const json& id, json result);
  bool Error(const json& id, int code, const std::string& message);
  bool Notify(const std::string& method, json params);

 private:
  Sink m_sink;
  std::mutex m_mutex;
  bool m_broken = false;
};

}  // namespace lsp
