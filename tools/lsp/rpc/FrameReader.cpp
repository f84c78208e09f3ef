/*
 * Cuts a byte stream into message bodies with a state machine that keeps its place between calls
 * to Feed. Header collects bytes until a blank line, then EndHeader reads the fields and chooses
 * the next state: Body gathers m_left bytes into a frame, Skip counts them off unread. Resync
 * follows a header whose length cannot be relied on, and hunts for the next length field. Each
 * failure goes through Fail, which adds an error frame in stream order.
 */
#include "tools/lsp/rpc/FrameReader.h"

#include <algorithm>

#include "tools/lsp/rpc/ErrorCode.h"

namespace lsp {

namespace {

constexpr size_t kMaxHeader = 8192;
constexpr char kLengthName[] = "content-length:";
// Without the terminating NUL, which the stream does not carry.
constexpr size_t kLengthNameSize = sizeof(kLengthName) - 1;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string Lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), Lower);
  return text;
}

// Digits only; false past what a size can hold.
bool ParseLength(const std::string& text, size_t& length) {
  // Eighteen digits stay below 2^63, so the sum cannot wrap in a 64-bit size_t.
  if (text.empty() || text.size() > 18) return false;
  length = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    length = length * 10 + static_cast<size_t>(c - '0');
  }
  return true;
}

// A charset other than UTF-8 is refused; none means UTF-8.
bool Utf8Charset(const std::string& contentType) {
  const std::string type = Lowered(contentType);
  const size_t at = type.find("charset=");
  if (at == std::string::npos) return true;
  // For "charset=utf-8; x" at 0 the semicolon is at 13, and 13 - 0 - 8 takes the 5 characters of
  // utf-8. With no semicolon the count comes out huge, and substr stops at the end of the text.
  std::string charset = Trimmed(type.substr(at + 8, type.find(';', at) - at - 8));
  if (charset.size() >= 2 && charset.front() == '"' && charset.back() == '"') {
    charset = charset.substr(1, charset.size() - 2);
  }
  return charset == "utf-8" || charset == "utf8";
}

bool HeaderEnded(const std::string& header) {
  const size_t n = header.size();
  return n >= 2 && header[n - 1] == '\n' &&
         (header[n - 2] == '\n' || (n >= 3 && header[n - 2] == '\r' && header[n - 3] == '\n'));
}

}  // namespace

void FrameReader::Fail(std::vector<Frame>& out, int code, std::string error, State next) {
  // m_left is left alone, since Skip still needs the length that EndHeader put there.
  out.push_back(Frame{std::string(), code, std::move(error)});
  m_header.clear();
  m_matched = 0;
  m_state = next;
}

void FrameReader::Feed(const char* data, size_t size, std::vector<Frame>& out) {
  size_t i = 0;
  while (i < size) {
    switch (m_state) {
      case State::Header: {
        const char c = data[i++];
        if (m_header.empty() && (c == '\r' || c == '\n')) break;  // blank lines between messages
        m_header += c;
        if (HeaderEnded(m_header)) {
          EndHeader(out);
        } else if (m_header.size() > kMaxHeader) {
          Fail(out, ErrorCode::ParseError, "a message header longer than 8192 bytes", State::Resync);
        }
        break;
      }
      case State::Body:
      case State::Skip: {
        // A chunk may hold less than the rest of the body or run on into the next message; the
        // smaller count covers both.
        const size_t n = std::min(m_left, size - i);
        if (m_state == State::Body) m_body.append(data + i, n);
        i += n;
        m_left -= n;
        if (m_left == 0) {
          if (m_state == State::Body) out.push_back(Frame{std::move(m_body), 0, std::string()});
          // A moved-from string has no specified content, so it is emptied before the next body.
          m_body.clear();
          m_state = State::Header;
        }
        break;
      }
      case State::Resync: {
        // A body that ends without a line end runs into the next header, so
        // the name is looked for wherever it starts.
        const char c = Lower(data[i++]);
        // On a mismatch the byte may itself begin the name, so "ccontent-length:" is still found.
        // Going back to 1 or 0 is enough, because c occurs in the name only at its start.
        m_matched = c == kLengthName[m_matched] ? m_matched + 1 : (c == kLengthName[0] ? 1 : 0);
        if (m_matched == kLengthNameSize) {
          // The matched bytes are already consumed, so the name is put back and the header goes on
          // collecting at the value.
          m_header = "Content-Length:";
          m_matched = 0;
          m_state = State::Header;
        }
        break;
      }
    }
  }
}

void FrameReader::EndHeader(std::vector<Frame>& out) {
  bool hasLength = false, utf8 = true;
  size_t length = 0;
  size_t start = 0;
  while (start < m_header.size()) {
    // HeaderEnded passes only a block that ends in a line feed, so one is found each time and end
    // + 1 moves forward.
    size_t end = m_header.find('\n', start);
    std::string line = m_header.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    const size_t colon = line.find(':');
    if (colon == std::string::npos) {
      return Fail(out, ErrorCode::ParseError, "a header line without a colon", State::Resync);
    }
    const std::string name = Lowered(Trimmed(line.substr(0, colon)));
    const std::string value = Trimmed(line.substr(colon + 1));
    if (name == "content-length") {
      size_t parsed = 0;
      // A repeated Content-Length is accepted when it gives the same number; two different ones
      // leave the body's end unknown.
      if (!ParseLength(value, parsed) || (hasLength && parsed != length)) {
        return Fail(out, ErrorCode::ParseError, "Content-Length \"" + value + "\" is no byte count", State::Resync);
      }
      hasLength = true;
      length = parsed;
    } else if (name == "content-type") {
      utf8 = utf8 && Utf8Charset(value);
    }
  }
  if (!hasLength) return Fail(out, ErrorCode::ParseError, "a message without Content-Length", State::Resync);
  // Set before the checks below, because a refused body must still be counted off in Skip.
  m_left = length;
  if (length > m_max) {
    return Fail(
        out, ErrorCode::InvalidRequest,
        "a message of " + std::to_string(length) + " bytes is over the limit of " + std::to_string(m_max) + " bytes",
        length == 0 ? State::Header : State::Skip);
  }
  if (!utf8) {
    return Fail(out, ErrorCode::ParseError, "a message in a charset other than utf-8",
                length == 0 ? State::Header : State::Skip);
  }
  m_header.clear();
  // Answered at once: Feed acts on a state only when another byte comes, so an empty body would
  // wait for the next message.
  if (length == 0) {
    out.push_back(Frame{});
    return;
  }
  m_body.clear();
  // The announced length reserves at most 1 MiB; a longer body grows as its bytes arrive.
  m_body.reserve(std::min(length, size_t{1} << 20));
  m_state = State::Body;
}

}  // namespace lsp
