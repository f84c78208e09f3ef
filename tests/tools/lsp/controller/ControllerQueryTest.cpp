// The queries the editor features ask, answered by the embedded virtual
// controller on a working copy of the example, at real places of its
// modules, and where it has nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "connection/virtual/core/ControllerFolder.h"
#include "connection/virtual/core/DiskFile.h"
#include "tests/tools/lsp/controller/LinkFixture.h"

namespace {

using namespace lsp;
using namespace lsp_test;

// Compares the answers of ModuleHandle with tables of expected text, positions and outcomes. The
// suite starts one ControllerLink on a scratch copy, and its tests take module handles from that
// link by URL, so the expected positions hold as long as no test there edits a module. Results
// carry a status beside their data, and the tables check that "nothing here" comes back as an
// outcome of its own. The last test changes the deadline and blocks writes, so it builds a folder
// and link of its own.
const std::string kMain = "/VC1/KORVO/T_ROB1/MainModule";
const std::string kCellData = "/VC1/KORVO/T_ROB1/CellData";
// Must match the path T_ROB2/Broken.txt that SetUpTestSuite writes.
const std::string kBroken = "/VC1/KORVO/T_ROB2/Broken";

// Joins the ranges into one string, so a single comparison checks their number, order and bounds;
// an empty list gives an empty string.
std::string Ranges(const std::vector<ControllerRange>& ranges) {
  std::string out;
  for (const ControllerRange& r : ranges) out += (out.empty() ? "" : " | ") + RangeText(r);
  return out;
}

// One link for the whole suite: a working copy of the example, writable,
// with one module of its own that does not read.
class ExampleLinkTest : public ::testing::Test {
 protected:
  // The broken module is written before the link starts, so the folder is complete when the
  // controller first sees it.
  static void SetUpTestSuite() {
    folder = new ScratchFolder();
    const fs::path copy = ExampleCopy(*folder);
    Write(copy / "T_ROB2" / "Broken.txt", "MODULE Broken\n  PROC p()\n    x := ;\n  ENDPROC\nENDMODULE\n");
    link = new ControllerLink();
    std::string why;
    ASSERT_TRUE(link->Start({copy.string(), "", false, HostPath(ROB_COMPONENT_PATH), 8}, why)) << why;
  }
  // The link goes first because it works on the copy that lives in the folder.
  static void TearDownTestSuite() {
    delete link;
    delete folder;
  }
  // Uses EXPECT because a fatal gtest assertion cannot return from a function with a result. A
  // failed bind is therefore reported, but the handle still comes back and the test runs on.
  std::shared_ptr<ModuleHandle> Module(const std::string& url) {
    std::shared_ptr<ModuleHandle> m = link->Module(url);
    EXPECT_TRUE(m->Bound()) << m->BindStatus().text;
    return m;
  }

  // Static because gtest builds a new fixture object for each test, while the link and its folder
  // have to outlive them all.
  static ScratchFolder* folder;
  static ControllerLink* link;
};

ScratchFolder* ExampleLinkTest::folder = nullptr;
ControllerLink* ExampleLinkTest::link = nullptr;

TEST_F(ExampleLinkTest, DefinitionGoesToTheDeclarationInItsOwnersText) {
  // Lines count from 1 and columns from 0, and the end column is part of the range. The module
  // ends at 34,8, so 40,0 lies past it.
  const struct {
    ControllerPosition at;
    Outcome outcome;
    const char* module;
    const char* range;
  } cases[] = {
      {{9, 17}, Outcome::Ok, "/VC1/KORVO/T_ROB1/CellData", "6,2 6,28"},       // trayColumns
      {{11, 6}, Outcome::Ok, "/VC1/KORVO/T_ROB1/MainModule", "26,2 33,8"},    // LayPart
      {{30, 13}, Outcome::Ok, "/VC1/KORVO/T_ROB1/MainModule", "27,4 27,19"},  // target
      {{20, 24}, Outcome::Nothing, "", ""},                                   // fast: built in
      {{1, 0}, Outcome::Nothing, "", ""},                                     // a keyword
      {{40, 0}, Outcome::Nothing, "", ""},                                    // past the end
  };
  auto main = Module(kMain);
  // Read once before the queries. Nothing edits the module in between, so each result has to carry
  // this same count, also where nothing was found.
  const ULONG cc = main->ChangeCount().cc;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.at.line) + "," + std::to_string(c.at.column));
    const DefinitionResult d = main->Definition(c.at);
    EXPECT_EQ(c.outcome, d.status.outcome) << d.status.text;
    EXPECT_EQ(c.module, d.moduleUrl.value_or(""));
    // The range is compared only where there is a module URL, since without one there is no text
    // it could refer to.
    EXPECT_EQ(c.range, d.moduleUrl ? RangeText(d.range) : "");
    EXPECT_EQ(cc, d.cc);
  }
}

TEST_F(ExampleLinkTest, HoverNamesTheDeclarationAndItsFacts) {
  // On a call the range takes in more than the name: TrayPose has 8 characters, but its range runs
  // from column 14 through 28 and encloses the argument at 23 through 27. The two rows without a
  // declaration leave their other columns unused.
  const struct {
    const char* module;
    ControllerPosition at;
    bool found;
    const char* declaration;
    const char* kind;
    const char* storage;
    const char* value;  // null: none
    const char* signature;
    const char* range;
  } cases[] = {
      {"MainModule", {3, 12}, true, "PERS num partsDone", "persistent", "loaded", "0", nullptr, "3,2 3,25"},
      {"MainModule",
       {11, 6},
       true,
       "PROC LayPart(num index)",
       "procedure",
       "loaded",
       nullptr,
       "LayPart(num index)",
       "11,6 11,18"},
      {"MainModule",
       {28, 14},
       true,
       "FUNC pose TrayPose(num index)",
       "function",
       "loaded",
       nullptr,
       "TrayPose(num index)",
       "28,14 28,28"},
      {"MainModule", {10, 6}, true, "PROC TakePart()", "procedure", "loaded", nullptr, "TakePart()", "10,6 10,14"},
      {"MainModule", {28, 24}, true, "num index", "parameter", "", nullptr, nullptr, "28,23 28,27"},
      {"MainModule", {9, 17}, true, "CONST num trayColumns", "constant", "loaded", nullptr, nullptr, "9,17 9,27"},
      {"MainModule", {20, 24}, true, "CONST speed fast", "constant", "built-in", nullptr, nullptr, "20,24 20,27"},
      {"CellData",
       {3, 12},
       true,
       "PERS pose feederAbove",
       "persistent",
       "loaded",
       "[600,-200,400,0,180,0]",
       nullptr,
       "3,2 3,49"},
      {"MainModule", {1, 0}, false, "", "", "", nullptr, nullptr, ""},
      {"MainModule", {6, 0}, false, "", "", "", nullptr, nullptr, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.module) + " " + std::to_string(c.at.line) + "," + std::to_string(c.at.column));
    // The handle is fetched per row because the table mixes two modules.
    const HoverResult h = Module("/VC1/KORVO/T_ROB1/" + std::string(c.module))->Hover(c.at);
    EXPECT_EQ(c.found, h.found) << h.status.text;
    EXPECT_EQ(c.found ? Outcome::Ok : Outcome::Nothing, h.status.outcome) << h.status.text;
    if (!c.found) continue;
    EXPECT_EQ(c.declaration, h.declaration);
    EXPECT_EQ(c.kind, h.kind);
    EXPECT_EQ(c.storage, h.storage);
    // Presence and content are checked apart, because value_or("") alone could not tell a missing
    // value from an empty one. The signature below is treated the same way.
    EXPECT_EQ(c.value != nullptr, h.value.has_value());
    EXPECT_EQ(c.value != nullptr ? c.value : "", h.value.value_or(""));
    EXPECT_EQ(c.signature != nullptr, h.signature.has_value());
    EXPECT_EQ(c.signature != nullptr ? c.signature : "", h.signature.value_or(""));
    EXPECT_EQ(c.range, RangeText(h.range));
  }
}

TEST_F(ExampleLinkTest, SignatureLabelsTheCallAndItsActiveParameter) {
  const struct {
    ControllerPosition at;
    bool found;
    const char* label;
    size_t active;
  } cases[] = {
      {{29, 17}, true, "Lift(pose p, num height)", 0},
      {{29, 24}, true, "Lift(pose p, num height)", 1},
      {{29, 4}, true, "Travel(pose ToPoint, speed Speed)", 0},
      {{29, 30}, true, "Travel(pose ToPoint, speed Speed)", 1},
      {{11, 6}, true, "LayPart(num index)", 0},
      {{8, 4}, false, "", 0},
  };
  auto main = Module(kMain);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.at.line) + "," + std::to_string(c.at.column));
    const SignatureResult s = main->Signature(c.at);
    EXPECT_EQ(c.found, s.found) << s.status.text;
    if (!c.found) {
      EXPECT_EQ(Outcome::Nothing, s.status.outcome);
      continue;
    }
    EXPECT_EQ(c.label, N(s.label));
    // A missing active parameter turns into 99, which no row expects, so it cannot pass for
    // parameter 0.
    EXPECT_EQ(c.active, s.active.value_or(99));
    // Each parameter's place in the label names it.
    for (const auto& p : s.parameters) EXPECT_LT(p.first, p.second);
  }
  const SignatureResult lift = main->Signature({29, 17});
  // Fatal, because the lines below index both parameters.
  ASSERT_EQ(2u, lift.parameters.size());
  // Label offsets are half open, unlike ranges in module text: "pose p" starts at 5 and ends at
  // 11, so the length is simply second minus first, 6.
  EXPECT_EQ("pose p",
            N(lift.label.substr(lift.parameters[0].first, lift.parameters[0].second - lift.parameters[0].first)));
  EXPECT_EQ("num height",
            N(lift.label.substr(lift.parameters[1].first, lift.parameters[1].second - lift.parameters[1].first)));
}

TEST_F(ExampleLinkTest, SelectionRangesNestStrictlyOutToTheModule) {
  // The innermost range comes first and the whole module last. A step that repeated the range
  // before it would show up as an extra entry in the string.
  const struct {
    ControllerPosition at;
    const char* ranges;
  } cases[] = {
      {{9, 17}, "9,17 9,27 | 9,17 9,38 | 9,10 9,38 | 9,4 14,11 | 7,2 17,8 | 1,0 34,8"},
      {{3, 12}, "3,2 3,25 | 1,0 34,8"},
      {{40, 0}, ""},
  };
  auto main = Module(kMain);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.at.line) + "," + std::to_string(c.at.column));
    const RangesResult r = main->SelectionRanges(c.at);
    EXPECT_EQ(c.ranges, Ranges(r.ranges)) << r.status.text;
    // The first character of the expected string decides: an empty string means that the outcome
    // has to be Nothing.
    EXPECT_EQ(*c.ranges ? Outcome::Ok : Outcome::Nothing, r.status.outcome) << r.status.text;
  }
}

TEST_F(ExampleLinkTest, FoldingRangesAreRoutinesDataAndStatements) {
  const RangesResult main = Module(kMain)->FoldingRanges();
  ASSERT_TRUE(main.status.Ok()) << main.status.text;
  EXPECT_EQ("3,2 5,30 | 7,2 17,8 | 8,4 16,19 | 19,2 24,8 | 20,4 23,28 | 26,2 33,8 | 28,4 32,33", Ranges(main.ranges));
}

TEST_F(ExampleLinkTest, ReadabilitySaysWhereAModuleStopsReading) {
  const ReadabilityResult reads = Module(kMain)->Readability();
  ASSERT_TRUE(reads.status.Ok()) << reads.status.text;
  EXPECT_TRUE(reads.reads);
  const ReadabilityResult broken = Module(kBroken)->Readability();
  // The status tells whether the question was answered, not whether the module reads, so it is Ok
  // for the broken module too.
  ASSERT_TRUE(broken.status.Ok()) << broken.status.text;
  EXPECT_FALSE(broken.reads);
  EXPECT_EQ(3, broken.where.line);
  EXPECT_EQ(9, broken.where.column);
  EXPECT_FALSE(broken.message.empty());
}

TEST_F(ExampleLinkTest, TheLinkKeepsTheModulesUsedLast) {
  // Asks the link directly, past the fixture's check that the module is bound. Holding this
  // pointer also keeps the old handle alive, so a new one cannot get the same address and pass for
  // it below.
  auto first = link->Module("/VC1/KORVO/T_ROB1/Kept0");
  for (int i = 1; i <= 70; ++i) link->Module("/VC1/KORVO/T_ROB1/Kept" + std::to_string(i));
  EXPECT_EQ(ControllerLink::kModulesKept, link->ModulesHeld());
  EXPECT_NE(first, link->Module("/VC1/KORVO/T_ROB1/Kept0"));
  // Kept70 was in use just before, so it is still held and both lookups have to give the same
  // handle.
  EXPECT_EQ(link->Module("/VC1/KORVO/T_ROB1/Kept70"), link->Module("/VC1/KORVO/T_ROB1/Kept70"));
}

// Another process holds the folder: a write waits for the lock, and the
// wait ends at the deadline or at a cancel, each an outcome of its own.
TEST(HeldFolder, AWaitEndsAtTheDeadlineOrAtACancel) {
  ScratchFolder folder;
  const fs::path copy = ExampleCopy(folder);
  ControllerLink link;
  std::string why;
  ASSERT_TRUE(link.Start({copy.string(), "", false, HostPath(ROB_COMPONENT_PATH), 8}, why)) << why;
  std::shared_ptr<ModuleHandle> main = link.Module(kMain);
  ASSERT_TRUE(main->Bound()) << main->BindStatus().text;
  vc::Dir dir;
  ASSERT_TRUE(dir.Open(copy, &why)) << why;
  // A second lock object on the same lock file plays the other process. It is acquired after the
  // handle has bound, so the edits below are what meets the held folder.
  vc::FolderLock other;
  bool missing = false;
  ASSERT_TRUE(other.Open(dir, vc::kLockFile, true, &missing, &why)) << why;
  ASSERT_TRUE(other.Acquire(0, &why)) << why;
  const Edit edit{EditMode::InsertBefore, {{2, 0}, {2, 0}}, W("  ! held\n")};

  // Short, so that the first edit runs into the deadline quickly.
  link.SetDeadlineMs(200);
  const EditResult late = main->ApplyEdit(edit, EditForce::Try);
  EXPECT_EQ(Outcome::TimedOut, late.status.outcome) << late.status.text;
  EXPECT_NE(std::string::npos, late.status.text.find("no answer in")) << late.status.text;

  // Back to the normal deadline, so that the cancel after about 100 ms comes first and not another
  // timeout.
  link.SetDeadlineMs(kCallDeadlineMs);
  CancelFlag cancel;
  // ApplyEdit blocks the test's own thread, so the flag has to be set from a second one.
  std::thread reader([&cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    cancel.Set();
  });
  const EditResult cancelled = main->ApplyEdit(edit, EditForce::Try, &cancel);
  // The thread refers to the local flag and must be joined before either is destroyed.
  reader.join();
  EXPECT_EQ(Outcome::Cancelled, cancelled.status.outcome) << cancelled.status.text;
  other.Release();
}

}  // namespace
