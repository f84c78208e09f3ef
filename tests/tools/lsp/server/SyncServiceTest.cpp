// The server's sync through the component against the scripted connection:
// the exact requests of open, save, conflict and read-back, and what only a
// real controller does (a refused Try edit, a new module name, a normalised
// read-back, a count that jumps between the check and the edit).
#include "tools/lsp/server/SyncService.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "connection/scripted/ScriptedController.h"
#include "connection/scripted/ScriptedFolderStore.h"
#include "tests/tools/lsp/controller/LinkFixture.h"
#include "tools/lsp/workspace/Sidecar.h"
#include "tools/lsp/workspace/Uri.h"

namespace {

using namespace lsp;
using namespace lsp_test;
using namespace std::chrono_literals;

constexpr HRESULT kRefused = static_cast<HRESULT>(0x80040207);
constexpr HRESULT kBusy = static_cast<HRESULT>(0x8004020A);
const std::string kUrl = "/VC1/KORVO/T_ROB1/M";
const std::string kText = "MODULE M\n  VAR num a := 1;\n  VAR num b := 2;\nENDMODULE\n";

// The program's input and output as the client sees them.
class Wire {
 public:
  void Send(const json& message) {
    const std::string body = message.dump();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_in += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    m_wake.notify_all();
  }
  ptrdiff_t Read(char* buffer, size_t size) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.wait(lock, [this] { return !m_in.empty() || m_closed; });
    const size_t n = std::min(size, m_in.size());
    m_in.copy(buffer, n);
    m_in.erase(0, n);
    return static_cast<ptrdiff_t>(n);
  }
  void Close() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = true;
    m_wake.notify_all();
  }
  bool Receive(const char* data, size_t size) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_out.append(data, size);
    for (size_t end; (end = m_out.find("\r\n\r\n")) != std::string::npos;) {
      const size_t length = std::stoul(m_out.substr(m_out.find(':') + 1, end));
      if (m_out.size() < end + 4 + length) break;
      m_messages.push_back(json::parse(m_out.substr(end + 4, length)));
      m_out.erase(0, end + 4 + length);
    }
    m_wake.notify_all();
    return true;
  }
  // The response to id, once it came (a hang guard, not a timing check).
  json Response(int id) {
    std::unique_lock<std::mutex> lock(m_mutex);
    json found;
    m_wake.wait_for(lock, 60s, [&] {
      for (const json& m : m_messages) {
        if (m.contains("id") && m["id"] == id && !m.contains("method")) return found = m, true;
      }
      return false;
    });
    return found;
  }
  // The notifications of method since the last look.
  std::vector<json> Taken(const std::string& method) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<json> taken;
    for (auto m = m_messages.begin(); m != m_messages.end();) {
      if (m->value("method", "") == method) {
        taken.push_back((*m)["params"]);
        m = m_messages.erase(m);
      } else {
        ++m;
      }
    }
    return taken;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::string m_in, m_out;
  bool m_closed = false;
  std::deque<json> m_messages;
};

// One run of the program: a server with its sync over a wire of its own.
struct Program {
  ServerOptions options;
  Log log;
  Wire wire;
  Writer writer{[this](const char* data, size_t size) { return wire.Receive(data, size); }};
  Server server{options, writer, log};
  SyncService sync{server};
  std::thread thread{[this] { server.Run([this](char* b, size_t n) { return wire.Read(b, n); }); }};
};

class SyncServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(S_OK, ctl.RegistrationResult());
    ctl.SetAsync(true);
    ctl.SetFileStore(store);
    root = folder.Path() / "root";
    fs::create_directories(root / "T_ROB1");
    Write(root / "T_ROB1" / "M.korvo", kText);
    uri = UriForPath(root / "T_ROB1" / "M.korvo", UriStyle());
    Start();
  }
  void TearDown() override {
    Stop();
    ctl.WaitIdle();
  }
  // A program on the root, initialised.
  void Start() {
    program = std::make_unique<Program>();
    Request("initialize", {{"processId", nullptr},
                           {"rootUri", UriForPath(root, UriStyle())},
                           {"capabilities", json::object()},
                           {"initializationOptions",
                            {{"controller", "VC1"},
                             {"connection", "external"},
                             {"component", HostPath(ROB_COMPONENT_PATH)},
                             {"tasks", {"T_ROB1"}},
                             {"poll_ms", 0}}}});
  }
  void Stop() {
    Request("shutdown", nullptr);
    program->wire.Send({{"jsonrpc", "2.0"}, {"method", "exit"}});
    program->wire.Close();
    program->thread.join();
    program.reset();
  }

  json Request(const std::string& method, const json& params) {
    program->wire.Send({{"jsonrpc", "2.0"}, {"id", ++lastId}, {"method", method}, {"params", params}});
    return program->wire.Response(lastId);
  }
  void Notify(const std::string& method, const json& params) {
    program->wire.Send({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
  }
  // The code actions; answered after every job posted before.
  json Actions() {
    return Request("textDocument/codeAction",
                   {{"textDocument", {{"uri", uri}}},
                    {"range", {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 0}}}}},
                    {"context", {{"diagnostics", json::array()}}}})["result"];
  }
  std::vector<std::string> Titles() {
    std::vector<std::string> titles;
    for (const json& a : Actions()) titles.push_back(a["title"]);
    return titles;
  }
  // GetText's answer: the text in a transfer file, its count.
  void AnswerText(const std::string& text, ULONG cc) {
    const std::string name = "(TEMP$)/t" + std::to_string(++files);
    ASSERT_TRUE(store->Write(W(name), text));
    ctl.Answer(W("-CC " + std::to_string(cc) + " -FilePath \"" + name + "\""));
  }
  void Open(const std::string& controllerText, ULONG cc) {
    AnswerText(controllerText, cc);
    Notify("textDocument/didOpen",
           {{"textDocument", {{"uri", uri}, {"languageId", "korvo"}, {"version", 1}, {"text", Read(Path())}}}});
    Actions();
  }
  // As an editor saves: the buffer changed, the file written, then told.
  void Save(const std::string& text) {
    Notify("textDocument/didChange",
           {{"textDocument", {{"uri", uri}, {"version", ++version}}}, {"contentChanges", {{{"text", text}}}}});
    Write(Path(), text);
    Notify("textDocument/didSave", {{"textDocument", {{"uri", uri}}}});
    Actions();
  }
  fs::path Path() const { return root / "T_ROB1" / "M.korvo"; }
  // "verb resource args" of each request since the last look, with the URL
  // where asked; the readability probe (a list and its count) left out.
  std::vector<std::string> Sent(bool withUrl = false) {
    std::vector<std::string> lines;
    bool afterProbe = false;
    for (const ScriptedRequest& r : ctl.Requests()) {
      if (N(r.resource) == "ObjListExt") {
        afterProbe = true;
        continue;
      }
      if (std::exchange(afterProbe, false) && N(r.resource) == "ChangeCount") continue;
      lines.push_back((withUrl ? N(r.url) + " " : "") + N(r.verb) + " " + N(r.resource) + " " + N(r.args));
    }
    ctl.ClearRecords();
    return lines;
  }
  // The diagnostics last published: "severity line: message".
  std::vector<std::string> Shown() {
    std::vector<json> published = program->wire.Taken("textDocument/publishDiagnostics");
    std::vector<std::string> lines;
    if (published.empty()) return {"nothing published"};
    for (const json& d : published.back()["diagnostics"]) {
      lines.push_back(std::to_string(d["severity"].get<int>()) + " " +
                      std::to_string(d["range"]["start"]["line"].get<int>()) + ": " + d["message"].get<std::string>());
    }
    return lines;
  }
  std::optional<SyncBase> Base(const std::string& key) {
    CSidecar sidecar(root);
    std::string why;
    sidecar.Load(why);
    return sidecar.Find(key);
  }
  std::vector<std::string> Backups() {
    std::vector<std::string> texts;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(root / ".robkorvo-lsp" / "backup" / "T_ROB1", ec))
      texts.push_back(Read(e.path()));
    return texts;
  }

  ScriptedController ctl;
  std::shared_ptr<ScriptedFolderStore> store = std::make_shared<ScriptedFolderStore>();
  ScratchFolder folder;
  fs::path root;
  std::string uri;
  std::unique_ptr<Program> program;
  int lastId = 0;
  int files = 0;
  int version = 1;
};

TEST_F(SyncServiceTest, OpenReadsTextAndCountOnceAndStoresTheBase) {
  Open(kText, 12);
  EXPECT_EQ(std::vector<std::string>{"Get Text "}, Sent());
  EXPECT_EQ(std::vector<std::string>{}, Shown());
  ASSERT_TRUE(Base("T_ROB1/M"));
  EXPECT_EQ(12u, Base("T_ROB1/M")->cc);
}

// A save after a clean open: what is sent, what the copy shows, and what
// becomes of the file, the backups and the base.
TEST_F(SyncServiceTest, SavePushesHunksLastFirstAndReadsBack) {
  const std::string saved = "MODULE M\n  VAR num a := 10;\n  VAR num b := 2;\n  VAR num c := 3;\nENDMODULE\n";
  const std::string other =
      "MODULE M\n  VAR num z := 0;\n  VAR num a := 10;\n  VAR num b := 2;\n  VAR num c := 3;\nENDMODULE\n";
  const std::string kLast =
      "Set TextRange -InsMode Before -BegPos 4,0 -EndPos 4,0 -QMode Try -Text 18   VAR num c := 3;\n";
  const std::string kHeldAnother = "3 0: the controller holds another text than the one saved (count ";
  const std::string kHeldAnotherEnd = "; the saved text is backed up and the file holds the controller's";
  const std::string kFirst = "Set TextRange -InsMode Before -BegPos 2,16 -EndPos 2,16 -QMode Try -Text 1 0";
  const struct {
    const char* name;
    std::vector<std::pair<std::string, HRESULT>> edits;  // the answers to the edits
    std::string readBack;
    ULONG readBackCc;
    std::vector<std::string> sent;
    std::vector<std::string> shown;
    std::string file;                  // the working copy afterwards
    std::vector<std::string> backups;  // the texts backed up
    ULONG baseCc;
    std::vector<std::string> actions;
  } cases[] = {
      {"pushed",
       {{"-CC 13", S_OK}, {"-CC 14", S_OK}},
       saved,
       14,
       {"Get ChangeCount ", kLast, kFirst, "Get Text "},
       {},
       saved,
       {},
       14,
       {}},
      // Nothing is sent after the refused edit but the read-back.
      {"Try refused",
       {{"the statement is not complete", kRefused}},
       kText,
       12,
       {"Get ChangeCount ", kLast, "Get Text "},
       {"3 0: not yet on the controller (count 12); save to write it",
        "1 3: refused by the controller: the statement is not complete"},
       saved,
       {},
       12,
       {"Write with Force"}},
      // The controller keeps another text than the one pushed: the saved
      // text goes to the backups, the controller's into the file.
      {"normalised",
       {{"-CC 13", S_OK}, {"-CC 14", S_OK}},
       "MODULE M\n  VAR num a := 10;\n  VAR num b := 2;\n  VAR num c := 3;\nENDMODULE",
       14,
       {"Get ChangeCount ", kLast, kFirst, "Get Text "},
       {kHeldAnother + "14)" + kHeldAnotherEnd},
       "MODULE M\n  VAR num a := 10;\n  VAR num b := 2;\n  VAR num c := 3;\nENDMODULE",
       {saved},
       14,
       {}},
      // Another writer slipped in between the count check and the edits.
      {"count jumped",
       {{"-CC 14", S_OK}, {"-CC 15", S_OK}},
       other,
       15,
       {"Get ChangeCount ", kLast, kFirst, "Get Text "},
       {kHeldAnother + "15)" + kHeldAnotherEnd},
       other,
       {saved},
       15,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write(Path(), kText);
    Open(kText, 12);
    Sent();
    Shown();
    ctl.Answer(OLESTR("-CC 12"));
    for (const auto& [answer, hr] : c.edits) ctl.Answer(W(answer), hr);
    AnswerText(c.readBack, c.readBackCc);
    Save(saved);
    EXPECT_EQ(c.sent, Sent());
    EXPECT_EQ(c.shown, Shown());
    EXPECT_EQ(c.file, Read(Path()));
    EXPECT_EQ(c.backups, Backups());
    ASSERT_TRUE(Base("T_ROB1/M"));
    EXPECT_EQ(c.baseCc, Base("T_ROB1/M")->cc);
    EXPECT_EQ(c.actions, Titles());
    EXPECT_EQ(0u, ctl.UnusedAnswers());
    Notify("textDocument/didClose", {{"textDocument", {{"uri", uri}}}});
    fs::remove_all(root / ".robkorvo-lsp" / "backup");
  }
}

TEST_F(SyncServiceTest, AConflictPushesNothingUntilWriteThisCopy) {
  const std::string theirs = "MODULE M\n  ! Theirs.\n  VAR num a := 1;\n  VAR num b := 2;\nENDMODULE\n";
  Open(theirs, 13);  // the file is the text before, and no base: a conflict
  EXPECT_EQ(std::vector<std::string>{"Get Text "}, Sent());
  EXPECT_EQ(std::vector<std::string>{"2 0: changed on the controller (count 13) and in this copy since they last "
                                     "agreed; saving does not write it"},
            Shown());
  const std::string saved = "MODULE M\n  VAR num a := 1;\n  VAR num b := 5;\nENDMODULE\n";
  ctl.Answer(OLESTR("-CC 13"));
  Save(saved);
  EXPECT_EQ(std::vector<std::string>{"Get ChangeCount "}, Sent());
  const json actions = Actions();
  ASSERT_EQ(3u, actions.size());
  // The file gone, a buffer edited since the save never goes in its place.
  fs::remove(Path());
  Notify("textDocument/didChange", {{"textDocument", {{"uri", uri}, {"version", ++version}}},
                                    {"contentChanges", {{{"text", saved + "  ! unsaved\n"}}}}});
  program->wire.Taken("window/showMessage");
  Request("workspace/executeCommand", actions[1]["command"]);
  EXPECT_EQ(std::vector<std::string>{}, Sent());
  ASSERT_EQ(1u, program->wire.Taken("window/showMessage").size());
  Write(Path(), saved);
  AnswerText(theirs, 13);
  ctl.Answer(OLESTR("-CC 14"));
  ctl.Answer(OLESTR("-CC 15"));
  AnswerText(saved, 15);
  Request("workspace/executeCommand", actions[1]["command"]);
  EXPECT_EQ((std::vector<std::string>{
                "Get Text ",
                "Set TextRange -InsMode Replace -BegPos 4,15 -EndPos 4,15 -QMode Try -Text 1 5",
                "Set TextRange -InsMode Replace -BegPos 2,0 -EndPos 2,11 -QMode Try -Text 0 ",
                "Get Text ",
            }),
            Sent());
  EXPECT_EQ(std::vector<std::string>{}, Shown());
  EXPECT_EQ(15u, Base("T_ROB1/M")->cc);
}

// A saved file that cannot be read: the buffer stands in for it as it was
// when the save was told, never with the edits made after it.
TEST_F(SyncServiceTest, ASaveWhoseFileCannotBeReadPushesTheBufferAsSaved) {
  Open(kText, 12);
  Sent();
  // The worker is held up a second by a read the folder lock keeps out once.
  ctl.Answer(W("another process has held the controller folder"), kBusy);
  AnswerText(kText, 12);
  program->wire.Send({{"jsonrpc", "2.0"},
                      {"id", ++lastId},
                      {"method", "workspace/executeCommand"},
                      {"params", {{"command", kCompareCommand}, {"arguments", {uri, 12}}}}});
  const std::string saved = "MODULE M\n  VAR num a := 1;\n  VAR num b := 3;\nENDMODULE\n";
  Notify("textDocument/didChange",
         {{"textDocument", {{"uri", uri}, {"version", ++version}}}, {"contentChanges", {{{"text", saved}}}}});
  fs::remove(Path());
  Notify("textDocument/didSave", {{"textDocument", {{"uri", uri}}}});
  Notify("textDocument/didChange", {{"textDocument", {{"uri", uri}, {"version", ++version}}},
                                    {"contentChanges", {{{"text", saved + "  ! typed after the save\n"}}}}});
  ctl.Answer(OLESTR("-CC 12"));
  ctl.Answer(OLESTR("-CC 13"));
  AnswerText(saved, 13);
  Actions();
  EXPECT_EQ((std::vector<std::string>{
                "Get Text ",
                "Get Text ",
                "Get ChangeCount ",
                "Set TextRange -InsMode Replace -BegPos 3,15 -EndPos 3,15 -QMode Try -Text 1 3",
                "Get Text ",
            }),
            Sent());
  EXPECT_EQ(13u, Base("T_ROB1/M")->cc);
}

// The editor saves again while a push is out: the read-back that finds the
// controller's text normalised leaves that newer file alone, in conflict,
// where it would have written the controller's text over it.
TEST_F(SyncServiceTest, ASaveDuringThePushIsNotOverwrittenByTheReadBack) {
  const std::string saved = "MODULE M\n  VAR num a := 10;\n  VAR num b := 2;\nENDMODULE\n";
  const std::string again = "MODULE M\n  VAR num a := 11;\n  VAR num b := 2;\nENDMODULE\n";
  Open(kText, 12);
  Sent();
  Shown();
  ctl.HoldAnswers(true);
  ctl.Answer(OLESTR("-CC 12"));
  ctl.Answer(OLESTR("-CC 13"));
  AnswerText("MODULE M\n  VAR num a := 10;\n  VAR num b := 2;\nENDMODULE", 13);
  Notify("textDocument/didChange",
         {{"textDocument", {{"uri", uri}, {"version", ++version}}}, {"contentChanges", {{{"text", saved}}}}});
  Write(Path(), saved);
  Notify("textDocument/didSave", {{"textDocument", {{"uri", uri}}}});
  // The count check is out (a hang guard, not a timing check): the save's
  // file has been read.
  for (int i = 0; i < 6000 && ctl.Requests().empty(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_FALSE(ctl.Requests().empty());
  Write(Path(), again);
  ctl.HoldAnswers(false);
  Actions();
  EXPECT_EQ(again, Read(Path()));
  EXPECT_EQ(std::vector<std::string>{saved}, Backups());
  const std::vector<std::string> shown = Shown();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ("2 0: ", shown[0].substr(0, 5)) << shown[0];
  EXPECT_EQ(12u, Base("T_ROB1/M")->cc);
}

// Taking the controller's text backs up the file as it is on disk, also when
// it was written without a save the server was told of.
TEST_F(SyncServiceTest, TakeBacksUpTheFileAsItIsOnDisk) {
  const std::string theirs = "MODULE M\n  ! Theirs.\n  VAR num a := 1;\n  VAR num b := 2;\nENDMODULE\n";
  Open(theirs, 13);
  const json actions = Actions();
  ASSERT_EQ(3u, actions.size());  // take, write this copy, compare
  const std::string written = "MODULE M\n  VAR num a := 7;\n  VAR num b := 2;\nENDMODULE\n";
  Write(Path(), written);
  Sent();
  AnswerText(theirs, 13);
  Request("workspace/executeCommand", actions[0]["command"]);
  EXPECT_EQ(std::vector<std::string>{"Get Text "}, Sent());
  EXPECT_EQ(std::vector<std::string>{written}, Backups());
  EXPECT_EQ(theirs, Read(Path()));
  EXPECT_EQ(std::vector<std::string>{}, Shown());
  EXPECT_EQ(13u, Base("T_ROB1/M")->cc);
}

// A working copy that cannot be rewritten keeps the copy in conflict and
// stores no base: the next session must not take the file for the
// controller's text.
TEST_F(SyncServiceTest, TakeThatCannotWriteTheFileStoresNoBase) {
  const std::string theirs = "MODULE M\n  ! Theirs.\n  VAR num a := 1;\n  VAR num b := 2;\nENDMODULE\n";
  Open(theirs, 13);
  const json actions = Actions();
  ASSERT_EQ(3u, actions.size());
  // A folder where the file was: no rename lands on it.
  fs::remove(Path());
  fs::create_directory(Path());
  Write(Path() / "in the way", "x");
  Sent();
  program->wire.Taken("window/showMessage");
  AnswerText(theirs, 13);
  Request("workspace/executeCommand", actions[0]["command"]);
  EXPECT_EQ(std::vector<std::string>{"Get Text "}, Sent());
  bool toldNotWritten = false;
  for (const json& m : program->wire.Taken("window/showMessage")) {
    toldNotWritten |= m["message"].get<std::string>().find("could not be written") != std::string::npos;
  }
  EXPECT_TRUE(toldNotWritten);
  EXPECT_EQ(std::vector<std::string>{"2 0: changed on the controller (count 13) and in this copy since they last "
                                     "agreed; saving does not write it"},
            Shown());
  EXPECT_FALSE(Base("T_ROB1/M"));
  fs::remove_all(Path());
}

// The controller renamed the module on a save: the rest of the push, the
// read-back and later saves go to the new URL, in this session and the
// next, the base follows, the user is told, and the working copy keeps its
// name.
TEST_F(SyncServiceTest, AModuleTheControllerRenamesIsFollowed) {
  Open(kText, 12);
  Sent();
  const std::string saved = "MODULE N2\n  VAR num a := 1;\n  VAR num b := 2;\n  VAR num c := 3;\nENDMODULE\n";
  ctl.Answer(OLESTR("-CC 12"));
  ctl.Answer(OLESTR("-CC 13"));
  ctl.Answer(OLESTR("-NewModuleName N2 -CC 14"));
  AnswerText(saved, 14);
  Save(saved);
  const std::string kNew = "/VC1/KORVO/T_ROB1/N2 ";
  EXPECT_EQ((std::vector<std::string>{
                kUrl + " Get ChangeCount ",
                kUrl + " Set TextRange -InsMode Before -BegPos 4,0 -EndPos 4,0 -QMode Try -Text 18   VAR num c := 3;\n",
                kUrl + " Set TextRange -InsMode Replace -BegPos 1,7 -EndPos 1,7 -QMode Try -Text 2 N2",
                kNew + "Get Text ",
            }),
            Sent(true));
  const std::vector<json> told = program->wire.Taken("window/showMessage");
  ASSERT_EQ(1u, told.size());
  EXPECT_NE(std::string::npos,
            told[0]["message"].get<std::string>().find("renamed " + kUrl + " to /VC1/KORVO/T_ROB1/N2"))
      << told[0];
  EXPECT_EQ(std::vector<std::string>{}, Shown());
  EXPECT_FALSE(Base("T_ROB1/M"));
  ASSERT_TRUE(Base("T_ROB1/N2"));
  EXPECT_EQ(14u, Base("T_ROB1/N2")->cc);
  EXPECT_EQ(saved, Read(Path()));
  EXPECT_FALSE(fs::exists(root / "T_ROB1" / "N2.korvo"));

  // Closed and opened again, the copy still writes the renamed module.
  Notify("textDocument/didClose", {{"textDocument", {{"uri", uri}}}});
  AnswerText(saved, 14);
  Open(saved, 14);
  EXPECT_EQ(std::vector<std::string>{kNew + "Get Text "}, Sent(true));
  EXPECT_EQ(std::vector<std::string>{}, Shown());

  // A new server on the root: the sidecar binds the copy to the renamed
  // module, for the open and the save.
  Stop();
  Sent();
  Start();
  Open(saved, 14);
  EXPECT_EQ(std::vector<std::string>{kNew + "Get Text "}, Sent(true));
  EXPECT_EQ(std::vector<std::string>{}, Shown());
  const std::string again = "MODULE N2\n  VAR num a := 1;\n  VAR num b := 2;\n  VAR num c := 4;\nENDMODULE\n";
  ctl.Answer(OLESTR("-CC 14"));
  ctl.Answer(OLESTR("-CC 15"));
  AnswerText(again, 15);
  Save(again);
  EXPECT_EQ((std::vector<std::string>{
                kNew + "Get ChangeCount ",
                kNew + "Set TextRange -InsMode Replace -BegPos 4,15 -EndPos 4,15 -QMode Try -Text 1 4",
                kNew + "Get Text ",
            }),
            Sent(true));
  EXPECT_EQ(std::vector<std::string>{}, Shown());
  EXPECT_FALSE(Base("T_ROB1/M"));
  EXPECT_EQ(15u, Base("T_ROB1/N2")->cc);
  EXPECT_EQ(again, Read(Path()));
  EXPECT_FALSE(fs::exists(root / "T_ROB1" / "N2.korvo"));
}

}  // namespace
