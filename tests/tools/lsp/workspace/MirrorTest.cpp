// The mirror: listing a controller folder and a root's working copies,
// making the missing copies, and the server's own files.
#include <gtest/gtest.h>

#include <functional>

#include "tests/connection/virtual/VcTestFolder.h"
#include "tools/lsp/workspace/Binding.h"
#include "tools/lsp/workspace/Mirror.h"
#include "tools/lsp/workspace/WorkingFiles.h"

namespace fs = std::filesystem;

namespace lsp {
namespace {

using vc_test::ReadBytes;
using vc_test::TempFolder;
using vc_test::WriteBytes;

// Runs the listing, making and rewriting of working copies on real files in temporary folders.
// ListModuleFiles finds the copies, MakeMirror writes the missing ones and records their bases in
// the sidecar, and ReadFileState followed by ReplaceIfUnchanged rewrites a copy only if nothing
// touched it in between. Backups and compare copies go to the server's own folder inside the root,
// which must never be taken for working copies. The tests read the disk again after each step and
// do not rely on the returned values alone.
Settings MirrorOf(const fs::path& root) {
  Settings s;
  s.layout = Layout::Mirror;
  s.root = root;
  s.controller = "VC1";
  return s;
}

// Keeps the order of the list, so the comparisons below also check the order in which modules are
// found or made.
std::vector<std::string> Keys(const std::vector<ModuleName>& names) {
  std::vector<std::string> keys;
  for (const ModuleName& n : names) keys.push_back(n.Key());
  return keys;
}

TEST(MirrorTest, ListsTheExampleController) {
  std::vector<ModuleName> modules;
  std::string why;
  ASSERT_TRUE(ListModuleFiles(vc_test::ExampleFolder(), ".txt", {}, modules, why)) << why;
  EXPECT_EQ(Keys(modules),
            (std::vector<std::string>{"T_ROB1/CellData", "T_ROB1/MainModule", "T_ROB2/PathData", "T_ROB2/Station"}));
  // The vector still holds the four modules of the first call; a listing has to replace them and
  // not add to them.
  ASSERT_TRUE(ListModuleFiles(vc_test::ExampleFolder(), ".txt", {"T_ROB2"}, modules, why));
  EXPECT_EQ(Keys(modules), (std::vector<std::string>{"T_ROB2/PathData", "T_ROB2/Station"}));
  // A folder that cannot be listed is an error and not an empty list, and the reason names it.
  EXPECT_FALSE(ListModuleFiles(vc_test::ExampleFolder() / "missing", ".txt", {}, modules, why));
  EXPECT_NE(why.find("missing"), std::string::npos);
}

TEST(MirrorTest, OnlyWorkingCopiesAreListed) {
  TempFolder root;
  // Two of the nine are copies. The others fail by a hyphen in the name, another extension, the
  // reserved device name NUL, the server's own folder, a folder that is no task name, or by lying
  // directly in the root without a task.
  for (const char* file :
       {"T_ROB1/A.korvo", "T_ROB1/bad-name.korvo", "T_ROB1/B.txt", "T_ROB1/C.korvo.bak", "T_ROB2/NUL.korvo",
        "T_ROB2/D.korvo", ".robkorvo-lsp/controller/T_ROB1/M.korvo", "(FILES)/x.korvo", "E.korvo"}) {
    WriteBytes(root.Path() / fs::u8path(file), "x");
  }
  // Name and place are right, so only a look at the file type keeps it out.
  fs::create_directories(root.Path() / "T_ROB1" / "F.korvo");  // a folder, not a copy
  std::vector<ModuleName> copies;
  std::string why;
  ASSERT_TRUE(ListModuleFiles(root.Path(), ".korvo", {}, copies, why)) << why;
  EXPECT_EQ(Keys(copies), (std::vector<std::string>{"T_ROB1/A", "T_ROB2/D"}));
}

#ifndef _WIN32
// A link could lead a write out of the root, so linked files and linked task folders are neither
// listed, bound nor written through.
TEST(MirrorTest, LinksAreNoCopies) {
  TempFolder root, elsewhere;
  WriteBytes(elsewhere.Path() / "M.korvo", "x");
  WriteBytes(root.Path() / "T_ROB1" / "A.korvo", "x");
  fs::create_symlink(elsewhere.Path() / "M.korvo", root.Path() / "T_ROB1" / "L.korvo");
  fs::create_directory_symlink(elsewhere.Path(), root.Path() / "T_LINK");
  std::vector<ModuleName> copies;
  std::string why;
  ASSERT_TRUE(ListModuleFiles(root.Path(), ".korvo", {}, copies, why)) << why;
  EXPECT_EQ(Keys(copies), (std::vector<std::string>{"T_ROB1/A"}));
  // Binding asks the disk too: the three paths have the same shape, and only the links among them
  // are refused.
  const Settings s = MirrorOf(root.Path());
  EXPECT_TRUE(BindPath(root.Path() / "T_ROB1" / "A.korvo", s).bound);
  EXPECT_FALSE(BindPath(root.Path() / "T_ROB1" / "L.korvo", s).bound);
  EXPECT_FALSE(BindPath(root.Path() / "T_LINK" / "M.korvo", s).bound);
  EXPECT_FALSE(WriteWorkingCopy(root.Path() / "T_LINK" / "N.korvo", "y", why));
  // The refusal alone is not enough; the target folder must not have received the file either.
  EXPECT_FALSE(fs::exists(elsewhere.Path() / "N.korvo"));
}
#endif

TEST(MirrorTest, MakesTheMissingCopies) {
  TempFolder root;
  WriteBytes(root.Path() / "T_ROB1" / "A.korvo", "mine\n");
  const Settings s = MirrorOf(root.Path());
  // A has a file of its own, B and C are missing, and bad-name cannot be a file name here. C is
  // empty with count 0 and still gets its file.
  const std::vector<ModuleText> modules = {{{"T_ROB1", "A"}, {4, "theirs\n"}},
                                           {{"T_ROB1", "B"}, {7, "MODULE B\r\n"}},
                                           {{"T_ROB2", "C"}, {0, ""}},
                                           {{"T_ROB2", "bad-name"}, {1, "x"}}};
  // Only the names are needed to ask what is missing; nothing is written by this call.
  EXPECT_EQ(Keys(MissingCopies(s, {{"T_ROB1", "A"}, {"T_ROB1", "B"}})), (std::vector<std::string>{"T_ROB1/B"}));
  CSidecar sidecar(root.Path());
  std::vector<ModuleName> made;
  std::string why;
  ASSERT_TRUE(MakeMirror(s, modules, sidecar, made, why)) << why;
  EXPECT_EQ(Keys(made), (std::vector<std::string>{"T_ROB1/B", "T_ROB2/C"}));
  // The user's file stays, although the controller has another text for that module.
  EXPECT_EQ(ReadBytes(root.Path() / "T_ROB1" / "A.korvo"), "mine\n");
  EXPECT_EQ(ReadBytes(root.Path() / "T_ROB1" / "B.korvo"), "MODULE B\r\n");
  EXPECT_TRUE(fs::is_regular_file(root.Path() / "T_ROB2" / "C.korvo"));
  // A second sidecar on the same root reads what was stored on disk, so the bases are seen to
  // outlive the object that made them.
  CSidecar stored(root.Path());
  ASSERT_TRUE(stored.Load(why)) << why;
  EXPECT_EQ(stored.Find("T_ROB1/B"), (SyncBase{7, TextHash("MODULE B\r\n"), TextHash("MODULE B\r\n")}));
  // A's file was not made from the controller's text, so no base may claim that the two agree.
  EXPECT_FALSE(stored.Find("T_ROB1/A"));
  // A second run finds every copy in place and also empties the list left from the first.
  ASSERT_TRUE(MakeMirror(s, modules, sidecar, made, why));
  EXPECT_TRUE(made.empty());
}

// A module a renamed copy writes has that copy; a module whose file that
// copy is gets none.
TEST(MirrorTest, RenamedCopiesAreNotMadeAgain) {
  TempFolder root;
  WriteBytes(root.Path() / "T_ROB1" / "Old.korvo", "MODULE New\n");
  const Settings s = MirrorOf(root.Path());
  CSidecar sidecar(root.Path());
  // Says that Old.korvo writes module New. Going by file names alone, New would seem to lack its
  // copy and Old to have one.
  sidecar.SetCopy("T_ROB1/Old", "T_ROB1/New");
  // New already has a file, Old would need the name that file occupies, and C is the plain case
  // that shows the rest is still made.
  const std::vector<ModuleText> modules = {
      {{"T_ROB1", "New"}, {4, "MODULE New\n"}}, {{"T_ROB1", "Old"}, {1, "MODULE Old\n"}}, {{"T_ROB1", "C"}, {0, ""}}};
  std::vector<ModuleName> made;
  std::string why;
  ASSERT_TRUE(MakeMirror(s, modules, sidecar, made, why)) << why;
  EXPECT_EQ(Keys(made), (std::vector<std::string>{"T_ROB1/C"}));
  EXPECT_FALSE(fs::exists(root.Path() / "T_ROB1" / "New.korvo"));
  EXPECT_EQ(ReadBytes(root.Path() / "T_ROB1" / "Old.korvo"), "MODULE New\n");
}

// A working copy rewritten only if it is still as checked: a save that
// landed after the check (other bytes, another size, only a new time, the
// file gone or made) is kept and the new text is not written.
TEST(MirrorTest, ARewriteKeepsAFileChangedSinceItsCheck) {
  const std::string kChecked = "MODULE M\n", kNew = "MODULE M\n  ! theirs\n";
  // "MODULE X\n" is as long as the checked text, so the size cannot give that change away, and in
  // the "only its time" row bytes and size are both the same. A file made meanwhile counts as
  // changed even if its bytes are the expected ones.
  const struct {
    const char* name;
    bool existed;
    // Runs between the check and the rewrite, in the place of another program saving the file.
    std::function<void(const fs::path&)> meanwhile;
    Replaced result;
  } rows[] = {
      {"unchanged", true, [](const fs::path&) {}, Replaced::Written},
      {"other bytes", true, [](const fs::path& f) { WriteBytes(f, "MODULE X\n"); }, Replaced::Changed},
      {"longer", true, [](const fs::path& f) { WriteBytes(f, "MODULE M\n\n"); }, Replaced::Changed},
      {"only its time", true,
       [](const fs::path& f) { fs::last_write_time(f, fs::last_write_time(f) + std::chrono::seconds(5)); },
       Replaced::Changed},
      {"removed", true, [](const fs::path& f) { fs::remove(f); }, Replaced::Changed},
      {"still none", false, [](const fs::path&) {}, Replaced::Written},
      {"made", false, [&](const fs::path& f) { WriteBytes(f, kChecked); }, Replaced::Changed},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TempFolder root;
    const fs::path file = root.Path() / "T_ROB1" / "M.korvo";
    if (row.existed) WriteBytes(file, kChecked);
    std::string bytes, why;
    FileState checked;
    // A file that is not there is no failure: the read succeeds with empty bytes and exists false,
    // and that absence is what the rewrite later compares with.
    ASSERT_TRUE(ReadFileState(file, bytes, checked, why)) << why;
    EXPECT_EQ(checked.exists, row.existed);
    EXPECT_EQ(bytes, row.existed ? kChecked : "");
    std::string before;
    row.meanwhile(file);
    // Taken after the change and before the rewrite, so a refused rewrite is measured against the
    // other program's result and not against the checked text.
    const bool there = fs::exists(file);
    if (there) before = ReadBytes(file);
    EXPECT_EQ(ReplaceIfUnchanged(file, kNew, checked, why), row.result) << why;
    if (row.result == Replaced::Written) {
      EXPECT_EQ(ReadBytes(file), kNew);
    } else {
      EXPECT_EQ(fs::exists(file), there);
      if (there) EXPECT_EQ(ReadBytes(file), before);
    }
    // Counts everything in the task folder. Whether the rewrite went through or was refused, no
    // helper file may stay beside the copy.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()),
              fs::exists(file) ? 1 : 0)
        << "the new text left beside it";
  }
}

TEST(MirrorTest, BackupsAndTheCompareCopy) {
  TempFolder root;
  // A fixed time makes the backup's name predictable; the 42 milliseconds are the final 042 before
  // the Z.
  const auto when = std::chrono::system_clock::from_time_t(1767225600) + std::chrono::milliseconds(42);
  fs::path first, second, compare;
  std::string why;
  ASSERT_TRUE(Backup(root.Path(), "T_ROB1", "MainModule", "one", when, first, why)) << why;
  // The same module at the same instant would give the same name, so the second backup has to find
  // another one and leave the first as it is.
  ASSERT_TRUE(Backup(root.Path(), "T_ROB1", "MainModule", "two", when, second, why)) << why;
  EXPECT_EQ(first, root.Path() / kServerFolder / "backup" / "T_ROB1" / "MainModule.20260101T000000042Z.korvo");
  EXPECT_NE(first, second);
  EXPECT_EQ(ReadBytes(first), "one");
  EXPECT_EQ(ReadBytes(second), "two");
  ASSERT_TRUE(WriteCompareCopy(root.Path(), "T_ROB1", "MainModule", "C1", compare, why)) << why;
  // Unlike a backup, the compare copy has one fixed path, and a later write replaces the earlier
  // text.
  ASSERT_TRUE(WriteCompareCopy(root.Path(), "T_ROB1", "MainModule", "C2", compare, why)) << why;
  EXPECT_EQ(compare, root.Path() / kServerFolder / "controller" / "T_ROB1" / "MainModule.korvo");
  EXPECT_EQ(ReadBytes(compare), "C2");
  // If the compare copy were bound, saving it would write to the module it is only there to show.
  EXPECT_FALSE(BindPath(compare, MirrorOf(root.Path())).bound);
  // Names from outside never lead out of the server's folder.
  for (const auto& [task, module] :
       {std::pair<const char*, const char*>{"..", "M"}, {"T_ROB1", "../../x"}, {"T", ""}}) {
    // "..", "../../x" and an empty module name are refused outright, before they can become part
    // of a path.
    EXPECT_FALSE(Backup(root.Path(), task, module, "x", when, first, why)) << task << "/" << module;
    EXPECT_FALSE(WriteCompareCopy(root.Path(), task, module, "x", compare, why)) << task << "/" << module;
  }
  // The server's folder taken by a file: said, never written through.
  TempFolder other;
  // With a plain file in the place of the folder no backup can be made, and the reason has to say
  // so.
  WriteBytes(other.Path() / kServerFolder, "a file");
  EXPECT_FALSE(Backup(other.Path(), "T_ROB1", "M", "x", when, first, why));
  EXPECT_NE(why.find("not a folder"), std::string::npos);
}

}  // namespace
}  // namespace lsp
