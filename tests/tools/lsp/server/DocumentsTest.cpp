/*
 * Checks how editor changes turn into new document text and how a document's state turns into
 * published diagnostics. The first half opens a document, applies changes with UTF-16 positions,
 * and looks at the resulting text, sync state and due checks. The second half fills in a document
 * by hand, without the store, and compares the JSON built from it. Tables of small texts cover
 * line ends, surrogate pairs and positions that have to move between two texts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connection/common/Utf8.h"
#include "tools/lsp/server/Diagnostics.h"
#include "tools/lsp/server/Documents.h"

namespace {

using lsp::LspPosition;
using lsp::LspRange;

// The range counts only when whole is false. It is replaced by an empty optional otherwise, which
// is how Change is told to swap the full text.
struct Change {
  bool whole;
  LspRange range;
  std::string text;
};

TEST(Documents, ChangesMakeTheNextSnapshot) {
  struct Case {
    const char* name;
    std::string before;
    std::vector<Change> changes;
    std::string after;  // the text when applied
    bool applied;
  };
  // Deleting from 0,1 to 1,1 in "ab\r\ncd" takes "b\r\nc" and leaves "ad". The emoji is two UTF-16
  // units, so character 1 falls between its halves and the change is refused, while a position
  // past the end moves back to the end.
  const Case cases[] = {
      {"insert", "a\nb\n", {{false, {{1, 0}, {1, 0}}, "x\n"}}, "a\nx\nb\n", true},
      {"delete across CR LF", "ab\r\ncd", {{false, {{0, 1}, {1, 1}}, ""}}, "ad", true},
      {"each change on the one before",
       "abc",
       {{false, {{0, 3}, {0, 3}}, "\n"}, {false, {{1, 0}, {1, 0}}, "d"}},
       "abc\nd",
       true},
      {"whole text", "old", {{true, {}, "new"}}, "new", true},
      {"past the end is clamped", "a", {{false, {{5, 9}, {7, 0}}, "b"}}, "ab", true},
      {"inside a surrogate pair: dropped",
       "\xF0\x9F\x98\x80",
       {{false, {{0, 1}, {0, 1}}, "x"}},
       "\xF0\x9F\x98\x80",
       false},
      {"end before start: dropped", "abc", {{false, {{0, 2}, {0, 1}}, "x"}}, "abc", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lsp::Documents docs;
    lsp::Document d;
    d.uri = "file:///r/T/M.korvo";
    d.buffer = lsp::Text::FromUtf8(c.before);
    docs.Open(d);
    std::vector<std::pair<std::optional<LspRange>, Utf16String>> changes;
    for (const Change& change : c.changes) {
      changes.emplace_back(change.whole ? std::nullopt : std::optional<LspRange>(change.range), FromUtf8(change.text));
    }
    const auto due = std::chrono::steady_clock::now();
    EXPECT_EQ(docs.Change(d.uri, 2, changes, due), c.applied);
    EXPECT_EQ(docs.Get(d.uri)->buffer->ToUtf8(), c.after);
    // Asking at the very instant given to Change is enough to get the document back. A dropped
    // change leaves nothing due.
    EXPECT_EQ(docs.TakeDue(due).size(), c.applied ? 1u : 0u);  // the local checks follow a change
  }
  // A document that was never opened takes no change, not even one of the whole text.
  lsp::Documents none;
  EXPECT_FALSE(none.Change("file:///r/T/M.korvo", 1, {{std::nullopt, FromUtf8("x")}}, {}));
}

// The server rewrote the file under an open buffer: the editor's reload (a
// whole change to the file's text) is no conflict, an edit of the old text is.
TEST(Documents, AChangeAfterTheFileWasRewritten) {
  struct Case {
    const char* name;
    std::string change;
    lsp::SyncState state;
  };
  const Case cases[] = {
      {"the editor reloaded", "new\n", lsp::SyncState::Clean},
      {"an edit of the old text", "old\nmine\n", lsp::SyncState::Conflict},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lsp::Documents docs;
    lsp::Document d;
    d.uri = "file:///r/T/M.korvo";
    d.buffer = lsp::Text::FromUtf8("old\n");
    d.fileText = "new\n";
    // Together with fileText this says that the file holds "new" while the buffer still holds
    // "old", so the next change decides which of the two the editor follows.
    d.fileRewritten = true;
    docs.Open(d);
    ASSERT_TRUE(docs.Change(d.uri, 2, {{std::nullopt, FromUtf8(c.change)}}, {}));
    const lsp::Document got = *docs.Get(d.uri);
    EXPECT_EQ(got.state, c.state);
    EXPECT_EQ(got.notice.has_value(), c.state == lsp::SyncState::Conflict);
    // The mark lasts for one change, whichever way that change was judged.
    EXPECT_FALSE(got.fileRewritten);
  }
}

struct Shown {
  uint32_t line, character;
  int severity;
  std::string message;  // its start
};

TEST(Diagnostics, StateCharactersReadabilityAndRefusals) {
  struct Case {
    const char* name;
    std::string held, buffer;
    lsp::ControllerPosition stop;  // where the module stops reading, in held
    std::vector<Shown> shown;
  };
  // The stop counts lines from 1 and characters from 0, while diagnostics count both from 0: {2,
  // 5} is the semicolon and shows at 1,5. A line added above moves it to 2,5. If its own line was
  // changed, it falls back to the start of that line, 1,0.
  const Case cases[] = {
      {"stop on the same text", "a\nb := ;\n", "a\nb := ;\n", {2, 5}, {{1, 5, 1, "expected"}}},
      {"stop moved down by a line the buffer added",
       "a\nb := ;\n",
       "new\na\nb := ;\n",
       {2, 5},
       {{2, 5, 1, "expected"}}},
      {"stop in a changed line: at the change", "a\nb := ;\n", "a\nb :=  ;\n", {2, 5}, {{1, 0, 1, "expected"}}},
      {"a CR LF buffer over the LF text: the same place",
       "a\nb := ;\n",
       "a\r\nb := ;\r\n",
       {2, 5},
       {{1, 5, 1, "expected"}}},
      {"a character the module cannot hold",
       "a\n",
       "a\xE2\x86\x92\n",
       {0, 0},
       {{0, 1, 1, "U+2192 is not a character"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lsp::Document d;
    d.uri = "file:///r/T/M.korvo";
    d.version = 4;
    d.held = lsp::Text::FromUtf8(c.held);
    d.buffer = lsp::Text::FromUtf8(c.buffer);
    if (c.stop.line > 0) d.readability = lsp::ReadabilityStop{d.held, c.stop, "expected an expression"};
    const nlohmann::json got = lsp::DiagnosticsOf(d);
    EXPECT_EQ(got["uri"], d.uri);
    EXPECT_EQ(got["version"], 4);
    // Asserted, since the loop below indexes the diagnostics by the expected rows.
    ASSERT_EQ(got["diagnostics"].size(), c.shown.size());
    for (size_t i = 0; i < c.shown.size(); ++i) {
      const nlohmann::json& x = got["diagnostics"][i];
      EXPECT_EQ(x["range"]["start"]["line"], c.shown[i].line);
      EXPECT_EQ(x["range"]["start"]["character"], c.shown[i].character);
      EXPECT_EQ(x["severity"], c.shown[i].severity);
      EXPECT_EQ(x["message"].get<std::string>().rfind(c.shown[i].message, 0), 0u) << x["message"];
    }
  }
}

TEST(Diagnostics, TheSyncStateOnTheFirstLineAndRefusalsAtTheirHunk) {
  lsp::Document d;
  d.uri = "file:///r/T/M.korvo";
  d.buffer = lsp::Text::FromUtf8("a\nb\n");
  d.notice = lsp::Notice{lsp::Severity::Warning, "changed on the controller"};
  // The range is already in the buffer's zero-based lines, here the whole of line "b", and comes
  // out unchanged.
  d.refusals.push_back({{{1, 0}, {2, 0}}, lsp::Severity::Error, "refused by the controller: no"});
  const nlohmann::json got = lsp::DiagnosticsOf(d)["diagnostics"];
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0]["range"]["start"]["line"], 0);
  // The protocol numbers an error 1 and a warning 2. The notice comes before the refusals.
  EXPECT_EQ(got[0]["severity"], 2);
  EXPECT_EQ(got[1]["range"]["end"]["line"], 2);
  EXPECT_EQ(got[1]["message"], "refused by the controller: no");
}

}  // namespace
