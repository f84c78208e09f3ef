// The sync decisions: open, save, re-read, read-back and poll, as tables of
// (texts, counts, base) to (state, base, file, notice).
#include <gtest/gtest.h>

#include "tools/lsp/workspace/Decisions.h"

namespace lsp {
namespace {

// Checks what the server decides when a file is opened, saved, re-read, read back after a push, or
// polled. Each test is a table whose rows feed one Decide function with texts or hashes, counts, a
// base and a layout, and all but the save table are compared through Check. A, B and E are three
// differing texts; A is mostly the text both sides last shared. A SyncBase holds the count, the
// hash of the controller's text and the hash of the file's text, in that order, and the rows
// follow how it moves from one state to the next.
const std::string A = "MODULE M\n";
const std::string B = "MODULE M\n  x;\n";
const std::string E = "MODULE M\n  y;\n";
// A base keeps hashes and not texts, so the rows name the same three texts by these.
const Hash hA = TextHash(A), hB = TextHash(B), hE = TextHash(E);

using OptText = std::optional<ControllerText>;
using OptBase = std::optional<SyncBase>;
using OptString = std::optional<std::string>;
using OptSeverity = std::optional<Severity>;
// One name serves the text, base, string and severity columns alike, since nullopt converts to any
// optional.
const auto None = std::nullopt;

// What a decision is checked against.
struct Expect {
  SyncState state;
  // The base carried by the decision, not the one passed in: conflict and orphan rows expect none
  // even where they start from one.
  OptBase base;
  // The text to put in the working copy; None where the decision does not replace the file.
  OptString writeFile;
  // Only the severity is compared, so the wording can change without touching the tables.
  OptSeverity notice;
  // Left out by the rows that do not push. It is set in one row, the re-read where the count moved
  // but the text is still the base's.
  bool push = false;
  // Set only where the controller kept the saved text in another form, so that what the user wrote
  // is not lost.
  bool backup = false;
};

// Every part of the decision is compared, so a row that leaves a field out still demands its
// default.
void Check(const SyncDecision& d, const Expect& e) {
  EXPECT_EQ(d.state, e.state);
  EXPECT_EQ(d.base, e.base);
  EXPECT_EQ(d.writeFile, e.writeFile);
  EXPECT_EQ(d.notice.has_value(), e.notice.has_value());
  // Reached only when both sides have a notice; a notice on one side alone has already failed
  // above, and reading an empty optional is undefined.
  if (d.notice && e.notice) EXPECT_EQ(d.notice->severity, *e.notice);
  EXPECT_EQ(d.push, e.push);
  EXPECT_EQ(d.backupFile, e.backup);
  // No column is needed for this: the conflict actions are offered in the Conflict state and in no
  // other.
  EXPECT_EQ(d.conflictActions, e.state == SyncState::Conflict);
}

TEST(DecisionsTest, Open) {
  // The controller's characters as the bytes of its file, read as UTF-8.
  const std::string accented = "caf\xc3\xa9\n", replaced = "caf\xef\xbf\xbd\n";
  // The bytes C3 A9 taken one character each are two characters, which twoLatin spells in UTF-8 as
  // C3 83 C2 A9. Read as UTF-8 the same two bytes are the single é of oneAccent. In the pair
  // above, a lone E9 byte is no valid UTF-8 and turns into the replacement character EF BF BD.
  const std::string twoLatin = "\xc3\x83\xc2\xa9\n", oneAccent = "\xc3\xa9\n";
  // The base tells which side moved. From {5, hA, hA}, file B with controller A is Ahead, file A
  // with controller B is Behind and takes B into the file, and file B with controller E is a
  // Conflict. Hashes decide and not the order of the counts: a count of 2 after 5 over the same
  // text is still Ahead, with 2 as the new count.
  const struct {
    const char* what;
    std::string opened;
    // None means that the controller has no such module. Without a base the file is then New; with
    // one the module was there before, so the file is an Orphan.
    OptText controller;
    OptBase base;
    // The ControllerFolder rows neither pass nor expect a base, so differing texts there are a
    // Conflict or, if the bytes explain the difference, WrongCodePage.
    Layout layout;
    Expect expect;
  } rows[] = {
      {"same text", A, ControllerText{5, A}, None, Layout::Mirror, {SyncState::Clean, SyncBase{5, hA, hA}}},
      {"same text, old base",
       A,
       ControllerText{5, A},
       SyncBase{3, hB, hE},
       Layout::Mirror,
       {SyncState::Clean, SyncBase{5, hA, hA}}},
      {"saved while away",
       B,
       ControllerText{5, A},
       SyncBase{5, hA, hA},
       Layout::Mirror,
       {SyncState::Ahead, SyncBase{5, hA, hA}, None, Severity::Information}},
      {"saved while away, count anew",
       B,
       ControllerText{2, A},
       SyncBase{5, hA, hA},
       Layout::Mirror,
       {SyncState::Ahead, SyncBase{2, hA, hA}, None, Severity::Information}},
      {"saved and refused before",
       B,
       ControllerText{6, A},
       SyncBase{6, hA, hB},
       Layout::Mirror,
       {SyncState::Ahead, SyncBase{6, hA, hB}, None, Severity::Information}},
      {"behind",
       A,
       ControllerText{7, B},
       SyncBase{5, hA, hA},
       Layout::Mirror,
       {SyncState::Behind, SyncBase{7, hB, hB}, B}},
      {"both changed",
       B,
       ControllerText{7, E},
       SyncBase{5, hA, hA},
       Layout::Mirror,
       {SyncState::Conflict, None, None, Severity::Warning}},
      {"the file was ahead, the controller moved",
       B,
       ControllerText{7, E},
       SyncBase{5, hA, hB},
       Layout::Mirror,
       {SyncState::Conflict, None, None, Severity::Warning}},
      {"the copy was changed by hand",
       E,
       ControllerText{7, B},
       SyncBase{5, hA, hA},
       Layout::Mirror,
       {SyncState::Conflict, None, None, Severity::Warning}},
      {"no base, texts differ",
       B,
       ControllerText{7, A},
       None,
       Layout::Mirror,
       {SyncState::Conflict, None, None, Severity::Warning}},
      {"no module, no base", B, None, None, Layout::Mirror, {SyncState::New}},
      {"no module, a base",
       B,
       None,
       SyncBase{5, hA, hA},
       Layout::Mirror,
       {SyncState::Orphan, None, None, Severity::Warning}},
      {"folder: same text", A, ControllerText{5, A}, None, Layout::ControllerFolder, {SyncState::Clean}},
      {"folder: bytes read as UTF-8",
       oneAccent,
       ControllerText{5, twoLatin},
       None,
       Layout::ControllerFolder,
       {SyncState::WrongCodePage, None, None, Severity::Error}},
      {"folder: bytes no UTF-8",
       replaced,
       ControllerText{5, accented},
       None,
       Layout::ControllerFolder,
       {SyncState::WrongCodePage, None, None, Severity::Error}},
      {"folder: texts differ",
       B,
       ControllerText{5, A},
       None,
       Layout::ControllerFolder,
       {SyncState::Conflict, None, None, Severity::Warning}},
      {"folder: no module", B, None, None, Layout::ControllerFolder, {SyncState::New}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Check(DecideOpen(row.opened, row.controller, row.base, row.layout), row.expect);
  }
}

// The count is compared just before a push. Equal counts allow it, a moved count asks for a
// re-read first, and a module that is gone stops it with a warning.
TEST(DecisionsTest, Save) {
  using Count = std::optional<uint32_t>;
  const struct {
    SyncState state;
    // Comes before the state: a text the module cannot hold is not pushed and gets no notice from
    // this decision, even in a Conflict, which would otherwise warn.
    bool unholdable;
    // None stands for no module. A New file pushes while both are None; if a count of 1 has
    // appeared meanwhile, someone else made the module and it is re-read first.
    Count known, now;
    SaveStep step;
    OptSeverity notice;
  } rows[] = {
      {SyncState::Clean, false, 5, 5, SaveStep::Push, None},
      {SyncState::Ahead, false, 5, 5, SaveStep::Push, None},
      {SyncState::Clean, false, 5, 6, SaveStep::Reread, None},
      {SyncState::Clean, true, 5, 5, SaveStep::NoPush, None},
      {SyncState::Conflict, true, 5, 5, SaveStep::NoPush, None},
      {SyncState::Conflict, false, 5, 5, SaveStep::NoPush, Severity::Warning},
      {SyncState::Orphan, false, 5, None, SaveStep::NoPush, Severity::Warning},
      {SyncState::WrongCodePage, false, 5, 5, SaveStep::NoPush, Severity::Error},
      {SyncState::Clean, false, 5, None, SaveStep::NoPush, Severity::Warning},
      {SyncState::New, false, None, None, SaveStep::Push, None},
      {SyncState::New, false, None, 1, SaveStep::Reread, None},
  };
  for (const auto& row : rows) {
    // The rows have no names, so the trace shows the index. It is right only because row is a
    // reference into the array; a copy would have an address of its own.
    SCOPED_TRACE(static_cast<int>(&row - rows));
    const SaveDecision d = DecideSave({row.state, row.unholdable, row.known, row.now});
    EXPECT_EQ(d.step, row.step);
    EXPECT_EQ(d.notice.has_value(), row.notice.has_value());
    if (d.notice && row.notice) EXPECT_EQ(d.notice->severity, *row.notice);
  }
}

TEST(DecisionsTest, RereadWhenTheCountMoved) {
  // The saved text is B in every row. From base {5, hA, hA} with the count now 6, controller text
  // B is already the wanted one, text A means that only the count moved and the push may go on
  // over count 6, and text E is another writer's work and stops it.
  const struct {
    const char* what;
    ControllerText controller;
    OptBase base;
    Layout layout;
    Expect expect;
  } rows[] = {
      {"it holds the saved text", {6, B}, SyncBase{5, hA, hA}, Layout::Mirror, {SyncState::Clean, SyncBase{6, hB, hB}}},
      {"the count moved over the base's text",
       {6, A},
       SyncBase{5, hA, hA},
       Layout::Mirror,
       {SyncState::Ahead, SyncBase{6, hA, hA}, None, None, true}},
      {"another text",
       {6, E},
       SyncBase{5, hA, hA},
       Layout::Mirror,
       {SyncState::Conflict, None, None, Severity::Warning}},
      {"new module made elsewhere", {1, E}, None, Layout::Mirror, {SyncState::Conflict, None, None, Severity::Warning}},
      {"folder: the saved text", {6, B}, None, Layout::ControllerFolder, {SyncState::Clean}},
      {"folder: another text",
       {6, A},
       None,
       Layout::ControllerFolder,
       {SyncState::Conflict, None, None, Severity::Warning}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Check(DecideReread(B, row.controller, row.base, row.layout), row.expect);
  }
}

TEST(DecisionsTest, ReadBack) {
  // Differs from B by one space, so the controller's text is neither the saved one nor the one
  // before it.
  const std::string normalised = "MODULE M\n  x ;\n";
  const Hash hN = TextHash(normalised);
  // In a mirror the normalised text replaces the file and both hashes of the base become its hash.
  // In a controller folder no file is written, but the backup and the notice stay the same.
  const struct {
    const char* what;
    ControllerText readBack;
    // A refused text leaves the controller on A while the file holds B. The base {6, hA, hB}
    // records both, so a later open can still see the file as Ahead and not as a conflict.
    bool refused;
    Layout layout;
    Expect expect;
  } rows[] = {
      {"as saved", {6, B}, false, Layout::Mirror, {SyncState::Clean, SyncBase{6, hB, hB}}},
      {"normalised",
       {6, normalised},
       false,
       Layout::Mirror,
       {SyncState::Clean, SyncBase{6, hN, hN}, normalised, Severity::Information, false, true}},
      {"refused", {6, A}, true, Layout::Mirror, {SyncState::Ahead, SyncBase{6, hA, hB}, None, Severity::Information}},
      {"folder: as saved", {6, B}, false, Layout::ControllerFolder, {SyncState::Clean}},
      {"folder: normalised",
       {6, normalised},
       false,
       Layout::ControllerFolder,
       {SyncState::Clean, None, None, Severity::Information, false, true}},
      {"folder: refused",
       {6, A},
       true,
       Layout::ControllerFolder,
       {SyncState::Ahead, None, None, Severity::Information}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Check(DecideReadBack(B, row.readBack, row.refused, row.layout), row.expect);
  }
}

TEST(DecisionsTest, PollWhenTheCountMoved) {
  // A mirror copy is refreshed only if the buffer is unmodified, the file still has the base's
  // hash and nothing waits to be pushed. The three rows after the first break one of these each
  // and end in a Conflict, so no unsaved or unpushed text is overwritten.
  const struct {
    const char* what;
    SyncState state;
    bool unmodified;
    // The hash of the file as it is on disk. If it equals the controller's new text, even a
    // Conflict ends as Clean, with that hash on both sides of the base.
    Hash file;
    OptText controller;
    // Without a base there is no telling which side moved, so a Conflict in a mirror stays one.
    OptBase base;
    // In a controller folder an unmodified buffer is Clean with nothing to write, while a modified
    // one is a Conflict.
    Layout layout;
    Expect expect;
  } rows[] = {
      {"unmodified copy refreshed",
       SyncState::Clean,
       true,
       hA,
       ControllerText{7, B},
       SyncBase{5, hA, hA},
       Layout::Mirror,
       {SyncState::Clean, SyncBase{7, hB, hB}, B}},
      {"buffer modified",
       SyncState::Clean,
       false,
       hA,
       ControllerText{7, B},
       SyncBase{5, hA, hA},
       Layout::Mirror,
       {SyncState::Conflict, None, None, Severity::Warning}},
      {"saved, not yet pushed",
       SyncState::Ahead,
       true,
       hB,
       ControllerText{7, E},
       SyncBase{5, hA, hB},
       Layout::Mirror,
       {SyncState::Conflict, None, None, Severity::Warning}},
      {"the file changed on disk",
       SyncState::Clean,
       true,
       hE,
       ControllerText{7, B},
       SyncBase{5, hA, hA},
       Layout::Mirror,
       {SyncState::Conflict, None, None, Severity::Warning}},
      {"count moved, same text",
       SyncState::Clean,
       true,
       hA,
       ControllerText{7, A},
       SyncBase{5, hA, hA},
       Layout::Mirror,
       {SyncState::Clean, SyncBase{7, hA, hA}}},
      {"count moved, ahead still",
       SyncState::Ahead,
       true,
       hB,
       ControllerText{7, A},
       SyncBase{5, hA, hB},
       Layout::Mirror,
       {SyncState::Ahead, SyncBase{7, hA, hB}, None, Severity::Information}},
      {"the controller took the file's text",
       SyncState::Conflict,
       true,
       hB,
       ControllerText{7, B},
       SyncBase{5, hA, hE},
       Layout::Mirror,
       {SyncState::Clean, SyncBase{7, hB, hB}}},
      {"no base",
       SyncState::Conflict,
       true,
       hA,
       ControllerText{7, B},
       None,
       Layout::Mirror,
       {SyncState::Conflict, None, None, Severity::Warning}},
      {"module gone",
       SyncState::Clean,
       true,
       hA,
       None,
       SyncBase{5, hA, hA},
       Layout::Mirror,
       {SyncState::Orphan, None, None, Severity::Warning}},
      {"folder: unmodified",
       SyncState::Clean,
       true,
       hA,
       ControllerText{7, B},
       None,
       Layout::ControllerFolder,
       {SyncState::Clean}},
      {"folder: modified",
       SyncState::Clean,
       false,
       hA,
       ControllerText{7, B},
       None,
       Layout::ControllerFolder,
       {SyncState::Conflict, None, None, Severity::Warning}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Check(DecidePoll({row.state, row.unmodified, row.file, row.controller, row.base, row.layout}), row.expect);
  }
}

// The first check pins the whole sentence, the second only the count in it. Clean has no notice,
// so the result must be tested before its text is read.
TEST(DecisionsTest, NoticesNameTheCount) {
  EXPECT_EQ(NoticeOf(SyncState::Ahead, 12)->text, "not yet on the controller (count 12); save to write it");
  EXPECT_NE(NoticeOf(SyncState::Conflict, 12)->text.find("count 12"), std::string::npos);
  EXPECT_FALSE(NoticeOf(SyncState::Clean, 12));
}

}  // namespace
}  // namespace lsp
