// The editor features as a client asks them: requests through the method
// table, documents of the test's own (a clean copy, an edited buffer, a
// view the controller's count has moved past) over the embedded virtual
// controller on a working copy of the example.
#include "tools/lsp/features/Features.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <map>
#include <thread>

#include "connection/virtual/core/ControllerFolder.h"
#include "connection/virtual/core/DiskFile.h"
#include "tests/tools/lsp/controller/LinkFixture.h"
#include "tools/lsp/rpc/ErrorCode.h"

namespace {

using namespace lsp;
using namespace lsp_test;

const std::string kModules = "/VC1/KORVO/";
const std::string kWorkspace = "file:///ws/";

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(std::string::npos, at) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Open documents as the server's would hold them: each a buffer over the
// controller's text at its count. A module's working copy is
// file:///ws/TASK/MODULE.korvo.
class Documents : public DocumentSource {
 public:
  explicit Documents(ControllerLink& link) : m_link(link) {}

  // buffer: how the editor changed the controller's text; otherCount: a
  // view holding another count than the controller's.
  void Open(const std::string& uri, const std::string& module,
            const std::function<std::string(const std::string&)>& buffer = {}, bool otherCount = false) {
    const TextRead read = m_link.Module(kModules + module)->ReadText();
    ASSERT_TRUE(read.status.Ok()) << read.status.text;
    DocumentView view;
    view.uri = uri;
    view.moduleUrl = kModules + module;
    view.held = Text::FromUtf16(read.text);
    view.buffer = buffer ? Text::FromUtf8(buffer(view.held->ToUtf8())) : view.held;
    view.cc = read.cc + (otherCount ? 1 : 0);
    view.diff = std::make_shared<DiffOnDemand>(view.held, view.buffer);
    m_views[uri] = view;
  }

  std::optional<DocumentView> View(const std::string& uri) override {
    const auto view = m_views.find(uri);
    if (view == m_views.end()) return std::nullopt;
    return view->second;
  }
  std::shared_ptr<ModuleHandle> Module(const std::string& moduleUrl) override {
    std::shared_ptr<ModuleHandle> module = m_link.Module(moduleUrl);
    return module->Bound() ? module : nullptr;
  }
  std::optional<std::string> UriForModule(const std::string& moduleUrl) override {
    if (moduleUrl.rfind(kModules, 0) != 0) return std::nullopt;
    return kWorkspace + moduleUrl.substr(kModules.size()) + ".korvo";
  }
  TextSnapshot HeldText(const std::string& moduleUrl, ULONG cc) override {
    const TextRead read = m_link.Module(moduleUrl)->ReadText();
    return read.status.Ok() && read.cc == cc ? Text::FromUtf16(read.text) : nullptr;
  }

 private:
  ControllerLink& m_link;
  std::map<std::string, DocumentView> m_views;
};

// The method table as the server binds it, writing into a string; jobs for
// the worker wait until Answer runs them.
class Client {
 public:
  explicit Client(DocumentSource& source)
      : m_writer([this](const char* data, size_t size) {
          m_out.append(data, size);
          return true;
        }),
        m_table(m_writer, m_log, [this](Lane, std::function<void()> job) { m_jobs.push_back(std::move(job)); }) {
    RegisterFeatures(m_table, source, &m_log);
    Send({{"jsonrpc", "2.0"}, {"id", 0}, {"method", "initialize"}, {"params", json::object()}});
    RunJobs();
    m_out.clear();
  }

  void Send(const json& message) {
    const std::string body = message.dump();
    const std::string stream = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    std::vector<Frame> frames;
    FrameReader reader;
    reader.Feed(stream.data(), stream.size(), frames);
    for (const Frame& frame : frames) m_table.Dispatch(frame);
  }
  void Request(const std::string& method, json params) {
    Send({{"jsonrpc", "2.0"}, {"id", ++m_id}, {"method", method}, {"params", std::move(params)}});
  }
  void RunJobs() {
    while (!m_jobs.empty()) {
      auto job = std::move(m_jobs.front());
      m_jobs.pop_front();
      job();
    }
  }
  // The one answer to the last request.
  json Answer() {
    RunJobs();
    std::vector<Frame> frames;
    FrameReader reader;
    reader.Feed(m_out.data(), m_out.size(), frames);
    m_out.clear();
    EXPECT_EQ(1u, frames.size());
    return frames.empty() ? json() : json::parse(frames.back().body);
  }
  int LastId() const { return m_id; }

 private:
  std::string m_out;
  Log m_log;
  Writer m_writer;
  MethodTable m_table;
  std::deque<std::function<void()>> m_jobs;
  int m_id = 0;
};

class FeaturesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder = new ScratchFolder();
    copy = new fs::path(ExampleCopy(*folder));
    link = new ControllerLink();
    std::string why;
    ASSERT_TRUE(link->Start({copy->string(), "", false, HostPath(ROB_COMPONENT_PATH), 8}, why)) << why;
  }
  static void TearDownTestSuite() {
    delete link;
    delete copy;
    delete folder;
  }

  static ScratchFolder* folder;
  static fs::path* copy;
  static ControllerLink* link;
  Documents documents{*link};
};

ScratchFolder* FeaturesTest::folder = nullptr;
fs::path* FeaturesTest::copy = nullptr;
ControllerLink* FeaturesTest::link = nullptr;

// "l,c" as a position; "-1,0" and "none" are none.
json Position(const std::string& at) {
  if (at == "none") return json();
  int line = 0, character = 0;
  EXPECT_EQ(2, std::sscanf(at.c_str(), "%d,%d", &line, &character)) << at;
  return {{"line", line}, {"character", character}};
}

json Params(const std::string& method, const std::string& uri, const std::string& at) {
  json params = {{"textDocument", {{"uri", uri}}}};
  if (method == "textDocument/selectionRange") {
    params["positions"] = json::array({Position(at)});
  } else if (at != "none") {
    params["position"] = Position(at);
  }
  return params;
}

size_t Depth(const json& range) { return range.contains("parent") ? 1 + Depth(range["parent"]) : 1; }

// An answer as a row expects it: "error N", "null", or the method's summary.
std::string Summary(const std::string& method, const json& answer) {
  if (answer.contains("error")) return "error " + std::to_string(answer["error"]["code"].get<int>());
  const json& r = answer.at("result");
  if (r.is_null()) return "null";
  if (method == "textDocument/hover") {
    const std::string text = r["contents"]["value"];
    return text.substr(0, text.find('\n'));
  }
  if (method == "textDocument/definition" || method == "textDocument/declaration") {
    return r["uri"].get<std::string>().substr(kWorkspace.size()) + " " +
           std::to_string(r["range"]["start"]["line"].get<int>());
  }
  if (method == "textDocument/signatureHelp") {
    return r["signatures"][0]["label"].get<std::string>() + " " + std::to_string(r["activeParameter"].get<int>());
  }
  if (method == "textDocument/selectionRange") return "depth " + std::to_string(Depth(r[0]));
  return "folds " + std::to_string(r.size());
}

// The buffer of an edited copy of MainModule: a line added after the
// second (with a character above U+FFFF) and line 11 changed.
std::string EditedMain(const std::string& held) {
  return Replace(Replace(held, "tray.\n", "tray.\n  ! a note \xF0\x9F\x98\x80\n"), "LayPart slot;",
                 "LayPart slot + 0;");
}

// The same text with CR LF line ends, as an editor on Windows may hold it.
std::string WithCrLf(const std::string& held) {
  std::string out;
  for (const char c : held) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

TEST_F(FeaturesTest, RequestsAnswerAtTheExamplesPlacesAndNullWhereNothingIs) {
  documents.Open(kWorkspace + "T_ROB1/MainModule.korvo", "T_ROB1/MainModule");
  documents.Open(kWorkspace + "edited/MainModule.korvo", "T_ROB1/MainModule", EditedMain);
  documents.Open(kWorkspace + "crlf/MainModule.korvo", "T_ROB1/MainModule", WithCrLf);
  documents.Open(kWorkspace + "stale/MainModule.korvo", "T_ROB1/MainModule", {}, true);
  const struct {
    const char* method;
    const char* document;  // under file:///ws/
    const char* at;        // the editor's line,character
    const char* expected;
  } rows[] = {
      {"hover", "T_ROB1/MainModule.korvo", "2,12", "PERS num partsDone"},
      {"hover", "T_ROB1/MainModule.korvo", "2,20", "PERS num partsDone"},  // just after the name
      {"hover", "T_ROB1/MainModule.korvo", "10,6", "PROC LayPart(num index)"},
      {"hover", "T_ROB1/MainModule.korvo", "8,17", "CONST num trayColumns"},
      {"hover", "T_ROB1/MainModule.korvo", "19,24", "CONST speed fast"},
      {"hover", "T_ROB1/MainModule.korvo", "1,5", "null"},  // a comment
      {"hover", "T_ROB1/MainModule.korvo", "5,0", "null"},  // a blank line
      {"definition", "T_ROB1/MainModule.korvo", "8,17", "T_ROB1/CellData.korvo 5"},
      {"definition", "T_ROB1/MainModule.korvo", "10,6", "T_ROB1/MainModule.korvo 25"},
      {"definition", "T_ROB1/MainModule.korvo", "29,13", "T_ROB1/MainModule.korvo 26"},
      {"declaration", "T_ROB1/MainModule.korvo", "10,6", "T_ROB1/MainModule.korvo 25"},
      {"definition", "T_ROB1/MainModule.korvo", "19,24", "null"},  // built in
      {"definition", "T_ROB1/MainModule.korvo", "1,5", "null"},
      {"definition", "T_ROB1/MainModule.korvo", "5,0", "null"},
      {"signatureHelp", "T_ROB1/MainModule.korvo", "28,17", "Lift(pose p, num height) 0"},
      {"signatureHelp", "T_ROB1/MainModule.korvo", "28,24", "Lift(pose p, num height) 1"},
      {"signatureHelp", "T_ROB1/MainModule.korvo", "28,4", "Travel(pose ToPoint, speed Speed) 0"},
      {"signatureHelp", "T_ROB1/MainModule.korvo", "28,30", "Travel(pose ToPoint, speed Speed) 1"},
      {"signatureHelp", "T_ROB1/MainModule.korvo", "7,4", "null"},
      {"signatureHelp", "T_ROB1/MainModule.korvo", "1,5", "null"},
      {"selectionRange", "T_ROB1/MainModule.korvo", "8,17", "depth 6"},
      {"selectionRange", "T_ROB1/MainModule.korvo", "2,12", "depth 2"},
      {"selectionRange", "T_ROB1/MainModule.korvo", "1,5", "depth 2"},
      {"selectionRange", "T_ROB1/MainModule.korvo", "40,0", "null"},  // past the end
      {"foldingRange", "T_ROB1/MainModule.korvo", "none", "folds 7"},
      // The edited buffer: lines after the added one move down by one; the
      // added and the changed line answer nothing.
      {"hover", "edited/MainModule.korvo", "3,12", "PERS num partsDone"},
      {"hover", "edited/MainModule.korvo", "2,5", "null"},
      {"hover", "edited/MainModule.korvo", "11,6", "null"},
      {"definition", "edited/MainModule.korvo", "9,17", "T_ROB1/CellData.korvo 5"},
      {"definition", "edited/MainModule.korvo", "30,13", "edited/MainModule.korvo 27"},
      {"signatureHelp", "edited/MainModule.korvo", "29,24", "Lift(pose p, num height) 1"},
      {"selectionRange", "edited/MainModule.korvo", "9,17", "depth 3"},
      {"foldingRange", "edited/MainModule.korvo", "none", "folds 5"},
      // CR LF line ends over the controller's LF ones: the same places.
      {"hover", "crlf/MainModule.korvo", "2,12", "PERS num partsDone"},
      {"hover", "crlf/MainModule.korvo", "2,20", "PERS num partsDone"},
      {"definition", "crlf/MainModule.korvo", "10,6", "crlf/MainModule.korvo 25"},
      {"signatureHelp", "crlf/MainModule.korvo", "28,30", "Travel(pose ToPoint, speed Speed) 1"},
      {"selectionRange", "crlf/MainModule.korvo", "8,17", "depth 6"},
      {"foldingRange", "crlf/MainModule.korvo", "none", "folds 7"},
      // A view of another count than the controller's: its answers are dropped.
      {"hover", "stale/MainModule.korvo", "2,12", "null"},
      {"definition", "stale/MainModule.korvo", "10,6", "null"},
      {"foldingRange", "stale/MainModule.korvo", "none", "null"},
      // A document not open.
      {"hover", "T_ROB1/Nothing.korvo", "2,12", "null"},
      // No position: a negative line, none, inside a surrogate pair.
      {"hover", "T_ROB1/MainModule.korvo", "-1,0", "error -32602"},
      {"definition", "T_ROB1/MainModule.korvo", "none", "error -32602"},
      {"selectionRange", "T_ROB1/MainModule.korvo", "2,-3", "error -32602"},
      {"hover", "edited/MainModule.korvo", "2,12", "error -32602"},
  };
  Client client(documents);
  for (const auto& row : rows) {
    const std::string method = std::string("textDocument/") + row.method;
    SCOPED_TRACE(method + " " + row.document + " " + row.at);
    client.Request(method, Params(method, kWorkspace + row.document, row.at));
    EXPECT_EQ(row.expected, Summary(method, client.Answer()));
  }
}

// The declaration in another module's open, edited copy is found through
// that copy's view.
TEST_F(FeaturesTest, ADefinitionInAnotherOpenModuleMapsThroughItsBuffer) {
  documents.Open(kWorkspace + "T_ROB1/MainModule.korvo", "T_ROB1/MainModule");
  documents.Open(kWorkspace + "T_ROB1/CellData.korvo", "T_ROB1/CellData", [](const std::string& held) {
    return Replace(held, "MODULE CellData\n", "MODULE CellData\n  ! moved down\n");
  });
  Client client(documents);
  client.Request("textDocument/definition", Params("", kWorkspace + "T_ROB1/MainModule.korvo", "8,17"));
  const json answer = client.Answer();
  EXPECT_EQ("T_ROB1/CellData.korvo 6", Summary("textDocument/definition", answer));
  EXPECT_EQ(json::parse(R"({"start":{"line":6,"character":2},"end":{"line":6,"character":29}})"),
            answer["result"]["range"]);
}

TEST_F(FeaturesTest, AnswersCarryTheRangesAndLabelsInTheBuffersUnits) {
  documents.Open(kWorkspace + "T_ROB1/MainModule.korvo", "T_ROB1/MainModule");
  Client client(documents);
  const std::string uri = kWorkspace + "T_ROB1/MainModule.korvo";
  client.Request("textDocument/hover", Params("", uri, "10,6"));
  const json hover = client.Answer()["result"];
  EXPECT_EQ(json::parse(R"({"start":{"line":10,"character":6},"end":{"line":10,"character":19}})"), hover["range"]);
  EXPECT_EQ("markdown", hover["contents"]["kind"]);
  client.Request("textDocument/signatureHelp", Params("", uri, "28,24"));
  const json help = client.Answer()["result"];
  EXPECT_EQ(json::parse(R"([{"label":[5,11]},{"label":[13,23]}])"), help["signatures"][0]["parameters"]);
  client.Request("textDocument/foldingRange", Params("", uri, "none"));
  EXPECT_EQ(json::parse(R"({"startLine":6,"endLine":16})"), client.Answer()["result"][1]);
}

TEST_F(FeaturesTest, ACancelledRequestAnswersCancelled) {
  documents.Open(kWorkspace + "T_ROB1/MainModule.korvo", "T_ROB1/MainModule");
  Client client(documents);
  client.Request("textDocument/hover", Params("", kWorkspace + "T_ROB1/MainModule.korvo", "2,12"));
  client.Send({{"jsonrpc", "2.0"}, {"method", "$/cancelRequest"}, {"params", {{"id", client.LastId()}}}});
  EXPECT_EQ(ErrorCode::RequestCancelled, client.Answer()["error"]["code"]);
}

// Another process holds the folder: a request waiting for it ends at the
// deadline with the component's text, or at the client's cancel.
TEST_F(FeaturesTest, AWaitEndsAtTheDeadlineOrAtTheClientsCancel) {
  documents.Open(kWorkspace + "T_ROB1/MainModule.korvo", "T_ROB1/MainModule");
  vc::Dir dir;
  std::string why;
  ASSERT_TRUE(dir.Open(*copy, &why)) << why;
  vc::FolderLock other;
  bool missing = false;
  ASSERT_TRUE(other.Open(dir, vc::kLockFile, true, &missing, &why)) << why;
  ASSERT_TRUE(other.Acquire(0, &why)) << why;
  Client client(documents);
  const json hover = Params("", kWorkspace + "T_ROB1/MainModule.korvo", "2,12");

  link->SetDeadlineMs(200);
  client.Request("textDocument/hover", hover);
  const json late = client.Answer();
  link->SetDeadlineMs(kCallDeadlineMs);
  EXPECT_EQ(ErrorCode::RequestFailed, late["error"]["code"]);
  EXPECT_NE(std::string::npos, late["error"]["message"].get<std::string>().find("no answer in")) << late;

  // A single call, and a batch of them all out at once.
  for (const char* method : {"textDocument/hover", "textDocument/selectionRange"}) {
    SCOPED_TRACE(method);
    client.Request(method, Params(method, kWorkspace + "T_ROB1/MainModule.korvo", "2,12"));
    std::thread reader([&client, id = client.LastId()] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      client.Send({{"jsonrpc", "2.0"}, {"method", "$/cancelRequest"}, {"params", {{"id", id}}}});
    });
    const json cancelled = client.Answer();
    reader.join();
    EXPECT_EQ(ErrorCode::RequestCancelled, cancelled["error"]["code"]) << cancelled;
  }
  other.Release();
}

}  // namespace
