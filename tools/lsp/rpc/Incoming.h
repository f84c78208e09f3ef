#pragma once
// One message body judged before anything acts on it: a request, a
// notification, a response to one of the server's own requests, or why it
// is none of them (with the id to answer, when it had a usable one).
#include <nlohmann/json.hpp>

#include <string>

namespace lsp {

using json = nlohmann::json;

inline constexpr int kMaxNesting = 64;

struct Incoming {
  enum class Kind { Request, Notification, Response, Invalid };
  Kind kind = Kind::Invalid;
  json id;  // null when none or unusable
  std::string method;
  json params;   // request and notification
  json message;  // the whole response
  int code = 0;  // Invalid: the ErrorCode to answer with
  std::string error;
};

// Deeper than kMaxNesting arrays and objects, by one linear pass that
// allocates nothing, so a hostile body is refused before it is parsed.
bool NestedTooDeep(const std::string& body);

Incoming Classify(const std::string& body);

}  // namespace lsp
