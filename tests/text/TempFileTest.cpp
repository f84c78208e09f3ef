// The local temporary file: made only under a name nobody holds, never through
// a file or link planted under that name, for its owner only, always removed.
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "tests/text/WholeModuleFixture.h"
#include "text/TempFile.h"

namespace {

using namespace whole_module_test;

// Hands out the names of a list in turn, then fails.
const char* const* g_names = nullptr;
// g_names moves on with each name handed out and stops at the closing nullptr, so every later call
// fails too. A test must set it before passing this function to CreateIn.
bool NextName(local_file::Path* name) {
  if (g_names == nullptr || *g_names == nullptr) return false;
  *name = W(*g_names++);
  return true;
}
// This source never fails, so only a limit inside CreateIn can end the attempts.
bool AlwaysTaken(local_file::Path* name) {
  *name = W("TAKEN001");
  return true;
}

std::string Contents(const fs::path& path) {
  std::string bytes;
  EXPECT_TRUE(ScriptedReadFile(path, &bytes));
  return bytes;
}

TEST(TempFile, ATakenNameIsPassedOverAndWhatWasPlantedIsLeftAlone) {
  CScratchFolder dir;
  ASSERT_TRUE(ScriptedWriteFile(dir.Path() / "TAKEN001", "planted"));
  ASSERT_TRUE(ScriptedWriteFile(dir.Path() / "victim", "victim"));
  const char* names[] = {"TAKEN001",
#ifndef _WIN32
                         "LINKED01",
#endif
                         "FRESH001", nullptr};
#ifndef _WIN32
  // The link leads to an existing file. Creating through it would overwrite victim, which the last
  // check of the test reads again.
  fs::create_symlink(dir.Path() / "victim", dir.Path() / "LINKED01");
#endif
  g_names = names;
  {
    // The inner block ends the object's life before the test checks that FRESH001 is gone; no
    // Remove() is called here.
    CLocalTempFile file;
    ASSERT_EQ(CLocalTempFile::Outcome::Created, file.CreateIn(NativeText(dir.Path()) + OLECHAR(kSeparator), NextName));
    EXPECT_EQ(NativeText(dir.Path() / "FRESH001"), file.Path());
    ULONG written = 0;
    EXPECT_TRUE(file.Write(reinterpret_cast<const BYTE*>("new"), 3, &written));
    EXPECT_EQ(3u, written);
    // Close() ends the writing but keeps the file, whose contents are read next.
    file.Close();
    EXPECT_EQ("new", Contents(dir.Path() / "FRESH001"));
#ifndef _WIN32
    struct stat info {};
    ASSERT_EQ(0, stat((dir.Path() / "FRESH001").c_str(), &info));
    EXPECT_EQ(0600u, info.st_mode & 0777u);
#endif
  }
  EXPECT_FALSE(fs::exists(dir.Path() / "FRESH001"));
  EXPECT_EQ("planted", Contents(dir.Path() / "TAKEN001"));
  EXPECT_EQ("victim", Contents(dir.Path() / "victim"));
}

TEST(TempFile, CreationGivesUpInsteadOfTryingForever) {
  CScratchFolder dir;
  ASSERT_TRUE(ScriptedWriteFile(dir.Path() / "TAKEN001", "planted"));
  CLocalTempFile file;
  EXPECT_EQ(CLocalTempFile::Outcome::Failed, file.CreateIn(NativeText(dir.Path()) + OLECHAR(kSeparator), AlwaysTaken));
  // After giving up, the object still holds the last name tried, although it did not create that
  // file.
  EXPECT_EQ(NativeText(dir.Path() / "TAKEN001"), file.Path());
  // Remove() must therefore go by what the object created and not by its path, or the planted file
  // would be deleted.
  file.Remove();
  EXPECT_EQ("planted", Contents(dir.Path() / "TAKEN001"));

  // Without names there is nothing to try.
  g_names = nullptr;
  EXPECT_EQ(CLocalTempFile::Outcome::Failed, file.CreateIn(NativeText(dir.Path()) + OLECHAR(kSeparator), NextName));
  // The one name is TAKEN001, so neither failed attempt left a file behind.
  EXPECT_EQ(1u, dir.Names().size());
}

TEST(TempFile, NamesAreEightUpperCaseHexDigitsAndDiffer) {
  local_file::Path a, b;
  ASSERT_TRUE(NewTempName(&a));
  ASSERT_TRUE(NewTempName(&b));
  EXPECT_EQ("/<name>", MaskNames("/" + Narrow(a)));
  EXPECT_NE(a, b);
}

}  // namespace
