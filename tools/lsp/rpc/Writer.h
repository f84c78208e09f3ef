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

  // False once the client cannot be written to; returns the body's size.
  bool Send(const json& message, size_t* size = nullptr);
  bool Result(const json& id, json result);
  bool Error(const json& id, int code, const std::string& message);
  bool Notify(const std::string& method, json params);

 private:
  Sink m_sink;
  std::mutex m_mutex;
  bool m_broken = false;
};

}  // namespace lsp
