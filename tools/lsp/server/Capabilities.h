#pragma once
// What initialize answers the server can do. Text sync is the server's own;
// each feature adds its provider here, in one place, as it is wired in.
#include <nlohmann/json.hpp>

#include <string>

namespace lsp {

class Capabilities {
 public:
  Capabilities();
  // Sets one member of ServerCapabilities, "hoverProvider" -> true.
  void Add(const std::string& name, nlohmann::json value) { m_value[name] = std::move(value); }
  const nlohmann::json& Json() const { return m_value; }

 private:
  nlohmann::json m_value;
};

}  // namespace lsp
