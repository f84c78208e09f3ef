#pragma once
// Bytes from the client, in chunks cut anywhere, into message bodies: a
// header block with Content-Length, then exactly that many bytes. A broken
// header is reported and the reader finds the next Content-Length header;
// a body over the limit is skipped as it comes, never held.
#include <cstddef>
#include <string>
#include <vector>

namespace lsp {

struct Frame {
  std::string body;  // the message, when code is 0
  int code = 0;      // else an ErrorCode, with the reason
  std::string error;
};

inline constexpr size_t kDefaultMaxMessage = size_t{64} << 20;

class FrameReader {
 public:
  explicit FrameReader(size_t maxMessage = kDefaultMaxMessage) : m_max(maxMessage) {}
  // Appends what the chunk completes to out, in order.
  void Feed(const char* data, size_t size, std::vector<Frame>& out);

 private:
  enum class State { Header, Body, Skip, Resync };
  void EndHeader(std::vector<Frame>& out);
  void Fail(std::vector<Frame>& out, int code, std::string error, State next);

  size_t m_max;
  State m_state = State::Header;
  std::string m_header;
  std::string m_body;
  size_t m_left = 0;     // body bytes still to come
  size_t m_matched = 0;  // of the header name, while resynchronising
};

}  // namespace lsp
