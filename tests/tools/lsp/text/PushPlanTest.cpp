/*
 * Checks how a push from a saved text to the controller's text is planned: nothing to do, a list
 * of edits, or the whole module. A table pins the kind, the reason and each edit's exact position.
 * Edit plans are then replayed on the controller's text by a small model of the controller, which
 * must give the saved text unit for unit. Generated text pairs go through the same replay, so
 * edits that look right but are out of order or off by one fail there.
 */
#include <gtest/gtest.h>

#include <vector>

#include "connection/common/Utf8.h"
#include "tests/tools/lsp/text/TextCases.h"
#include "tools/lsp/text/PushPlan.h"

namespace {

using lsp::PushKind;
using lsp::WholeReason;

// One expected edit with its range flattened: lines from 1, columns from 0, the last position
// included. The text is UTF-8 and is compared with the planned text after conversion.
struct Edit {
  RobReplaceMode mode;
  ULONG firstLine, firstCol, lastLine, lastCol;
  std::string text;
};

// The edits as the controller applies them, one after the other: lines from
// 1 ending after their LF, Replace {first, last} both included, InsertBefore
// the range's first position, InsertAfter its last character.
Utf16String Apply(Utf16String text, const std::vector<lsp::PushEdit>& edits) {
  for (const lsp::PushEdit& e : edits) {
    // Found anew for each edit, since the one before may have added or removed lines.
    std::vector<size_t> starts{0};
    for (size_t i = 0; i < text.size(); ++i)
      if (text[i] == u'\n') starts.push_back(i + 1);
    const auto at = [&](const RobPos& p) { return starts.at(p.line - 1) + p.col; };
    const size_t first = at(e.range.startPos);
    switch (e.mode) {
      case RobReplaceMode_ReplaceText:
        // The last position is included, hence the + 1: {2, 7} to {2, 7} in kModule replaces the
        // one unit at 19.
        text.replace(first, at(e.range.endPos) + 1 - first, e.text);
        break;
      case RobReplaceMode_InsertBefore:
        text.insert(first, e.text);
        break;
      case RobReplaceMode_InsertAfter:
        // After {3, 7}, the last LF of kModule at 29, the text goes in at 30.
        text.insert(at(e.range.endPos) + 1, e.text);
        break;
    }
  }
  return text;
}

const char kModule[] = "PROC main()\n  x := 1;\nENDPROC\n";
// With no LF at the end, the end point is {3, 7} and not {4, 0}.
const char kNoFinalLineEnd[] = "PROC main()\n  x := 1;\nENDPROC";

std::string ManyChanges() {
  std::string s;
  for (int i = 0; i < 200; ++i) s += (i % 3 == 0 && i < 195 ? "L" : "l") + std::to_string(i) + "\n";
  return s;
}
std::string ManyLines() {
  std::string s;
  for (int i = 0; i < 200; ++i) s += "l" + std::to_string(i) + "\n";
  return s;
}

TEST(PushPlan, Table) {
  struct Case {
    std::string what, controller, saved;
    int classVersion;
    // When true, even a one-character change goes as a whole; equal texts still give Nothing.
    bool controllerFolder;
    PushKind kind;
    WholeReason why;
    std::vector<Edit> edits;
  };
  const std::string m = kModule;
  // Text added at the very end depends on the coclass: from 5 it is inserted before the end point,
  // below that after the last character. With two hunks the later one comes first, so the earlier
  // one's position still holds.
  const Case cases[] = {
      {"equal", m, m, 5, false, PushKind::Nothing, WholeReason::None, {}},
      {"equal in the folder", m, m, 5, true, PushKind::Nothing, WholeReason::None, {}},
      {"a character",
       m,
       "PROC main()\n  x := 2;\nENDPROC\n",
       5,
       false,
       PushKind::Edits,
       WholeReason::None,
       {{RobReplaceMode_ReplaceText, 2, 7, 2, 7, "2"}}},
      {"a line inserted",
       m,
       "PROC main()\n  ! c\n  x := 1;\nENDPROC\n",
       1,
       false,
       PushKind::Edits,
       WholeReason::None,
       {{RobReplaceMode_InsertBefore, 2, 0, 2, 0, "  ! c\n"}}},
      {"a line dropped",
       m,
       "PROC main()\nENDPROC\n",
       5,
       false,
       PushKind::Edits,
       WholeReason::None,
       {{RobReplaceMode_ReplaceText, 2, 0, 2, 9, ""}}},
      {"two hunks, the last first",
       m,
       "PROC mine()\n  x := 1;\nENDPROC !\n",
       5,
       false,
       PushKind::Edits,
       WholeReason::None,
       {{RobReplaceMode_InsertBefore, 3, 7, 3, 7, " !"}, {RobReplaceMode_ReplaceText, 1, 6, 1, 8, "ine"}}},
      {"at the end, coclass 5",
       m,
       m + "! end\n",
       5,
       false,
       PushKind::Edits,
       WholeReason::None,
       {{RobReplaceMode_InsertBefore, 4, 0, 4, 0, "! end\n"}}},
      {"at the end, coclass 4",
       m,
       m + "! end\n",
       4,
       false,
       PushKind::Edits,
       WholeReason::None,
       {{RobReplaceMode_InsertAfter, 3, 7, 3, 7, "! end\n"}}},
      {"a final line end, coclass 6",
       kNoFinalLineEnd,
       m,
       6,
       false,
       PushKind::Edits,
       WholeReason::None,
       {{RobReplaceMode_InsertBefore, 3, 7, 3, 7, "\n"}}},
      {"a final line end, coclass 1",
       kNoFinalLineEnd,
       m,
       1,
       false,
       PushKind::Edits,
       WholeReason::None,
       {{RobReplaceMode_InsertAfter, 3, 6, 3, 6, "\n"}}},
      {"CR LF lines",
       "A\r\nB\r\n",
       "A\r\nBC\r\n",
       5,
       false,
       PushKind::Edits,
       WholeReason::None,
       {{RobReplaceMode_InsertBefore, 2, 1, 2, 1, "C"}}},
      {"a CR dropped",
       "A\r\nB\r\nC\r\n",
       "A\r\nB\nC\r\n",
       5,
       false,
       PushKind::Edits,
       WholeReason::None,
       {{RobReplaceMode_ReplaceText, 2, 1, 2, 1, ""}}},
      {"the controller's folder",
       m,
       "PROC main()\n  x := 2;\nENDPROC\n",
       5,
       true,
       PushKind::Whole,
       WholeReason::ControllerFolder,
       {}},
      {"65 hunks", ManyLines(), ManyChanges(), 5, false, PushKind::Whole, WholeReason::ManyHunks, {}},
      {"most changed", "a\nb\n", "x\ny\n", 5, false, PushKind::Whole, WholeReason::MostChanged, {}},
      {"into the empty module", "", "a\n", 1, false, PushKind::Whole, WholeReason::MostChanged, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const lsp::Text controller = T(c.controller), saved = T(c.saved);
    const lsp::PushPlan plan = lsp::PlanPush(controller, saved, c.classVersion, c.controllerFolder);
    EXPECT_EQ(plan.kind, c.kind);
    EXPECT_EQ(plan.why, c.why);
    // Must stop here on a mismatch, as the loop indexes both lists.
    ASSERT_EQ(plan.edits.size(), c.edits.size());
    for (size_t i = 0; i < c.edits.size(); ++i) {
      const lsp::PushEdit& got = plan.edits[i];
      const Edit& want = c.edits[i];
      EXPECT_EQ(got.mode, want.mode) << i;
      EXPECT_EQ(got.range.startPos.line, want.firstLine) << i;
      EXPECT_EQ(got.range.startPos.col, want.firstCol) << i;
      EXPECT_EQ(got.range.endPos.line, want.lastLine) << i;
      EXPECT_EQ(got.range.endPos.col, want.lastCol) << i;
      EXPECT_EQ(ToUtf8(got.text), want.text) << i;
    }
    // A whole plan carries no edits, so replaying it would leave the controller's text as it was.
    if (plan.kind == PushKind::Edits) {
      EXPECT_TRUE(Apply(controller.Units(), plan.edits) == saved.Units());
    }
  }
}

TEST(PushPlan, TheEditsInTheirOrderMakeTheSavedText) {
  size_t planned = 0;
  for (uint32_t seed = 0; seed < 300; ++seed) {
    const auto [c, d] = Pair(seed);
    const lsp::Text controller = T(c), saved = T(d);
    // Either side of the change in how text is added at the end.
    for (const int classVersion : {4, 5}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", coclass " + std::to_string(classVersion));
      const lsp::PushPlan plan = lsp::PlanPush(controller, saved, classVersion, false);
      if (plan.kind != PushKind::Edits) continue;
      // Counts plans, not pairs: one pair can add two.
      ++planned;
      ASSERT_TRUE(Apply(controller.Units(), plan.edits) == saved.Units());
    }
  }
  EXPECT_GT(planned, 100u);  // enough pairs go as edits for the property to be tried
}

}  // namespace
