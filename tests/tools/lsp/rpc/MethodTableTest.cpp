/*
 * Drives a method table through whole messages and checks the answers, the exit code and the
 * handlers' effects. A fixture frames each body, reads it back as a frame and dispatches it.
 * Inline handlers answer during the dispatch, while jobs of the other lanes wait in a queue until
 * the test runs them, which fixes the order of answers without threads. Output gathers in a string
 * that is split into JSON messages again, and a table of message sequences covers the life cycle
 * from initialize to exit.
 */
#include "tools/lsp/rpc/MethodTable.h"

#include <gtest/gtest.h>

#include <deque>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tools/lsp/rpc/ErrorCode.h"

namespace {

using lsp::json;
namespace code = lsp::ErrorCode;

// A method table bound as a server binds it, writing into a string; the
// worker's jobs wait in a queue until RunJobs.
class Table {
 public:
  Table()
      : m_writer([this](const char* data, size_t size) {
          m_out.append(data, size);
          return true;
        }),
        m_table(m_writer, m_log, [this](lsp::Lane, std::function<void()> job) { m_jobs.push_back(std::move(job)); }) {
    m_table.OnRequest("echo", lsp::Lane::Interactive,
                      [](const json& params, const lsp::Replier& reply) { reply.Result(params); });
    // Looks at the cancel flag only when its job runs, so a test can send a cancel after the
    // request and before RunJobs. The queued job also keeps the request's id in use meanwhile.
    m_table.OnRequest("wait", lsp::Lane::Background, [](const json&, const lsp::Replier& reply) {
      if (reply.Cancel().IsSet()) return reply.Error(code::RequestCancelled, "cancelled");
      reply.Result("done");
    });
    // Both at() and get<int>() throw when the params have another shape, such as a missing line,
    // an array or a string. The table has to turn that exception into InvalidParams.
    m_table.OnRequest("position", lsp::Lane::Inline, [](const json& params, const lsp::Replier& reply) {
      reply.Result(params.at("position").at("line").get<int>());
    });
    m_table.OnRequest("greedy", lsp::Lane::Inline, [](const json&, const lsp::Replier&) { throw std::bad_alloc(); });
    m_table.OnNotification("note", lsp::Lane::Inline, [this](const json& params) { notes.push_back(params); });
  }

  // The length is counted in bytes of the body, and a body that is not valid JSON is framed just
  // as well. Each call has its own reader, so nothing carries over from one message to the next.
  void Send(const std::string& body) {
    std::vector<lsp::Frame> frames;
    lsp::FrameReader reader;
    const std::string stream = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    reader.Feed(stream.data(), stream.size(), frames);
    for (const lsp::Frame& frame : frames) m_table.Dispatch(frame);
  }
  // The job is taken off the queue before it runs, so one that posts another job does not disturb
  // it. The loop then runs the new one too.
  void RunJobs() {
    while (!m_jobs.empty()) {
      auto job = std::move(m_jobs.front());
      m_jobs.pop_front();
      job();
    }
  }
  // What was written since the last call, one message each.
  std::vector<json> Written() {
    std::vector<lsp::Frame> frames;
    lsp::FrameReader reader;
    reader.Feed(m_out.data(), m_out.size(), frames);
    m_out.clear();
    std::vector<json> messages;
    for (const lsp::Frame& frame : frames) messages.push_back(json::parse(frame.body));
    return messages;
  }
  lsp::MethodTable& Methods() { return m_table; }

  std::vector<json> notes;

 private:
  // Members are built in this order: the writer and the log must exist before the table that is
  // constructed from them.
  std::string m_out;
  lsp::Log m_log;
  lsp::Writer m_writer;
  lsp::MethodTable m_table;
  std::deque<std::function<void()>> m_jobs;
};

// The method and params are pasted in unescaped, so params must be JSON text already.
std::string Request(int id, const std::string& method, const std::string& params = "{}") {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":")" + method + R"(","params":)" + params + "}";
}
std::string Notification(const std::string& method, const std::string& params = "{}") {
  return R"({"jsonrpc":"2.0","method":")" + method + R"(","params":)" + params + "}";
}

// An answer as the rows write it: id and the error code, 0 for a result.
struct Answer {
  json id;
  int code;
  bool operator==(const Answer& other) const { return id == other.id && code == other.code; }
};
// The id is dumped as JSON, so a failure message tells the number 8 from the string "8".
std::ostream& operator<<(std::ostream& out, const Answer& a) { return out << a.id.dump() << ":" << a.code; }

std::vector<Answer> Answers(const std::vector<json>& messages) {
  std::vector<Answer> answers;
  for (const json& m : messages)
    answers.push_back({m.value("id", json()), m.contains("error") ? m["error"]["code"].get<int>() : 0});
  return answers;
}

// Messages go in one by one, and the answers are listed in the order they are written. An empty
// exitCode means the server is still running at the end.
struct LifecycleCase {
  const char* name;
  std::vector<std::string> messages;
  std::vector<Answer> answers;
  std::optional<int> exitCode;
};

void PrintTo(const LifecycleCase& c, std::ostream* out) { *out << c.name; }

const std::string kInit = Request(1, "initialize"), kShutdown = Request(9, "shutdown");

// Refusals are written at once and queued jobs answer later. With id 4 sent twice to "wait", the
// second is refused first, hence {4, InvalidRequest} before {4, 0}.
const LifecycleCase kLifecycleCases[] = {
    {"a request before initialize", {Request(5, "echo"), kInit}, {{5, code::ServerNotInitialized}, {1, 0}}, {}},
    {"exit before initialize", {Notification("exit")}, {}, 1},
    {"initialize twice", {kInit, Request(2, "initialize")}, {{1, 0}, {2, code::InvalidRequest}}, {}},
    {"shutdown then exit", {kInit, kShutdown, Notification("exit")}, {{1, 0}, {9, 0}}, 0},
    {"exit without shutdown", {kInit, Notification("exit")}, {{1, 0}}, 1},
    {"a request after shutdown",
     {kInit, kShutdown, Request(3, "echo")},
     {{1, 0}, {9, 0}, {3, code::InvalidRequest}},
     {}},
    {"an unknown request, an unknown notification",
     {kInit, Request(4, "textDocument/nothing"), Notification("$/nothing"), Request(5, "$/nothing")},
     {{1, 0}, {4, code::MethodNotFound}, {5, code::MethodNotFound}},
     {}},
    {"a notification's name as a request", {kInit, Request(4, "note")}, {{1, 0}, {4, code::MethodNotFound}}, {}},
    {"params that do not fit",
     {kInit, Request(4, "position", R"({"position":{}})"), Request(5, "position", "[]")},
     {{1, 0}, {4, code::InvalidParams}, {5, code::InvalidParams}},
     {}},
    {"out of memory in a handler", {kInit, Request(4, "greedy")}, {{1, 0}, {4, code::InternalError}}, {}},
    {"an id in use", {kInit, Request(4, "wait"), Request(4, "wait")}, {{1, 0}, {4, code::InvalidRequest}, {4, 0}}, {}},
    {"bad messages answered with id null",
     {kInit, "{", R"({"jsonrpc":"2.0","id":[1],"method":"echo"})"},
     {{1, 0}, {nullptr, code::ParseError}, {nullptr, code::InvalidRequest}},
     {}},
};

class LifecycleTest : public testing::TestWithParam<LifecycleCase> {};

TEST_P(LifecycleTest, AnswersAndExitCode) {
  const LifecycleCase& c = GetParam();
  Table table;
  std::vector<json> written;
  for (const std::string& message : c.messages) {
    table.Send(message);
    // No message is dispatched once an exit code is set.
    if (table.Methods().ExitCode()) break;
  }
  // Run only after the last message, so queued requests are still pending while later messages
  // arrive.
  table.RunJobs();
  EXPECT_EQ(Answers(table.Written()), c.answers);
  EXPECT_EQ(table.Methods().ExitCode(), c.exitCode);
}

// Test names may hold only letters, digits and underscores, so "an id in use" becomes
// an_id_in_use. Two row names that differ only in punctuation would clash.
INSTANTIATE_TEST_SUITE_P(Rows, LifecycleTest, testing::ValuesIn(kLifecycleCases), [](const auto& info) {
  std::string name;
  for (const char* p = info.param.name; *p != '\0'; ++p)
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
});

TEST(MethodTableTest, CancelSetsTheFlagOfThatRequestOnly) {
  Table table;
  table.Send(kInit);
  table.Send(Request(7, "wait"));
  table.Send(Request(8, "wait"));
  // Both requests are still queued here, so the flag is set before either handler looks at it.
  table.Send(Notification("$/cancelRequest", R"({"id":7})"));
  table.Send(Notification("$/cancelRequest", R"({"id":"8"})"));  // another id: a string
  table.RunJobs();
  EXPECT_EQ(Answers(table.Written()), (std::vector<Answer>{{1, 0}, {7, code::RequestCancelled}, {8, 0}}));
}

TEST(MethodTableTest, ResultsCarryTheParamsAndNotificationsArriveOnlyWhenRunning) {
  Table table;
  table.Send(Notification("note", R"({"n":0})"));  // before initialize: dropped
  table.Send(kInit);
  table.Send(Request(2, "echo", R"({"x":[1,"two"]})"));
  table.Send(Notification("note", R"({"n":1})"));
  table.RunJobs();
  const std::vector<json> written = table.Written();
  // The first message is the answer to initialize and the second the echo. The size must be
  // asserted before indexing.
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[1], json::parse(R"({"jsonrpc":"2.0","id":2,"result":{"x":[1,"two"]}})"));
  EXPECT_EQ(table.notes, std::vector<json>{json::parse(R"({"n":1})")});
}

TEST(MethodTableTest, TheServersOwnRequestMeetsItsResponse) {
  Table table;
  table.Send(kInit);
  // Throws away the answer to initialize, so that the next look holds the server's own request
  // alone.
  table.Written();
  json got;
  table.Methods().Call("window/workDoneProgress/create", json{{"token", "t"}}, [&](const json& r) { got = r; });
  const std::vector<json> sent = table.Written();
  ASSERT_EQ(sent.size(), 1u);
  // The id is chosen by the table, so the test reads it from the request and sends it back in the
  // same JSON form.
  const json id = sent[0]["id"];
  table.Send(R"({"jsonrpc":"2.0","id":)" + id.dump() + R"(,"result":null})");
  // The callback receives the whole response message, not just its result, which is why the id can
  // be read from it.
  EXPECT_EQ(got.value("id", json()), id);
  table.Send(R"({"jsonrpc":"2.0","id":)" + id.dump() + R"(,"result":null})");  // again: nobody waits
  EXPECT_TRUE(table.Written().empty());
}

// Both handlers are inline, so their answers are there without RunJobs.
TEST(MethodTableTest, AFailingHandlerSaysWhy) {
  Table table;
  table.Send(kInit);
  table.Send(Request(2, "greedy"));
  table.Send(Request(3, "position", R"({"position":{"line":"x"}})"));
  const std::vector<json> written = table.Written();
  ASSERT_EQ(written.size(), 3u);
  EXPECT_EQ(written[1]["error"]["message"], "out of memory");
  // Finding the prefix at position 0 checks only the start of the message, as the rest is the JSON
  // library's own wording.
  EXPECT_EQ(written[2]["error"]["message"].get<std::string>().rfind("params do not fit: ", 0), 0u);
}

}  // namespace
