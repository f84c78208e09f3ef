/*
 * Checks how one message body is sorted into request, notification, response or invalid, and which
 * error code and id come with it. A table of bodies and expected outcomes feeds a parameterised
 * test that calls Classify once per row. A separate test passes about four million opening
 * brackets, to show that nesting depth is judged before the text reaches the parser.
 */
#include "tools/lsp/rpc/Incoming.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tools/lsp/rpc/ErrorCode.h"

namespace {

using Kind = lsp::Incoming::Kind;
namespace code = lsp::ErrorCode;

// One body and what Classify must make of it. The code is 0 unless the kind is Invalid. An invalid
// body still yields its id where a usable one was read, and null otherwise.
struct ClassifyCase {
  std::string body;
  Kind kind;
  int code;
  lsp::json id;
  std::string method;
};

void PrintTo(const ClassifyCase& c, std::ostream* out) { *out << c.body.substr(0, 80); }

// Balanced arrays, so that depth is the only thing wrong with a body: Nested(2) gives [[]].
std::string Nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// The message object counts as a level of its own: Nested(63) as params makes 64 levels and
// passes, Nested(64) makes 65 and is refused. That refusal carries id null although the body says
// 1.
const ClassifyCase kClassifyCases[] = {
    {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})", Kind::Request, 0, 1, "initialize"},
    {R"({"jsonrpc":"2.0","id":"a7","method":"shutdown"})", Kind::Request, 0, "a7", "shutdown"},
    {R"({"jsonrpc":"2.0","method":"initialized","params":{}})", Kind::Notification, 0, nullptr, "initialized"},
    {R"({"jsonrpc":"2.0","id":3,"result":null})", Kind::Response, 0, 3, ""},
    {R"({"jsonrpc":"2.0","id":3,"error":{"code":1,"message":"x"}})", Kind::Response, 0, 3, ""},
    {"", Kind::Invalid, code::ParseError, nullptr, ""},
    {R"({"jsonrpc":"2.0","id":1,"method":"x")", Kind::Invalid, code::ParseError, nullptr, ""},
    {"\xff\xfe", Kind::Invalid, code::ParseError, nullptr, ""},
    {R"([{"jsonrpc":"2.0","id":1,"method":"x"}])", Kind::Invalid, code::InvalidRequest, nullptr, ""},
    {R"({"jsonrpc":"2.0","id":1})", Kind::Invalid, code::InvalidRequest, 1, ""},
    {R"({"jsonrpc":"2.0","id":1,"method":7})", Kind::Invalid, code::InvalidRequest, 1, ""},
    {R"({"jsonrpc":"2.0","id":1.5,"method":"x"})", Kind::Invalid, code::InvalidRequest, nullptr, ""},
    {R"({"jsonrpc":"2.0","id":{"n":1},"method":"x"})", Kind::Invalid, code::InvalidRequest, nullptr, ""},
    {R"({"jsonrpc":"2.0","id":null,"method":"x"})", Kind::Invalid, code::InvalidRequest, nullptr, ""},
    {R"({"id":1,"method":"x"})", Kind::Invalid, code::InvalidRequest, 1, ""},
    {R"({"jsonrpc":"2.0","id":1,"method":"x","params":3})", Kind::Invalid, code::InvalidParams, 1, ""},
    {R"({"jsonrpc":"2.0","id":1,"method":"x","params":null})", Kind::Request, 0, 1, "x"},
    {R"({"jsonrpc":"2.0","id":1,"method":"x","params":)" + Nested(63) + "}", Kind::Request, 0, 1, "x"},
    {R"({"jsonrpc":"2.0","id":1,"method":"x","params":)" + Nested(64) + "}", Kind::Invalid, code::InvalidRequest,
     nullptr, ""},
    // Brackets inside strings do not nest.
    {R"({"jsonrpc":"2.0","id":1,"method":"x","params":[")" + std::string(100, '[') + R"(\"{"]})", Kind::Request, 0, 1,
     "x"},
};

class ClassifyTest : public testing::TestWithParam<ClassifyCase> {};

TEST_P(ClassifyTest, KindCodeAndId) {
  const ClassifyCase& c = GetParam();
  const lsp::Incoming in = lsp::Classify(c.body);
  EXPECT_EQ(in.kind, c.kind);
  EXPECT_EQ(in.code, c.code) << in.error;
  EXPECT_EQ(in.id, c.id);
  EXPECT_EQ(in.method, c.method);
}

INSTANTIATE_TEST_SUITE_P(Rows, ClassifyTest, testing::ValuesIn(kClassifyCases));

TEST(IncomingTest, DeepNestingIsRefusedWithoutParsing) {
  // Far past what a recursive parser's stack holds.
  EXPECT_TRUE(lsp::NestedTooDeep(std::string(1 << 22, '[')));
  // Unclosed braces would give ParseError had they been parsed, so InvalidRequest shows that the
  // depth check came first.
  EXPECT_EQ(lsp::Classify(std::string(1 << 22, '{')).code, code::InvalidRequest);
}

}  // namespace
