/*
 * Checks that a byte stream of Content-Length messages is split into the same frames however it
 * arrives. Each table row pairs a stream with the frames it must give, written as text so that
 * bodies and error codes compare in one list. The stream is fed whole, then in two pieces for each
 * possible cut, then byte by byte, with a fresh reader each time. Rows with a bad header also
 * expect the good message after it to be read.
 */
#include "tools/lsp/rpc/FrameReader.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tools/lsp/rpc/ErrorCode.h"

namespace {

using lsp::ErrorCode::InvalidRequest;
using lsp::ErrorCode::ParseError;

// A frame as the rows write it: the body, or "!" and the error code.
std::string Written(const lsp::Frame& frame) { return frame.code == 0 ? frame.body : "!" + std::to_string(frame.code); }

// Cuts are offsets into the stream and must ascend without passing its end, since cut - from is
// unsigned and would wrap. Cuts 3 and 10 of a 20-byte stream feed 3, 7 and 10 bytes; no cuts feed
// it whole. Frames from all the feeds gather in one vector.
std::vector<std::string> Read(const std::string& stream, const std::vector<size_t>& cuts, size_t max) {
  lsp::FrameReader reader(max);
  std::vector<lsp::Frame> frames;
  size_t from = 0;
  for (size_t cut : cuts) {
    reader.Feed(stream.data() + from, cut - from, frames);
    from = cut;
  }
  reader.Feed(stream.data() + from, stream.size() - from, frames);
  std::vector<std::string> written;
  for (const lsp::Frame& frame : frames) written.push_back(Written(frame));
  return written;
}

std::string Message(const std::string& body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

struct FramingCase {
  const char* name;
  std::string stream;
  std::vector<std::string> frames;
};

// Rows print by name, not by their bytes.
void PrintTo(const FramingCase& c, std::ostream* out) { *out << c.name; }

// The table below is built from these, so they must stay above it. kA is 7 bytes long, which the
// rows with a handwritten length rely on. In a raw string the \r\n of kB are backslashes and
// letters, not line ends.
const std::string kA = R"({"a":1})", kB = R"({"b":"\r\n\r\n"})";

const FramingCase kFramingCases[] = {
    {"one", Message(kA), {kA}},
    {"two in one read", Message(kA) + Message(kB), {kA, kB}},
    {"type utf-8 and other headers",
     "Content-Type: application/vscode-jsonrpc; charset=utf-8\r\nX-Other: 1\r\nContent-Length: 7\r\n\r\n" + kA,
     {kA}},
    {"header names in any case, bare line ends", "content-length:7\n\n" + kA, {kA}},
    {"blank lines between messages", Message(kA) + "\r\n" + Message(kB), {kA, kB}},
    {"empty body", "Content-Length: 0\r\n\r\n" + Message(kA), {"", kA}},
    {"no length",
     "Content-Type: application/vscode-jsonrpc\r\n\r\n" + kB + Message(kA),
     {"!" + std::to_string(ParseError), kA}},
    {"negative length", "Content-Length: -7\r\n\r\n" + kA + Message(kB), {"!" + std::to_string(ParseError), kB}},
    {"non-numeric length",
     "Content-Length: 7x\r\n\r\n" + kA + "\n" + Message(kB),
     {"!" + std::to_string(ParseError), kB}},
    {"lengths that disagree",
     "Content-Length: 7\r\nContent-Length: 8\r\n\r\n" + kA + Message(kB),
     {"!" + std::to_string(ParseError), kB}},
    {"a line without a colon", "garbage\r\n\r\n" + Message(kA), {"!" + std::to_string(ParseError), kA}},
    {"another charset: the body is skipped",
     "Content-Length: 7\r\nContent-Type: application/vscode-jsonrpc; charset=latin1\r\n\r\n" + kA + Message(kB),
     {"!" + std::to_string(ParseError), kB}},
    {"over the limit: skipped, the next read",
     Message(std::string(300, 'x')) + Message(kA),
     {"!" + std::to_string(InvalidRequest), kA}},
    {"at the limit", Message(std::string(256, 'y')), {std::string(256, 'y')}},
    {"a header that never ends", std::string(9000, 'h') + Message(kA), {"!" + std::to_string(ParseError), kA}},
};

class FramingTest : public testing::TestWithParam<FramingCase> {};

TEST_P(FramingTest, SameFramesHoweverTheStreamIsCut) {
  const FramingCase& c = GetParam();
  EXPECT_EQ(Read(c.stream, {}, 256), c.frames) << "whole";
  // Cuts run from 1 to size - 1, so neither piece is empty. ASSERT ends the test at the first bad
  // cut, as the longest row would otherwise report thousands.
  for (size_t cut = 1; cut < c.stream.size(); ++cut) {
    ASSERT_EQ(Read(c.stream, {cut}, 256), c.frames) << "cut at " << cut;
  }
  std::vector<size_t> everyByte;
  for (size_t i = 1; i < c.stream.size(); ++i) everyByte.push_back(i);
  EXPECT_EQ(Read(c.stream, everyByte, 256), c.frames) << "byte by byte";
}

// Test names must be unique and free of spaces and punctuation, so "two in one read" becomes
// two_in_one_read. Row names that differ only in punctuation would collide.
INSTANTIATE_TEST_SUITE_P(Rows, FramingTest, testing::ValuesIn(kFramingCases), [](const auto& info) {
  std::string name;
  for (const char* p = info.param.name; *p != '\0'; ++p)
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
});

TEST(FrameReaderTest, OversizeErrorNamesTheSizeAndTheLimit) {
  lsp::FrameReader reader(1024);
  std::vector<lsp::Frame> frames;
  const std::string stream = Message(std::string(5000, 'x'));
  reader.Feed(stream.data(), stream.size(), frames);
  ASSERT_EQ(frames.size(), 1u);
  // The size reported is that of the body alone, without the 24 bytes of header before it.
  EXPECT_EQ(frames[0].error, "a message of 5000 bytes is over the limit of 1024 bytes");
}

}  // namespace
