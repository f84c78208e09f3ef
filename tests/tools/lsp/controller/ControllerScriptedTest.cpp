// The controller layer's exact requests, and what only a real controller
// does (a refused Try edit, a new module name, a count that moves during a
// batch), through the scripted connection.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "connection/scripted/ComInit.h"
#include "connection/scripted/ScriptedController.h"
#include "connection/scripted/ScriptedFolderStore.h"
#include "tests/tools/lsp/controller/LinkFixture.h"
#include "tools/client/Session.h"
#include "tools/lsp/controller/CallBatch.h"

namespace {

using namespace lsp;
using namespace lsp_test;

// Checks which requests a ModuleHandle or a CallBatch sends and how it turns the answers into
// results. A test queues its answers in the order the requests will take them, makes the call, and
// then compares the recorded requests as text. Where it has to look at requests that are still
// waiting, it holds the answers back and makes the call on a second thread. The last test refuses
// the connection, so it sets up its controller and link without the fixture.
const std::string kUrl = "/VC1/KORVO/T_ROB1/M";
// The cast is needed because the literal does not fit the signed HRESULT. As the result of a
// lookup this code has to end as Outcome::Nothing.
constexpr HRESULT kNotThere = static_cast<HRESULT>(0x8004020C);
// Also a failure code, but this one has to end as Outcome::Failed and be kept in the status.
constexpr HRESULT kRefused = static_cast<HRESULT>(0x80040207);

class ScriptedLinkTest : public ::testing::Test {
 protected:
  // The controller is set up before the link starts and the module binds. Registration is checked
  // first, so that a failure there shows as itself and not as a failed start.
  void SetUp() override {
    ASSERT_EQ(S_OK, ctl.RegistrationResult());
    ctl.SetAsync(true);
    ctl.SetFileStore(store);
    std::string why;
    ASSERT_TRUE(link.Start({"", "", true, HostPath(ROB_COMPONENT_PATH), 8}, why)) << why;
    module = link.Module(kUrl);
    ASSERT_TRUE(module->Bound()) << module->BindStatus().text;
  }
  // The handle is released before the wait, so the controller goes idle with no module of the
  // fixture still in use.
  void TearDown() override {
    module.reset();
    ctl.WaitIdle();
  }
  // Until n requests went out; a hang guard, not a timing check.
  void AwaitRequests(size_t n) {
    // When the time runs out the loop just ends without a failure; the caller's own expectations
    // then report the missing requests.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ctl.Requests().size() < n && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // "verb resource args" of every request since the last look.
  std::vector<std::string> Sent() {
    std::vector<std::string> lines;
    // The blank before the arguments stays even when there are none, which is why "Get Text " and
    // "Get ChangeCount " end in one in the expectations.
    for (const ScriptedRequest& r : ctl.Requests()) lines.push_back(N(r.verb) + " " + N(r.resource) + " " + N(r.args));
    // Clearing makes each look start afresh. Reading and clearing are two steps, so call this once
    // the calls under test have returned.
    ctl.ClearRecords();
    return lines;
  }

  // Declared first and so destroyed last, after the link and the store.
  ScriptedController ctl;
  std::shared_ptr<ScriptedFolderStore> store = std::make_shared<ScriptedFolderStore>();
  ControllerLink link;
  std::shared_ptr<ModuleHandle> module;
};

TEST_F(ScriptedLinkTest, ReadTextTakesTextAndCountFromOneAnswer) {
  // The answer below holds no text, only a path; ReadText has to fetch the text from this file in
  // the store.
  ASSERT_TRUE(store->Write(OLESTR("(TEMP$)/T1"), "MODULE M\nENDMODULE\n"));
  ctl.Answer(OLESTR("-CC 12 -FilePath \"(TEMP$)/T1\""));
  const TextRead read = module->ReadText();
  ASSERT_TRUE(read.status.Ok()) << read.status.text;
  EXPECT_EQ("MODULE M\nENDMODULE\n", N(read.text));
  EXPECT_EQ(12u, read.cc);
  // A single request: the count 12 comes with the text, so no other writer can get in between the
  // two.
  EXPECT_EQ(std::vector<std::string>{"Get Text "}, Sent());
}

TEST_F(ScriptedLinkTest, EditsSendTheirModeRangeAndForce) {
  // The number after -Text is the length of the text that follows, with a line break counted as
  // one: "x\n" is sent as 2. In the refused row cc and newName are not compared.
  const struct {
    const char* name;
    Edit edit;
    EditForce force;
    const char* answer;
    HRESULT result;
    const char* sent;
    Outcome outcome;
    ULONG cc;
    const char* newName;
  } cases[] = {
      {"replace",
       {EditMode::Replace, {{2, 2}, {2, 4}}, W("abc")},
       EditForce::Try,
       "-CC 8",
       S_OK,
       "Set TextRange -InsMode Replace -BegPos 2,2 -EndPos 2,4 -QMode Try -Text 3 abc",
       Outcome::Ok,
       8,
       ""},
      {"insert at the end point",
       {EditMode::InsertBefore, {{3, 0}, {3, 0}}, W("x\n")},
       EditForce::Try,
       "-CC 9",
       S_OK,
       "Set TextRange -InsMode Before -BegPos 3,0 -EndPos 3,0 -QMode Try -Text 2 x\n",
       Outcome::Ok,
       9,
       ""},
      {"insert after",
       {EditMode::InsertAfter, {{1, 8}, {1, 8}}, W("y")},
       EditForce::Force,
       "-CC 10",
       S_OK,
       "Set TextRange -InsMode After -BegPos 1,8 -EndPos 1,8 -QMode Force -Text 1 y",
       Outcome::Ok,
       10,
       ""},
      {"renamed",
       {EditMode::Replace, {{1, 7}, {1, 7}}, W("N")},
       EditForce::Try,
       "-NewModuleName N -CC 11",
       S_OK,
       "Set TextRange -InsMode Replace -BegPos 1,7 -EndPos 1,7 -QMode Try -Text 1 N",
       Outcome::Ok,
       11,
       "N"},
      {"Try refused",
       {EditMode::Replace, {{2, 0}, {2, 3}}, W("IF")},
       EditForce::Try,
       "the statement is not complete",
       kRefused,
       "Set TextRange -InsMode Replace -BegPos 2,0 -EndPos 2,3 -QMode Try -Text 2 IF",
       Outcome::Failed,
       0,
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ctl.Answer(W(c.answer), c.result);
    const EditResult result = module->ApplyEdit(c.edit, c.force);
    EXPECT_EQ(c.outcome, result.status.outcome) << result.status.text;
    // Sent clears the record, so each row sees its own request and nothing from the row before.
    EXPECT_EQ(std::vector<std::string>{c.sent}, Sent());
    if (c.outcome == Outcome::Ok) {
      EXPECT_EQ(c.cc, result.cc);
      EXPECT_EQ(c.newName, N(result.newModuleName));
    } else {
      // A refused edit has to keep both the controller's code and its wording, so that the caller
      // can show why.
      EXPECT_EQ(c.result, result.status.hr);
      EXPECT_NE(std::string::npos, result.status.text.find(c.answer)) << result.status.text;
    }
  }
}

TEST_F(ScriptedLinkTest, ABatchEndsWithTheCountThatDescribesItsAnswers) {
  // The text was read at 12; another writer raised the count during the
  // batch, so the caller sees 13 and drops the answers.
  ctl.Answer(OLESTR("#2;slot;/VC1/KORVO/T_ROB1/M/slot;VAR;1;0;0;/VC1/KORVO/num;num;0;0;0;0;0;"));
  // The first four numbers are the range of the declaration, 4,2 to 4,19.
  ctl.Answer(OLESTR("4 2 4 19 4 18 4 18"));
  // Two counts are asked for, one for the module of the query and one for the owner of the
  // declaration. Both are 13 because slot is declared in M itself.
  ctl.Answer(OLESTR("-CC 13"));
  ctl.Answer(OLESTR("-CC 13"));
  const DefinitionResult d = module->Definition({8, 4});
  ASSERT_TRUE(d.status.Ok()) << d.status.text;
  EXPECT_EQ(kUrl, d.moduleUrl.value_or(""));
  EXPECT_EQ("4,2 4,19", RangeText(d.range));
  EXPECT_EQ(13u, d.cc);
  EXPECT_EQ(13u, d.ownerCc);
  EXPECT_EQ((std::vector<std::string>{"Get Symbol -Pos 8,4", "Get SymbolDecl /VC1/KORVO/T_ROB1/M/slot",
                                      "Get ChangeCount ", "Get ChangeCount "}),
            Sent());
}

TEST_F(ScriptedLinkTest, NothingThereIsAnEmptyAnswerNotAnError) {
  // The controller reports a failure code, yet the result is Nothing with the controller's text
  // kept. With no symbol there is no declaration to ask for, so just the count follows.
  ctl.Answer(OLESTR("no symbol at 1,0: MODULE is a keyword"), kNotThere);
  ctl.Answer(OLESTR("-CC 3"));
  const DefinitionResult d = module->Definition({1, 0});
  EXPECT_EQ(Outcome::Nothing, d.status.outcome);
  EXPECT_FALSE(d.moduleUrl.has_value());
  EXPECT_NE(std::string::npos, d.status.text.find("MODULE is a keyword")) << d.status.text;
  EXPECT_EQ((std::vector<std::string>{"Get Symbol -Pos 1,0", "Get ChangeCount "}), Sent());
}

TEST_F(ScriptedLinkTest, ACancelledRequestSendsNothingMore) {
  CancelFlag cancel;
  // Set before the call, so Hover has to look at the flag before its first request; no answer is
  // queued for it.
  cancel.Set();
  const HoverResult h = module->Hover({3, 4}, &cancel);
  EXPECT_EQ(Outcome::Cancelled, h.status.outcome);
  EXPECT_FALSE(h.found);
  EXPECT_EQ(std::vector<std::string>{}, Sent());
}

TEST_F(ScriptedLinkTest, ABatchSendsAllItsCallsBeforeItWaitsAndACancelEndsIt) {
  // No answer arrives before the cancel: the lookups and the count after
  // them went out together, the outline's calls never do.
  ctl.HoldAnswers(true);
  CancelFlag cancel;
  RangesResult r;
  std::thread asker([&] {
    // COM is initialized per thread, so the asking thread needs this of its own.
    ScopedComInit com;
    r = module->SelectionRanges({8, 4}, &cancel);
  });
  // Five object lookups and one count. With the answers held, a batch that waited after each call
  // would never get to six.
  AwaitRequests(6);
  cancel.Set();
  // The result is written by the other thread and may be read only after the join.
  asker.join();
  ctl.HoldAnswers(false);
  EXPECT_EQ(Outcome::Cancelled, r.status.outcome) << r.status.text;
  EXPECT_TRUE(r.ranges.empty());
  EXPECT_EQ((std::vector<std::string>{"Get Object -Pos 8,4 -Dest Inner", "Get Object -Pos 8,4 -Dest InnerStatement",
                                      "Get Object -Pos 8,4 -Dest Outer", "Get Object -Pos 8,4 -Dest Outer2",
                                      "Get Object -Pos 8,4 -Dest Statement", "Get ChangeCount "}),
            Sent());
}

TEST_F(ScriptedLinkTest, ABatchKeepsAtMostItsWindowOutAndUnpacksInTheOrderSent) {
  CSession session(link.Library(), true);
  ASSERT_TRUE(session.Open(8, kUrl));
  // Drops what opening the session may have recorded, so that the counts below cover the batch
  // alone.
  ctl.ClearRecords();
  // Eight more calls than the window holds, so some have to wait until earlier ones are answered.
  constexpr size_t kCalls = kCallsInFlight + 8;
  // The answers are numbered from 1 in the order they are given out, so call i has to end with the
  // count i + 1.
  for (size_t i = 0; i < kCalls; ++i) ctl.Answer(W("-CC " + std::to_string(i + 1)));
  ctl.HoldAnswers(true);
  // Sized in advance, because the calls keep references to its elements and growing the vector
  // would leave them dangling.
  std::vector<ULONG> counts(kCalls, 0);
  std::vector<Status> statuses;
  std::thread asker([&] {
    ScopedComInit com;
    const ControllerCall call(nullptr, nullptr, kCallDeadlineMs);
    CallBatch batch(call);
    IRobKorvoText* text = session.Text();
    for (ULONG& cc : counts) {
      // The first function sends the call and the second unpacks its answer. The answers are held,
      // so unpacking can come long after this turn of the loop; it therefore refers to the element
      // in the vector.
      batch.Add(
          "GetChangeCount", [&](RobInParams* rip) { return text->GetChangeCount(rip, &cc); },
          [text, &cc](VARIANT* answer) { return text->UnpackChangeCount(answer, &cc); });
    }
    // Statuses are read after this, when no call is still out.
    batch.Finish();
    for (size_t i = 0; i < kCalls; ++i) statuses.push_back(batch.At(i));
  });
  AwaitRequests(kCallsInFlight);
  // With no answer let through, no place in the window gets free, so the eight calls left over
  // have not gone out.
  EXPECT_EQ(kCallsInFlight, ctl.Requests().size());
  ctl.HoldAnswers(false);
  asker.join();
  EXPECT_EQ(kCalls, ctl.Requests().size());
  for (size_t i = 0; i < kCalls; ++i) {
    EXPECT_TRUE(statuses[i].Ok()) << i << ": " << statuses[i].text;
    EXPECT_EQ(i + 1, counts[i]) << i;
  }
}

TEST(ScriptedBinding, AHandleThatFailedToBindSaysWhyAndBindsWhenAskedAgain) {
  ScriptedController ctl;
  ScriptedOptions refuse;
  // Only the connection is refused. Starting the link still succeeds, and the failure shows when a
  // module is bound.
  refuse.getConnectionHr = E_FAIL;
  ctl.SetOptions(refuse);
  ControllerLink link;
  std::string why;
  ASSERT_TRUE(link.Start({"", "", true, HostPath(ROB_COMPONENT_PATH), 8}, why)) << why;
  std::shared_ptr<ModuleHandle> module = link.Module(kUrl);
  EXPECT_FALSE(module->Bound());
  EXPECT_EQ(Outcome::Failed, module->BindStatus().outcome);
  EXPECT_NE(std::string::npos, module->BindStatus().text.find("Init")) << module->BindStatus().text;
  // An unbound handle can still be called; the call reports a failure in its status.
  EXPECT_EQ(Outcome::Failed, module->ReadText().status.outcome);
  ctl.SetOptions(ScriptedOptions());
  // Asks the link by URL again and not the old handle, as the next request for the module would.
  EXPECT_TRUE(link.Module(kUrl)->Bound());
}

}  // namespace
