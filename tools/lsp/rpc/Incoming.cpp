/*
 * Sorts one message body into a request, notification, response or an error to report. Classify
 * checks nesting on the raw text, parses it, then tests the id before the other members, so that
 * later refusals can carry it. A message with a method is a request if it has an id, else a
 * notification.
 */
#include "tools/lsp/rpc/Incoming.h"

#include "tools/lsp/rpc/ErrorCode.h"

namespace lsp {

namespace {

Incoming Invalid(int code, std::string error, json id = nullptr) {
  Incoming in;
  in.code = code;
  in.error = std::move(error);
  in.id = std::move(id);
  return in;
}

}  // namespace

bool NestedTooDeep(const std::string& body) {
  int depth = 0;
  bool inString = false, escaped = false;
  for (char c : body) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxNesting) return true;
    } else if (c == ']' || c == '}') {
      // Stray closers can take depth below zero, but the parser then refuses the text at the first
      // of them.
      --depth;
    }
  }
  return false;
}

Incoming Classify(const std::string& body) {
  if (NestedTooDeep(body)) {
    return Invalid(ErrorCode::InvalidRequest, "nested deeper than " + std::to_string(kMaxNesting) + " levels");
  }
  // With exceptions off, a syntax error comes back as a discarded value.
  json value = json::parse(body, nullptr, false);
  if (value.is_discarded()) return Invalid(ErrorCode::ParseError, "the message is not JSON");
  if (!value.is_object()) return Invalid(ErrorCode::InvalidRequest, "the message is not a JSON object");
  const auto id = value.find("id");
  const bool hasId = id != value.end();
  // An explicit null or a fraction such as 1.5 is refused too, and the error then carries a null
  // id.
  if (hasId && !id->is_string() && !id->is_number_integer()) {
    return Invalid(ErrorCode::InvalidRequest, "the id is neither a number nor a string");
  }
  // A copy, because a response moves the whole value away.
  json usableId = hasId ? *id : json();
  const auto version = value.find("jsonrpc");
  if (version == value.end() || *version != "2.0") {
    return Invalid(ErrorCode::InvalidRequest, "jsonrpc is not \"2.0\"", usableId);
  }
  const auto method = value.find("method");
  if (method == value.end()) {
    // A response needs an id beside its result or error; without one it is refused as having no
    // method.
    if (hasId && (value.contains("result") || value.contains("error"))) {
      Incoming in;
      in.kind = Incoming::Kind::Response;
      in.id = std::move(usableId);
      in.message = std::move(value);
      return in;
    }
    return Invalid(ErrorCode::InvalidRequest, "the message has no method", usableId);
  }
  if (!method->is_string()) return Invalid(ErrorCode::InvalidRequest, "the method is not a string", usableId);
  Incoming in;
  in.kind = hasId ? Incoming::Kind::Request : Incoming::Kind::Notification;
  in.id = std::move(usableId);
  in.method = method->get<std::string>();
  const auto params = value.find("params");
  if (params != value.end() && !params->is_null()) {  // null as for a method without params
    if (!params->is_object() && !params->is_array()) {
      return Invalid(ErrorCode::InvalidParams, "params is neither an object nor an array", in.id);
    }
    in.params = std::move(*params);
  }
  return in;
}

}  // namespace lsp
