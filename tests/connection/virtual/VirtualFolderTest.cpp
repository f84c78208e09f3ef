// The controller folder as something shared: several controllers and several
// processes on one folder, links that would lead out of it, file modes,
// leftovers of killed transfers, the edit buffer across runs, read-only
// folders and modules made by an upload.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "connection/virtual/core/DiskFile.h"
#include "connection/virtual/core/FileStore.h"
#include "connection/virtual/core/Results.h"
#include "connection/virtual/core/VirtualController.h"
#include "tests/connection/virtual/VcTestFolder.h"
#include "tests/support/FailingAllocations.h"

using namespace vc_test;

namespace {

// Default target of Ask. Calls that pass no url of their own go to this module, whose starting
// text is kModuleM.
constexpr const char* kUrl = "/VC1/KORVO/T_ROB1/M";
#ifdef _WIN32
// StartWriter spells these two names again as wide literals, so a rename has to be made in both
// places or the child finds no variables and skips its test.
constexpr const char* kChildFolder = "VC_TEST_CHILD_FOLDER";
constexpr const char* kChildTag = "VC_TEST_CHILD_TAG";
#endif
// Expected totals follow from this number: four threads must end at "-CC 160" and three processes
// at "-CC 120".
constexpr int kEditsPerWriter = 40;

// The expectation records a failed open but does not stop the test, so null can come back. A test
// that goes on to use the pointer has to check it, as most do with ASSERT_NE.
std::shared_ptr<vc::VirtualController> OpenController(const fs::path& root, const vc::OpenOptions& options = {}) {
  std::string error;
  std::shared_ptr<vc::VirtualController> controller = vc::VirtualController::Open(root, options, &error);
  EXPECT_NE(controller, nullptr) << error;
  return controller;
}

vc::Answer Ask(vc::VirtualController& controller, const std::string& verb, const std::string& resource,
               const std::string& args = "", const std::string& url = kUrl) {
  return controller.Handle(vc::Request{U16(verb), U16(url), U16(resource), U16(args)});
}

// The text argument carries its own length in bytes, newline included: "x\n" becomes "-Text 2
// x\n". Begin and end are both 1,0, so the range is empty and nothing is replaced; the line lands
// above whatever was first.
std::string InsertLine(const std::string& line) {
  return "-InsMode Before -BegPos 1,0 -EndPos 1,0 -QMode Try -Text " + std::to_string(line.size()) + " " + line;
}

// One writer's share of a concurrent run: its own lines, each at the top, each
// answered with a count no other edit got. False at the first failure.
bool InsertLines(const fs::path& root, const std::string& tag, std::vector<std::string>* counts) {
  std::string error;
  // Each writer opens a controller of its own, so the writers meet in the folder and not in one
  // shared object.
  std::shared_ptr<vc::VirtualController> controller = vc::VirtualController::Open(root, vc::OpenOptions(), &error);
  if (controller == nullptr) return false;
  for (int i = 0; i < kEditsPerWriter; ++i) {
    const vc::Answer answer = Ask(*controller, "Set", "TextRange", InsertLine(tag + "-" + std::to_string(i) + "\n"));
    if (answer.result != vc::kOk) return false;
    // Writers in other processes pass null, since a vector filled there would not reach the
    // parent.
    if (counts != nullptr) counts->push_back(U8(answer.text));
  }
  return true;
}

// What every concurrent run must leave: each line once, and a count that
// says how many edits there were.
void ExpectAllLines(const fs::path& root, const std::vector<std::string>& tags) {
  std::shared_ptr<vc::VirtualController> controller = OpenController(root);
  ASSERT_NE(controller, nullptr);
  std::string text;
  ASSERT_TRUE(controller->ModuleBytes(u"T_ROB1", u"M", &text));
  for (const std::string& tag : tags) {
    for (int i = 0; i < kEditsPerWriter; ++i) {
      const std::string line = tag + "-" + std::to_string(i) + "\n";
      EXPECT_NE(text.find(line), std::string::npos) << "lost: " << line;
    }
  }
  EXPECT_EQ(
      text.size(), kModuleM.size() + [&] {
        size_t size = 0;
        for (const std::string& tag : tags) {
          for (int i = 0; i < kEditsPerWriter; ++i) size += tag.size() + 2 + std::to_string(i).size();
        }
        return size;
      }());
  EXPECT_EQ(U8(Ask(*controller, "Get", "ChangeCount").text),
            "-CC " + std::to_string(tags.size() * static_cast<size_t>(kEditsPerWriter)));
}

TEST(SharedFolderTest, ControllersInThreadsLoseNoEdit) {
  TempFolder folder;
  const fs::path root = MakeController(folder);
  const std::vector<std::string> tags = {"a", "b", "c", "d"};
  // One slot per writer, sized before the first thread starts, so no thread touches another's list
  // and the outer vector does not move under them.
  std::vector<std::vector<std::string>> counts(tags.size());
  // Kept as int because vector<bool> packs its flags into shared words, and threads writing
  // neighbouring flags would then race.
  std::vector<int> ok(tags.size(), 0);
  std::vector<std::thread> writers;
  for (size_t i = 0; i < tags.size(); ++i) {
    // The index is copied into the lambda because the loop goes on changing it. The rest is
    // captured by reference and outlives the threads, which are joined below.
    writers.emplace_back([&, i] { ok[i] = InsertLines(root, tags[i], &counts[i]) ? 1 : 0; });
  }
  // The joins come before any read of ok and counts; until then the threads may still be writing
  // them.
  for (std::thread& writer : writers) writer.join();
  for (size_t i = 0; i < tags.size(); ++i) EXPECT_EQ(ok[i], 1) << tags[i];
  ExpectAllLines(root, tags);
  // No two edits were told the same count.
  std::vector<std::string> all;
  for (const auto& some : counts) all.insert(all.end(), some.begin(), some.end());
  // Sorting strings puts "-CC 10" before "-CC 2", which does no harm: only equal answers have to
  // end up side by side for adjacent_find.
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}

#ifdef _WIN32
// The writer in a second process: a run of this program that only writes.
TEST(SharedFolderTest, ChildProcessWriter) {
  const char* root = std::getenv(kChildFolder);
  const char* tag = std::getenv(kChildTag);
  // In an ordinary run the variables are unset and the test skips itself. A skip counts as a pass,
  // so if a child missed its variables the exit code would not tell; ExpectAllLines would, by the
  // lines it lacks.
  if (root == nullptr || tag == nullptr) GTEST_SKIP() << "runs as the second process of ProcessesLoseNoEdit";
  EXPECT_TRUE(InsertLines(fs::path(root), tag, nullptr));
}

// Starts this test program again as a writer.
HANDLE StartWriter(const fs::path& root, const std::string& tag) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  // The child gets the folder and tag through the environment: CreateProcessW is given no
  // environment block below, so the child inherits this process's variables as they stand at that
  // moment.
  SetEnvironmentVariableW(L"VC_TEST_CHILD_FOLDER", root.wstring().c_str());
  SetEnvironmentVariableW(L"VC_TEST_CHILD_TAG", fs::path(tag).wstring().c_str());
  // The quotes keep a program path with spaces in one piece, and the filter limits the child to
  // the one test that writes, so it does not start children of its own.
  std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=SharedFolderTest.ChildProcessWriter";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  // CreateProcessW may write into its command line buffer, hence the modifiable data() of a local
  // string and not a literal.
  const BOOL started =
      CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
  // Cleared whether or not the start succeeded. The child already has its own copy, and later
  // children must not inherit this writer's folder and tag.
  SetEnvironmentVariableW(L"VC_TEST_CHILD_FOLDER", nullptr);
  SetEnvironmentVariableW(L"VC_TEST_CHILD_TAG", nullptr);
  if (!started) return nullptr;
  // The thread handle is of no use here. The process handle passes to the caller, who waits on it
  // and closes it; null means the start failed.
  CloseHandle(process.hThread);
  return process.hProcess;
}
#endif

TEST(SharedFolderTest, ProcessesLoseNoEdit) {
  TempFolder folder;
  const fs::path root = MakeController(folder);
  const std::vector<std::string> tags = {"p", "q", "r"};
#ifdef _WIN32
  std::vector<HANDLE> writers;
  for (const std::string& tag : tags) {
    const HANDLE writer = StartWriter(root, tag);
    ASSERT_NE(writer, nullptr) << "cannot start a second process";
    writers.push_back(writer);
  }
  // Waiting begins only when all writers have been started, so that their edits can overlap.
  for (HANDLE writer : writers) {
    WaitForSingleObject(writer, INFINITE);
    // Starts as a failure, so that a GetExitCodeProcess that does not fill it in cannot pass for a
    // clean exit.
    DWORD code = 1;
    GetExitCodeProcess(writer, &code);
    CloseHandle(writer);
    EXPECT_EQ(code, 0u);
  }
#else
  std::vector<pid_t> writers;
  for (const std::string& tag : tags) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child must not return into the test, or it would fork further writers and report results
    // itself. _exit ends it without exit handlers and without flushing stdio buffers inherited
    // from the parent a second time.
    if (pid == 0) _exit(InsertLines(root, tag, nullptr) ? 0 : 1);
    writers.push_back(pid);
  }
  for (const pid_t pid : writers) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Both parts are needed: a child killed by a signal has no exit status to read, and WIFEXITED
    // is what tells that case apart.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
#endif
  ExpectAllLines(root, tags);
}

// Each controller reads what another wrote before it answers: text, count,
// sync status, a module made meanwhile and the edit buffer.
TEST(SharedFolderTest, EachControllerSeesTheOthersWrites) {
  TempFolder folder;
  const fs::path root = MakeController(folder);
  std::shared_ptr<vc::VirtualController> one = OpenController(root);
  std::shared_ptr<vc::VirtualController> two = OpenController(root);
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  ASSERT_EQ(Ask(*one, "Set", "TextRange", InsertLine("x\n")).result, vc::kOk);
  // Controller two was opened before this edit, so the new text and the count 1 can only come from
  // reading the folder again.
  EXPECT_EQ(U8(Ask(*two, "Get", "Text").text), "-CC 1 -Text;x\n" + kModuleM);
  EXPECT_EQ(U8(Ask(*two, "Get", "SyncPersStatus").text), "-Status 1");
  ASSERT_EQ(Ask(*two, "Set", "TextRange", InsertLine("y\n")).result, vc::kOk);
  // Two one-letter rows were put above the module, which brings it to 6 rows, the last of them 12
  // characters long. Controller one wrote just one of those rows itself.
  EXPECT_EQ(U8(Ask(*one, "Get", "ModuleExtension").text), "6,12 -CC 2");
  // SyncPers answers with the count it found and does not raise it: still 2, while the status that
  // the other controller reports drops from 1 to 0.
  ASSERT_EQ(U8(Ask(*one, "Set", "SyncPers").text), "-CC 2");
  EXPECT_EQ(U8(Ask(*two, "Get", "SyncPersStatus").text), "-Status 0");

  // Row 1 is now "y", the later insertion. The end column is inclusive and column 1 is the
  // newline, so the buffer holds "y\n".
  ASSERT_EQ(Ask(*one, "Set", "CopyToBuffer", "-BegPos 1,0 -EndPos 1,1").result, vc::kOk);
  ASSERT_EQ(Ask(*two, "Set", "PasteFromBuffer", "-InsMode Replace -BegPos 5,0 -EndPos 5,-1 -QMode Try").result,
            vc::kOk);
  // The last number of the head is the change count: two insertions and the paste make 3.
  EXPECT_EQ(U8(Ask(*one, "Get", "TextRange", "-BegPos 5,0 -EndPos 5,1").text), "-Head 5,0;5,1;0;3;y\n");

  const fs::path local = folder.Path() / "upload";
  WriteBytes(local, "MODULE Fresh\nENDMODULE\n");
  // Making a module takes two steps: PutFile stores the upload under a transfer name, then Set
  // Text names that file as the new text. Controller two has to find a module that did not exist
  // when it was opened.
  ASSERT_EQ(one->PutFile(local, u"(TEMP$)/0000F00D", vc::Progress()).result, vc::kOk);
  ASSERT_EQ(Ask(*one, "Set", "Text", "-FilePath \"(TEMP$)/0000F00D\"", "/VC1/KORVO/T_ROB1/Fresh").result, vc::kOk);
  EXPECT_EQ(U8(Ask(*two, "Get", "Text", "", "/VC1/KORVO/T_ROB1/Fresh").text), "-CC 1 -Text;MODULE Fresh\nENDMODULE\n");
}

// A module's text is read when a request first needs it, under the folder's
// lock: opening reads none, a request on one module reads no other, and a
// text read once is read again only after another process wrote the folder.
TEST(SharedFolderTest, AModuleIsReadWhenARequestFirstNeedsIt) {
  TempFolder folder;
  const fs::path root = MakeController(folder);
  const fs::path other = root / "T_ROB2" / "Other.txt";
  std::shared_ptr<vc::VirtualController> one = OpenController(root);
  ASSERT_NE(one, nullptr);
  // Read at open, these would be answered from memory.
  WriteBytes(root / "T_ROB1" / "M.txt", "MODULE Changed\n");
  fs::remove(other);
  fs::create_directory(other);

  struct Case {
    const char* verb;
    const char* resource;
    const char* url;
    int32_t result;
    const char* text;
  };
  const Case cases[] = {
      {"Get", "ModInfo", "/VC1/KORVO/T_ROB2/Other", vc::kOk, "000000"},
      {"Get", "ChangeCount", "/VC1/KORVO/T_ROB2/Other", vc::kOk, "-CC 0"},
      {"Get", "ModuleExtension", "/VC1/KORVO/T_ROB1/M", vc::kOk, "1,14 -CC 0"},
      {"Get", "Text", "/VC1/KORVO/T_ROB1/M", vc::kOk, "-CC 0 -Text;MODULE Changed\n"},
      {"Get", "Text", "/VC1/KORVO/T_ROB2/Other", vc::kStoreFailed,
       "Text: cannot read module T_ROB2/Other: it is a folder, not a file"},
      {"Get", "ModuleExtension", "/VC1/KORVO/T_ROB2/Other", vc::kStoreFailed,
       "ModuleExtension: cannot read module T_ROB2/Other: it is a folder, not a file"},
  };
  for (const Case& c : cases) {
    const vc::Answer answer = Ask(*one, c.verb, c.resource, "", c.url);
    EXPECT_EQ(answer.result, c.result) << c.resource << " " << c.url;
    EXPECT_EQ(U8(answer.text), c.text) << c.resource << " " << c.url;
  }

  // Read once, a text stays as read while no controller writes the folder...
  WriteBytes(root / "T_ROB1" / "M.txt", kModuleM);
  EXPECT_EQ(U8(Ask(*one, "Get", "Text").text), "-CC 0 -Text;MODULE Changed\n");
  // ...and is read again once another one has.
  std::shared_ptr<vc::VirtualController> two = OpenController(root);
  ASSERT_NE(two, nullptr);
  ASSERT_EQ(Ask(*two, "Set", "SyncPers").result, vc::kOk);
  EXPECT_EQ(U8(Ask(*one, "Get", "Text").text), "-CC 0 -Text;" + kModuleM);
}

TEST(SharedFolderTest, TheEditBufferOutlivesItsController) {
  TempFolder folder;
  const fs::path root = MakeController(folder);
  // The controller is a temporary that goes away with this statement, so the buffer has to be
  // found in the folder by the next one. Row 3 has 9 characters; columns 0 to 9 take it with its
  // newline.
  ASSERT_EQ(Ask(*OpenController(root), "Set", "CopyToBuffer", "-BegPos 3,0 -EndPos 3,9").result, vc::kOk);
  std::shared_ptr<vc::VirtualController> later = OpenController(root);
  ASSERT_EQ(Ask(*later, "Set", "PasteFromBuffer", "-InsMode Replace -BegPos 1,0 -EndPos 1,-1 -QMode Try").result,
            vc::kOk);
  // The requested end column 99 is cut back to the row's end, here 9.
  EXPECT_EQ(U8(Ask(*later, "Get", "TextRange", "-BegPos 1,0 -EndPos 1,99").text), "-Head 1,0;1,9;0;1;  a := 2;\n");

  // The path "/home/snippet.txt" in the request stands for this place below the files folder of
  // the controller's root.
  WriteBytes(root / vc::kFilesFolder / "home" / "snippet.txt", "! from a file\n");
  ASSERT_EQ(Ask(*OpenController(root), "SET", "CopyFileToBuffer", "/home/snippet.txt").result, vc::kOk);
  later = OpenController(root);
  ASSERT_EQ(Ask(*later, "Set", "PasteFromBuffer", "-InsMode Replace -BegPos 1,0 -EndPos 1,-1 -QMode Try").result,
            vc::kOk);
  // "! from a file" is 13 characters long, and this second paste brings the count to 2.
  EXPECT_EQ(U8(Ask(*later, "Get", "TextRange", "-BegPos 1,0 -EndPos 1,99").text), "-Head 1,0;1,13;0;2;! from a file\n");
}

TEST(SharedFolderTest, AFolderHeldTooLongIsRefusedWithItsReason) {
  TempFolder folder;
  const fs::path root = MakeController(folder);
  vc::OpenOptions impatient;
  impatient.lockWaitMs = 0;
  std::shared_ptr<vc::VirtualController> controller = OpenController(root, impatient);
  ASSERT_NE(controller, nullptr);
  vc::FolderLock other;
  bool missing = false;
  std::string why;
  ASSERT_TRUE(other.Open(DirOf(root), vc::kLockFile, true, &missing, &why)) << why;
  ASSERT_TRUE(other.Acquire(0, &why)) << why;
  const vc::Answer busy = Ask(*controller, "Get", "ChangeCount");
  EXPECT_EQ(busy.result, vc::kBusy);
  EXPECT_NE(U8(busy.text).find("another process has held the controller folder"), std::string::npos) << U8(busy.text);
  EXPECT_EQ(controller->RemoveFile(u"(TEMP$)/00000001").result, vc::kBusy);
  std::string error;
  EXPECT_EQ(vc::VirtualController::Open(root, impatient, &error), nullptr);
  EXPECT_NE(error.find("another process"), std::string::npos) << error;
  other.Release();
  EXPECT_EQ(U8(Ask(*controller, "Get", "ChangeCount").text), "-CC 0");
}

// Reads of a text already held need no lock while no process has written the
// folder since; once another raises the generation, a read waits for its
// lock and then reads what it wrote.
TEST(SharedFolderTest, HeldTextIsReadWithoutTheLockUntilAnotherWrites) {
  TempFolder folder;
  const fs::path root = MakeController(folder);
  vc::OpenOptions impatient;
  impatient.lockWaitMs = 0;
  std::shared_ptr<vc::VirtualController> reader = OpenController(root, impatient);
  std::shared_ptr<vc::VirtualController> writer = OpenController(root);
  ASSERT_NE(reader, nullptr);
  ASSERT_NE(writer, nullptr);
  const char* const page = "-BegPos 1,0 -EndPos 1,99";
  ASSERT_EQ(U8(Ask(*reader, "Get", "TextRange", page).text), "-Head 1,0;1,8;0;0;MODULE M\n");

  vc::FolderLock other;
  bool missing = false;
  std::string why;
  ASSERT_TRUE(other.Open(DirOf(root), vc::kLockFile, true, &missing, &why)) << why;
  ASSERT_TRUE(other.Acquire(0, &why)) << why;
  for (const char* resource : {"TextRange", "ModuleExtension", "ChangeCount", "SyncPersStatus", "ModInfo"}) {
    EXPECT_EQ(Ask(*reader, "Get", resource, std::string(resource) == "TextRange" ? page : "").result, vc::kOk)
        << resource;
  }
  EXPECT_EQ(Ask(*reader, "Set", "SyncPers").result, vc::kBusy) << "a write takes the lock";
  uint64_t generation = 0;
  ASSERT_TRUE(other.Raise(&generation, &why)) << why;
  EXPECT_EQ(Ask(*reader, "Get", "TextRange", page).result, vc::kBusy);
  other.Release();

  ASSERT_EQ(Ask(*writer, "Set", "TextRange", InsertLine("x\n")).result, vc::kOk);
  EXPECT_EQ(U8(Ask(*reader, "Get", "TextRange", page).text), "-Head 1,0;1,1;0;1;x\n");
  EXPECT_EQ(U8(Ask(*reader, "Get", "ModuleExtension").text), "5,12 -CC 1");
}

// What another process left that cannot be read is said, not served stale.
TEST(SharedFolderTest, AFolderThatCannotBeReadAgainIsRefusedWithItsReason) {
  TempFolder folder;
  const fs::path root = MakeController(folder);
  std::shared_ptr<vc::VirtualController> controller = OpenController(root);
  ASSERT_NE(controller, nullptr);
  WriteBytes(root / vc::kStateFile, "T_ROB1/M lots 0\n");
  vc::FolderLock other;
  bool missing = false;
  std::string why;
  uint64_t generation = 0;
  ASSERT_TRUE(other.Open(DirOf(root), vc::kLockFile, true, &missing, &why) && other.Acquire(0, &why) &&
              other.Raise(&generation, &why))
      << why;
  other.Release();
  const vc::Answer answer = Ask(*controller, "Get", "ChangeCount");
  EXPECT_EQ(answer.result, vc::kStoreFailed);
  EXPECT_NE(U8(answer.text).find("cannot be read again: "), std::string::npos) << U8(answer.text);
  EXPECT_NE(U8(answer.text).find("state.txt: line 1"), std::string::npos) << U8(answer.text);
}

TEST(SharedFolderTest, ConcurrentFirstOpensOfASeedAllSucceed) {
  TempFolder folder;
  const fs::path work = folder.Path() / "work";
  std::vector<std::thread> openers;
  // Sized before the threads start; each opener writes its own slot of errors and ok, so they
  // share nothing but the two folders.
  std::vector<std::string> errors(6);
  std::vector<int> ok(errors.size(), 0);
  for (size_t i = 0; i < errors.size(); ++i) {
    openers.emplace_back([&, i] { ok[i] = vc::PrepareWorkingFolder(ExampleFolder(), work, &errors[i]) ? 1 : 0; });
  }
  for (std::thread& opener : openers) opener.join();
  for (size_t i = 0; i < errors.size(); ++i) EXPECT_EQ(ok[i], 1) << errors[i];
  EXPECT_NE(OpenController(work), nullptr);
  // Losers of the race must tidy up as well: any half-made copy left beside the working folder
  // would show here as a second name.
  for (const auto& entry : fs::directory_iterator(folder.Path())) EXPECT_EQ(entry.path().filename(), "work");
}

// ---------------------------------------------------------------------------
// Modes and read-only

TEST(FolderFilesTest, ReadOnlyModulesAreRefusedAndLeftAsTheyAre) {
  TempFolder folder;
  const fs::path root = MakeController(folder);
  const fs::path file = root / "T_ROB1" / "M.txt";
  fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  std::shared_ptr<vc::VirtualController> controller = OpenController(root);
  const vc::Answer refused = Ask(*controller, "Set", "TextRange", InsertLine("x\n"));
  EXPECT_EQ(refused.result, vc::kStoreFailed);
  EXPECT_NE(U8(refused.text).find("module T_ROB1/M is read-only"), std::string::npos) << U8(refused.text);
  EXPECT_EQ(U8(Ask(*controller, "Get", "ChangeCount").text), "-CC 0");
  EXPECT_EQ(U8(Ask(*controller, "Get", "SyncPersStatus").text), "-Status 0");
  EXPECT_EQ(ReadBytes(file), kModuleM);
  fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
}

#ifndef _WIN32
// Windows has no mode bits to keep; its read-only attribute is the case above.
TEST(FolderFilesTest, EditsKeepTheModuleFilesMode) {
  for (const mode_t mode : {0600, 0640, 0664, 0604}) {
    TempFolder folder;
    const fs::path root = MakeController(folder);
    const fs::path file = root / "T_ROB1" / "M.txt";
    ASSERT_EQ(::chmod(file.c_str(), mode), 0);
    ASSERT_EQ(Ask(*OpenController(root), "Set", "TextRange", InsertLine("x\n")).result, vc::kOk);
    struct stat info;
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode) << std::oct << mode;
    EXPECT_EQ(ReadBytes(file), "x\n" + kModuleM);
  }
}
#endif

#ifndef _WIN32
// An upload puts the transfer file in the module's place with the mode of the
// file it replaces.
TEST(FolderFilesTest, UploadsKeepTheModuleFilesMode) {
  for (const mode_t mode : {0600, 0640, 0664, 0604}) {
    TempFolder folder;
    const fs::path root = MakeController(folder);
    const fs::path file = root / "T_ROB1" / "M.txt";
    ASSERT_EQ(::chmod(file.c_str(), mode), 0);
    std::shared_ptr<vc::VirtualController> controller = OpenController(root);
    const fs::path local = folder.Path() / "upload";
    WriteBytes(local, "MODULE M\nENDMODULE\n");
    ASSERT_EQ(controller->PutFile(local, u"(TEMP$)/00C0FFEE", vc::Progress()).result, vc::kOk);
    ASSERT_EQ(U8(Ask(*controller, "Set", "Text", "-FilePath \"(TEMP$)/00C0FFEE\"").text), "-CC 1");
    struct stat info;
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode) << std::oct << mode;
    EXPECT_EQ(ReadBytes(file), "MODULE M\nENDMODULE\n");
  }
}

// A transfer file with another name is copied into the module's place, not
// moved: the module's mode given to it would reach the other name's file.
TEST(FolderFilesTest, ATransferFileWithAnotherNameIsCopiedIn) {
  TempFolder folder;
  const fs::path root = MakeController(folder);
  const fs::path file = root / "T_ROB1" / "M.txt";
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  const fs::path other = folder.Path() / "elsewhere";
  WriteBytes(other, "MODULE M\nENDMODULE\n");
  ASSERT_EQ(::chmod(other.c_str(), 0644), 0);
  std::shared_ptr<vc::VirtualController> controller = OpenController(root);  // sweeps (TEMP$) first
  fs::create_directories(root / vc::kTempFolder);
  ASSERT_EQ(::link(other.c_str(), (root / vc::kTempFolder / "0000CAFE").c_str()), 0);
  ASSERT_EQ(U8(Ask(*controller, "Set", "Text", "-FilePath \"(TEMP$)/0000CAFE\"").text), "-CC 1");
  EXPECT_EQ(ReadBytes(file), "MODULE M\nENDMODULE\n");
  struct stat info;
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(info.st_nlink, 1u);
  ASSERT_EQ(::stat(other.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u) << "the other name's file is as it was";
}
#endif

// A module file that is read-only still goes out through the file store,
// and its transfer file is a plain one: the copy takes none of the module's
// attributes, so it can be removed (on Windows a read-only file cannot).
TEST(FolderFilesTest, AReadOnlyModuleTravelsThroughAPlainTransferFile) {
  TempFolder folder;
  FolderLayout layout;
  layout.settings = "name VC1\nmaxMessageSize 256\n";
  layout.modules = {{"T_ROB1/M", std::string(1000, 'x') + "\n"}};
  const fs::path root = MakeController(folder, layout);
  const fs::path file = root / "T_ROB1" / "M.txt";
  fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  std::shared_ptr<vc::VirtualController> controller = OpenController(root);
  const std::string answer = U8(Ask(*controller, "Get", "Text").text);
  ASSERT_EQ(answer.rfind("-CC 0 -FilePath \"(TEMP$)/", 0), 0u) << answer;
  const vc::Text path = U16(answer.substr(17, answer.size() - 18));
  const fs::path local = folder.Path() / "downloaded";
  ASSERT_EQ(controller->GetFile(path, local, vc::Progress()).result, vc::kOk);
  EXPECT_EQ(ReadBytes(local), layout.modules["T_ROB1/M"]);
  EXPECT_EQ(controller->RemoveFile(path).result, vc::kOk);
  EXPECT_TRUE(fs::is_empty(root / "(TEMP$)"));
  fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
}

TEST(FolderFilesTest, AReadOnlyFolderIsReadAndNotWritten) {
  TempFolder folder;
  FolderLayout layout;
  layout.settings = "name VC1\nmaxMessageSize 256\n";
  layout.modules = {{"T_ROB1/M", std::string(1000, 'x') + "\n"}};
  const fs::path root = MakeController(folder, layout);
  auto listing = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root)) names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  // A folder that cannot be written: by its mode on POSIX (which holds for
  // root too); on Windows, where a folder's mode means nothing, by a lock
  // file that cannot be opened for writing.
#ifdef _WIN32
  const fs::path unwritable = root / vc::kLockFile;
  WriteBytes(unwritable, "");
#else
  const fs::path unwritable = root;
#endif
  const std::vector<std::string> before = listing();
  fs::permissions(unwritable, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  {
    std::shared_ptr<vc::VirtualController> controller = OpenController(root);
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->IsReadOnly());
    EXPECT_EQ(U8(Ask(*controller, "Get", "ChangeCount").text), "-CC 0");
    // The large module still travels through the file store, outside the folder.
    const std::string answer = U8(Ask(*controller, "Get", "Text").text);
    ASSERT_EQ(answer.rfind("-CC 0 -FilePath \"(TEMP$)/", 0), 0u) << answer;
    const vc::Text path = U16(answer.substr(17, answer.size() - 18));
    const fs::path local = folder.Path() / "downloaded";
    ASSERT_EQ(controller->GetFile(path, local, vc::Progress()).result, vc::kOk);
    EXPECT_EQ(ReadBytes(local), layout.modules["T_ROB1/M"]);
    EXPECT_EQ(controller->RemoveFile(path).result, vc::kOk);
    // A copy to the buffer lives as long as the controller.
    ASSERT_EQ(Ask(*controller, "Set", "CopyToBuffer", "-BegPos 1,0 -EndPos 1,1").result, vc::kOk);
    for (const char* edit : {"TextRange", "PasteFromBuffer"}) {
      const std::string args = std::string(edit) == "TextRange" ? InsertLine("y")
                                                                : "-InsMode Replace -BegPos 1,0 "
                                                                  "-EndPos 1,-1 -QMode Try";
      const vc::Answer refused = Ask(*controller, "Set", edit, args);
      EXPECT_EQ(refused.result, vc::kStoreFailed) << edit;
      EXPECT_NE(U8(refused.text).find("cannot be written"), std::string::npos) << U8(refused.text);
    }
    EXPECT_EQ(Ask(*controller, "Set", "SyncPers").result, vc::kStoreFailed);
  }
  fs::permissions(unwritable, fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(listing(), before);
}

// ---------------------------------------------------------------------------
// What a folder holds in a file's place

// A controller file that is no regular file is refused as what it is, never
// as a missing one, and a FIFO is not waited on.
TEST(FolderFilesTest, ControllerFilesThatAreNoFilesAreSaidToBeSo) {
  struct Case {
    const char* file;
    bool fifo;  // else a folder
    const char* saying;
  };
  std::vector<Case> table = {
      {vc::kStateFile, false, "state.txt: it is a folder, not a file"},
      {vc::kSettingsFile, false, "controller.txt: it is a folder, not a file"},
      {vc::kReplayFile, false, "replay.txt: it is a folder, not a file"},
  };
#ifndef _WIN32
  table.push_back({vc::kSettingsFile, true, "controller.txt: it is not a regular file"});
  table.push_back({vc::kStateFile, true, "state.txt: it is not a regular file"});
  table.push_back({vc::kLockFile, true, "controller.lock: it is not a regular file"});
#endif
  for (const Case& c : table) {
    TempFolder folder;
    const fs::path root = MakeController(folder);
    const fs::path file = root / c.file;
    fs::remove(file);
#ifndef _WIN32
    if (c.fifo) {
      ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
    } else {
      fs::create_directory(file);
    }
#else
    fs::create_directory(file);
#endif
    std::string error;
    EXPECT_EQ(vc::VirtualController::Open(root, vc::OpenOptions(), &error), nullptr) << c.saying;
    EXPECT_NE(error.find(c.saying), std::string::npos) << error;
  }
}

#ifndef _WIN32
// Whoever runs the controller: the administrator reads every folder, so the
// check runs as another user in a child process then.
template <class Check>
void AsAnOrdinaryUser(const fs::path& shared, Check&& check) {
  if (::geteuid() != 0) {
    check();
    return;
  }
  fs::permissions(shared, fs::perms::all);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    check();
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the check as another user failed: " << status;
}

// A task folder the controller may not list is said to be so when it is
// asked for; every other task is served.
TEST(FolderFilesTest, ATaskFolderThatCannotBeReadStopsNoOtherTask) {
  TempFolder folder;
  const fs::path root = MakeController(folder);
  fs::permissions(root / "T_ROB2", fs::perms::none);
  AsAnOrdinaryUser(folder.Path(), [&] {
    std::string error;
    std::shared_ptr<vc::VirtualController> controller = vc::VirtualController::Open(root, vc::OpenOptions(), &error);
    ASSERT_NE(controller, nullptr) << error;
    EXPECT_EQ(U8(Ask(*controller, "Get", "ChangeCount").text), "-CC 0");
    const vc::Answer refused = Ask(*controller, "Get", "ChangeCount", "", "/VC1/KORVO/T_ROB2/Other");
    EXPECT_EQ(refused.result, vc::kStoreFailed);
    EXPECT_EQ(U8(refused.text), "task folder T_ROB2 cannot be read: cannot open the folder: Permission denied");
  });
  fs::permissions(root / "T_ROB2", fs::perms::owner_all);
}

// An edit and an upload replace a module file by one of the same owner and
// group. Only the administrator can give a file to another user, so that is
// who runs this.
TEST(FolderFilesTest, EditsKeepTheModuleFilesOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the administrator can give a file another owner";
  TempFolder folder;
  const fs::path root = MakeController(folder);
  const fs::path file = root / "T_ROB1" / "M.txt";
  ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
  std::shared_ptr<vc::VirtualController> controller = OpenController(root);
  auto expectOwner = [&](const char* after) {
    struct stat info;
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u) << after;
    EXPECT_EQ(info.st_gid, 65534u) << after;
  };
  ASSERT_EQ(Ask(*controller, "Set", "TextRange", InsertLine("x\n")).result, vc::kOk);
  expectOwner("an edit");
  const fs::path local = folder.Path() / "upload";
  WriteBytes(local, "MODULE M\nENDMODULE\n");
  ASSERT_EQ(controller->PutFile(local, u"(TEMP$)/00C0FFEE", vc::Progress()).result, vc::kOk);
  ASSERT_EQ(Ask(*controller, "Set", "Text", "-FilePath \"(TEMP$)/00C0FFEE\"").result, vc::kOk);
  expectOwner("an upload");
}
#endif

// Copies of a seed that killed runs left beside the folder are removed by
// the next run, made or not; a copy a live run is making stays, and what a
// left copy holds is removed without following a link out of it.
TEST(FolderFilesTest, CopiesOfASeedThatDeadRunsLeftAreRemoved) {
  TempFolder folder;
  const fs::path seed = MakeController(folder, FolderLayout(), "seed");
  const fs::path work = folder.Path() / "work";
  const fs::path dead = folder.Path() / "work.part-0000DEAD";
  WriteBytes(dead / "T_ROB1" / "M.txt", "half a cop");
  const fs::path outside = folder.Path() / "outside";
  WriteBytes(outside / "keep.txt", "kept\n");
#ifndef _WIN32
  fs::create_directory_symlink(outside, dead / "T_ROB1" / "out");
#endif
  const fs::path unlike = folder.Path() / "other.part-0000DEAD";  // another folder's
  fs::create_directories(unlike);
  vc::FolderHold live;
  ASSERT_TRUE(live.Make(DirOf(folder.Path()), "work.part-0000BEEF"));

  std::string error;
  ASSERT_TRUE(vc::PrepareWorkingFolder(seed, work, &error)) << error;
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(folder.Path() / "work.part-0000BEEF"));
  EXPECT_TRUE(fs::exists(unlike));
  EXPECT_EQ(ReadBytes(outside / "keep.txt"), "kept\n");
  EXPECT_EQ(ReadBytes(work / "T_ROB1" / "M.txt"), kModuleM);

  // Its maker killed, the copy goes with the next run, the folder made already.
  live.Drop();
  ASSERT_TRUE(vc::PrepareWorkingFolder(seed, work, &error)) << error;
  EXPECT_FALSE(fs::exists(folder.Path() / "work.part-0000BEEF"));
  for (const auto& entry : fs::directory_iterator(folder.Path())) {
    EXPECT_EQ(entry.path().filename().string().rfind("work.part-", 0), std::string::npos) << entry.path().string();
  }
}

// Out of memory while the folder is read again fails the request as out of
// memory; no module drops out of the folder's view, then or after.
TEST(SharedFolderTest, OutOfMemoryWhileTheFolderIsReadDropsNoModule) {
  namespace fa = failing_allocations;
  TempFolder folder;
  const fs::path root = MakeController(folder);
  std::shared_ptr<vc::VirtualController> controller = OpenController(root);
  ASSERT_NE(controller, nullptr);
  const vc::Request request{u"Get", u"/VC1/KORVO/T_ROB2/Other", u"ChangeCount", u""};
  vc::Answer answer;
  bool threw = false;
  const ULONG failedRuns = fa::ForEachFailure(
      [&] {
        // Another process wrote the folder: the request reads it again.
        vc::FolderLock other;
        bool missing = false;
        std::string why;
        uint64_t generation = 0;
        ASSERT_TRUE(other.Open(DirOf(root), vc::kLockFile, true, &missing, &why) && other.Acquire(0, &why) &&
                    other.Raise(&generation, &why))
            << why;
        threw = false;
      },
      [&] {
        try {
          answer = controller->Handle(request);
        } catch (const std::bad_alloc&) {
          threw = true;  // the shell's barrier makes it E_OUTOFMEMORY
        }
      },
      [&](fa::Mode mode, ULONG nth, bool) {
        if (!threw && answer.result != vc::kOk) {
          EXPECT_EQ(answer.result, int32_t(0x8007000E))
              << fa::ModeName(mode) << " at " << nth << ": " << U8(answer.text);
          EXPECT_EQ(U8(answer.text), "out of memory") << fa::ModeName(mode) << " at " << nth;
        }
        for (const char* url : {kUrl, "/VC1/KORVO/T_ROB2/Other"}) {
          const vc::Answer after = Ask(*controller, "Get", "ChangeCount", "", url);
          EXPECT_EQ(U8(after.text), "-CC 0") << fa::ModeName(mode) << " at " << nth << ": " << url;
        }
      });
  // valgrind puts its own operator new in place of the failing one.
  if (failedRuns == 0) GTEST_SKIP() << "no allocation could be made to fail";
}

// A change reported failed for want of memory was not made: whatever can
// fail comes before the commit. One that succeeds is in its answer, in the
// controller and on disk. (Its count may have risen, as after a crash
// between the count and the text.)
TEST(SharedFolderTest, OutOfMemoryNeverReportsAMadeChangeFailed) {
  namespace fa = failing_allocations;
  const std::string uploaded = "MODULE M\n  b := 3;\nENDMODULE\n";
  struct Case {
    const char* name;
    const char* module;  // in T_ROB1
    bool persist;
    bool upload;         // Set Text from a transfer file, else an edit
    std::string before;  // "" where the module is made by the change
    std::string after;
  };
  const std::vector<Case> cases = {
      {"edit", "M", true, false, kModuleM, "x\n" + kModuleM},
      {"edit in memory", "M", false, false, kModuleM, "x\n" + kModuleM},
      {"upload", "M", true, true, kModuleM, uploaded},
      {"upload in memory", "M", false, true, kModuleM, uploaded},
      {"upload of a new module", "New", true, true, "", uploaded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    int runs = 0;
    fs::path root;
    std::shared_ptr<vc::VirtualController> controller;
    vc::Answer answer;
    bool threw = false;
    vc::OpenOptions options;
    options.persist = c.persist;
    const std::string url = std::string("/VC1/KORVO/T_ROB1/") + c.module;
    const vc::Request request = c.upload ? vc::Request{u"Set", U16(url), u"Text", u"-FilePath \"(TEMP$)/0000BEEF\""}
                                         : vc::Request{u"Set", U16(url), u"TextRange", U16(InsertLine("x\n"))};
    const ULONG failedRuns = fa::ForEachFailure(
        [&] {
          controller.reset();
          root = MakeController(folder, FolderLayout(), "ctl" + std::to_string(++runs));
          controller = OpenController(root, options);
          ASSERT_NE(controller, nullptr);
          if (c.upload) {
            const fs::path local = folder.Path() / "upload";
            WriteBytes(local, uploaded);
            ASSERT_EQ(controller->PutFile(local, u"(TEMP$)/0000BEEF", vc::Progress()).result, vc::kOk);
          }
          // The text is held, as an edit needs it.
          ASSERT_EQ(Ask(*controller, "Get", "ChangeCount").result, vc::kOk);
          threw = false;
        },
        [&] {
          try {
            answer = controller->Handle(request);
          } catch (const std::bad_alloc&) {
            threw = true;  // the shell's barrier makes it E_OUTOFMEMORY
          }
        },
        [&](fa::Mode mode, ULONG nth, bool) {
          const std::string at = std::string(fa::ModeName(mode)) + " at " + std::to_string(nth);
          const bool made = !threw && answer.result == vc::kOk;
          const std::string expected = made ? c.after : c.before;
          std::string held;
          const bool exists = controller->ModuleBytes(u"T_ROB1", U16(c.module), &held);
          EXPECT_EQ(exists, !expected.empty()) << at;
          if (exists) {
            EXPECT_EQ(held, expected) << at << ": " << U8(answer.text);
          }
          if (made) {
            const vc::Answer count = Ask(*controller, "Get", "ChangeCount", "", url);
            EXPECT_EQ(answer.text, count.text) << at;
          }
          if (c.persist) {
            const fs::path file = root / "T_ROB1" / (std::string(c.module) + vc::kModuleExtension);
            EXPECT_EQ(fs::exists(file) ? ReadBytes(file) : std::string(), expected) << at;
          }
        });
    if (failedRuns == 0) GTEST_SKIP() << "no allocation could be made to fail";
  }
}

// ---------------------------------------------------------------------------
// Leftovers of killed writers and transfers

TEST(FolderFilesTest, LeftoversNoLiveTransferOwnsAreSwept) {
  TempFolder folder;
  FolderLayout layout;
  layout.settings = "name VC1\nmaxMessageSize 256\n";
  layout.modules = {{"T_ROB1/M", std::string(1000, 'x') + "\n"}};
  const fs::path root = MakeController(folder, layout);
  const fs::path temp = root / vc::kTempFolder;
  // Left by killed processes: an unfinished upload, a download never fetched,
  // a module write cut short.
  const std::vector<fs::path> leftovers = {temp / ".vc-00000001.tmp", temp / "0000DEAD", root / "T_ROB1" / ".vc-2.tmp"};
  for (const fs::path& file : leftovers) WriteBytes(file, "left behind");

  // Live: an upload being written and a download not yet fetched.
  vc::AtomicFileWriter writing;
  std::string why;
  ASSERT_TRUE(writing.Open(DirOf(temp), "0000BEEF", &why)) << why;
  std::shared_ptr<vc::VirtualController> owner = OpenController(root);
  for (const fs::path& file : leftovers) EXPECT_FALSE(fs::exists(file)) << file.string();
  const std::string answer = U8(Ask(*owner, "Get", "Text").text);
  ASSERT_EQ(answer.rfind("-CC 0 -FilePath \"(TEMP$)/", 0), 0u) << answer;
  const vc::Text download = U16(answer.substr(17, answer.size() - 18));
  const fs::path downloadFile = temp / fs::path(download.substr(8));

  std::shared_ptr<vc::VirtualController> other = OpenController(root);
  ASSERT_EQ(U8(Ask(*other, "Get", "Text").text).rfind("-CC 0 -FilePath", 0), 0u);  // sweeps before its transfer
  EXPECT_TRUE(fs::exists(downloadFile)) << "claimed by a live controller";
  ASSERT_TRUE(writing.Write("ok", 2, &why) && writing.Commit(&why)) << why;
  EXPECT_EQ(ReadBytes(temp / "0000BEEF"), "ok");

  // The owner ends without removing its download: the next sweep takes it.
  owner.reset();
  const fs::path local = folder.Path() / "upload";
  WriteBytes(local, "y\n");
  ASSERT_EQ(other->PutFile(local, u"(TEMP$)/00000002", vc::Progress()).result, vc::kOk);
  EXPECT_FALSE(fs::exists(downloadFile));
  EXPECT_FALSE(fs::exists(temp / "0000BEEF"));
  // An upload is claimed until the Set Text that takes it.
  EXPECT_NE(OpenController(root), nullptr);
  ASSERT_EQ(Ask(*other, "Set", "Text", "-FilePath \"(TEMP$)/00000002\"").result, vc::kOk);
  EXPECT_EQ(ReadBytes(root / "T_ROB1" / "M.txt"), "y\n");
}

// ---------------------------------------------------------------------------
// Modules made by an upload

TEST(FolderFilesTest, SettingTheTextOfANewModuleMakesIt) {
  TempFolder folder;
  const fs::path root = MakeController(folder);
  const fs::path local = folder.Path() / "upload";
  WriteBytes(local, "MODULE Fresh\nENDMODULE\n");
  std::shared_ptr<vc::VirtualController> controller = OpenController(root);
  struct Case {
    const char* url;
    int32_t result;
  };
  const std::vector<Case> table = {
      {"/VC1/KORVO/T_ROB1/Fresh", vc::kOk},
      {"/VC1/KORVO/T_ROB9/Fresh", vc::kNoModule},  // a task is no module to make
      {"/VC1/KORVO/T_ROB1/Nul", vc::kBadRequest},
  };
  for (const Case& row : table) {
    ASSERT_EQ(controller->PutFile(local, u"(TEMP$)/0000CAFE", vc::Progress()).result, vc::kOk);
    const vc::Answer answer = Ask(*controller, "Set", "Text", "-FilePath \"(TEMP$)/0000CAFE\"", row.url);
    EXPECT_EQ(answer.result, row.result) << row.url << ": " << U8(answer.text);
    controller->RemoveFile(u"(TEMP$)/0000CAFE");
  }
  EXPECT_EQ(ReadBytes(root / "T_ROB1" / "Fresh.txt"), "MODULE Fresh\nENDMODULE\n");
  EXPECT_FALSE(fs::exists(root / "T_ROB9"));
  // Only the whole text makes a module; other requests still find none.
  EXPECT_EQ(Ask(*controller, "Get", "ChangeCount", "", "/VC1/KORVO/T_ROB1/Other").result, vc::kNoModule);
  EXPECT_EQ(U8(Ask(*OpenController(root), "Get", "Text", "", "/VC1/KORVO/T_ROB1/Fresh").text),
            "-CC 1 -Text;MODULE Fresh\nENDMODULE\n");
}

// ---------------------------------------------------------------------------
// Links

// A folder opened below another is the folder that was checked, whatever is
// done to its name meanwhile: on Windows it cannot be renamed while it is
// held; on POSIX a link put in its place is not what its handle reaches.
TEST(FolderFilesTest, AFolderOpenedBelowIsTheOneThatWasChecked) {
  TempFolder folder;
  const fs::path root = folder.Path() / "ctl";
  const fs::path outside = folder.Path() / "outside";
  WriteBytes(root / "a" / "x.txt", "inside\n");
  WriteBytes(outside / "x.txt", "outside\n");
  const vc::Dir top = DirOf(root);
  vc::Dir below;
  fs::path at;
  std::string why;
  ASSERT_EQ(below.OpenBelow(top, "a", false, &at, &why), vc::EntryKind::Folder) << why;
  std::error_code moved;
  fs::rename(root / "a", root / "away", moved);
#ifdef _WIN32
  EXPECT_TRUE(moved) << "a held folder was renamed";
#else
  ASSERT_FALSE(moved) << moved.message();
  fs::create_directory_symlink(outside, root / "a");
#endif
  std::string bytes;
  ASSERT_TRUE(vc::ReadFileBytes(below, "x.txt", &bytes, &why)) << why;
  EXPECT_EQ(bytes, "inside\n");
  ASSERT_TRUE(vc::ReplaceFileAtomically(below, "new.txt", "new\n", &why)) << why;
  EXPECT_FALSE(fs::exists(outside / "new.txt"));
  EXPECT_EQ(ReadBytes((moved ? root / "a" : root / "away") / "new.txt"), "new\n");
#ifndef _WIN32
  // Opened afresh, the name leads through the link, and is refused.
  vc::Dir again;
  EXPECT_EQ(again.OpenBelow(top, "a", false, &at, &why), vc::EntryKind::Link);
  EXPECT_EQ(why, vc::kLinkReason);
#endif
}

#ifndef _WIN32
// Making links needs privileges on Windows and is not served by wine, so the
// links are made and followed here only; the Windows side checks the same
// attribute (a reparse point) through the same calls.
TEST(FolderFilesTest, NoLinkLeadsOutOfTheFolder) {
  struct Case {
    const char* what;
    // Makes the link in root, pointing into outside.
    std::function<void(const fs::path& root, const fs::path& outside)> make;
    // The request that would follow it: its result and text.
    std::function<vc::TransferOutcome(vc::VirtualController&, const fs::path& local)> request;
  };
  auto asked = [](const vc::Answer& answer) { return vc::TransferOutcome{answer.result, answer.text, false}; };
  const std::vector<Case> table = {
      {"a task folder",
       [](const fs::path& root, const fs::path& outside) {
         fs::create_directories(outside / "task");
         WriteBytes(outside / "task" / "M.txt", "outside\n");
         fs::create_directory_symlink(outside / "task", root / "T_LINK");
       },
       [&](vc::VirtualController& c, const fs::path&) {
         return asked(Ask(c, "Set", "TextRange", InsertLine("x"), "/VC1/KORVO/T_LINK/M"));
       }},
      {"a module file",
       [](const fs::path& root, const fs::path& outside) {
         fs::create_symlink(outside / "secret.txt", root / "T_ROB1" / "Linked.txt");
       },
       [&](vc::VirtualController& c, const fs::path&) {
         return asked(Ask(c, "Get", "Text", "", "/VC1/KORVO/T_ROB1/Linked"));
       }},
      {"a file of the store",
       [](const fs::path& root, const fs::path& outside) {
         fs::create_directories(root / vc::kFilesFolder / "home");
         fs::create_symlink(outside / "secret.txt", root / vc::kFilesFolder / "home" / "x.txt");
       },
       [&](vc::VirtualController& c, const fs::path&) {
         return asked(Ask(c, "SET", "CopyFileToBuffer", "/home/x.txt"));
       }},
      {"a folder of the store, written through",
       [](const fs::path& root, const fs::path& outside) {
         fs::create_directories(root / vc::kFilesFolder);
         fs::create_directory_symlink(outside, root / vc::kFilesFolder / "out");
       },
       [](vc::VirtualController& c, const fs::path& local) {
         return c.PutFile(local, u"/out/new.txt", vc::Progress());
       }},
      {"a folder of the store, removed through",
       [](const fs::path& root, const fs::path& outside) {
         fs::create_directories(root / vc::kFilesFolder);
         fs::create_directory_symlink(outside, root / vc::kFilesFolder / "out");
       },
       [](vc::VirtualController& c, const fs::path&) { return c.RemoveFile(u"/out/secret.txt"); }},
      {"the transfer folder",
       [](const fs::path& root, const fs::path& outside) {
         fs::create_directory_symlink(outside, root / vc::kTempFolder);
       },
       [](vc::VirtualController& c, const fs::path& local) {
         return c.PutFile(local, u"(TEMP$)/00000001", vc::Progress());
       }},
  };
  for (const Case& row : table) {
    TempFolder folder;
    const fs::path root = MakeController(folder);
    const fs::path outside = folder.Path() / "outside";
    fs::create_directories(outside);
    WriteBytes(outside / "secret.txt", "secret\n");
    const fs::path local = folder.Path() / "local.txt";
    WriteBytes(local, "local\n");
    row.make(root, outside);
    std::shared_ptr<vc::VirtualController> controller = OpenController(root);
    ASSERT_NE(controller, nullptr) << row.what;
    const vc::TransferOutcome outcome = row.request(*controller, local);
    EXPECT_EQ(outcome.result, vc::kBadRequest) << row.what << ": " << U8(outcome.message);
    EXPECT_NE(U8(outcome.message).find("follows no links"), std::string::npos)
        << row.what << ": " << U8(outcome.message);
    // Outside, everything is as it was.
    EXPECT_EQ(ReadBytes(outside / "secret.txt"), "secret\n") << row.what;
    EXPECT_FALSE(fs::exists(outside / "new.txt")) << row.what;
    EXPECT_FALSE(fs::exists(outside / "00000001")) << row.what;
    if (fs::exists(outside / "task")) {
      EXPECT_EQ(ReadBytes(outside / "task" / "M.txt"), "outside\n");
    }
    EXPECT_FALSE(fs::exists(root / vc::kBufferFile)) << row.what;
  }
}

// Every file below root with its bytes: what a test asserts nothing touched.
std::map<std::string, std::string> Contents(const fs::path& root) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    contents[entry.path().lexically_relative(root).string()] =
        entry.is_symlink() || !entry.is_regular_file() ? std::string("(not a file)") : ReadBytes(entry.path());
  }
  return contents;
}

// A local writer swaps folders of the controller for links to the outside
// and back while requests run through them: nothing outside is created,
// written, read or removed. The rounds are bounded, in number and in time;
// each is one request of every kind, the swaps going on meanwhile.
TEST(FolderFilesTest, LinksSwappedInWhileRequestsRunLeadNowhere) {
  TempFolder folder;
  FolderLayout layout;
  layout.settings = "name VC1\nmaxMessageSize 256\n";  // Get Text goes through (TEMP$)
  layout.modules = {{"T_ROB1/M", kModuleM + std::string(300, 'x') + "\n"}};
  const fs::path root = MakeController(folder, layout);
  const fs::path home = root / vc::kFilesFolder / "home";
  WriteBytes(home / "secret.txt", "inside\n");
  fs::create_directories(root / vc::kTempFolder);
  // Outside: a file for each name a request through a link would touch.
  const fs::path outside = folder.Path() / "outside";
  for (const char* name : {"secret.txt", "victim.txt", "M.txt", "0000DEAD"}) {
    WriteBytes(outside / name, std::string("outside ") + name + "\n");
  }
  const std::map<std::string, std::string> before = Contents(outside);
  const fs::path local = folder.Path() / "local.txt";
  const fs::path fetched = folder.Path() / "fetched.txt";
  WriteBytes(local, "local\n");

  std::shared_ptr<vc::VirtualController> controller = OpenController(root);
  ASSERT_NE(controller, nullptr);
  std::atomic<bool> done{false};
  std::thread swapper([&] {
    const std::vector<fs::path> swapped = {home, root / "T_ROB1", root / vc::kTempFolder};
    while (!done) {
      for (const fs::path& place : swapped) {
        fs::path away = place;
        away += ".away";
        if (::rename(place.c_str(), away.c_str()) != 0) continue;
        if (::symlink(outside.c_str(), place.c_str()) == 0) {
          std::this_thread::yield();
          ::unlink(place.c_str());
        }
        // A folder the controller made meanwhile (for a file put there) goes.
        for (int attempt = 0; attempt < 100 && ::rename(away.c_str(), place.c_str()) != 0; ++attempt) {
          std::error_code ignored;
          fs::remove_all(place, ignored);
        }
      }
    }
  });
  int downloadsOfOutside = 0;
  int refused = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < 400 && std::chrono::steady_clock::now() - start < std::chrono::seconds(4); ++round) {
    controller->PutFile(local, u"/home/victim.txt", vc::Progress());
    controller->RemoveFile(u"/home/victim.txt");
    controller->PutFile(local, u"/home/new.txt", vc::Progress());
    const vc::TransferOutcome got = controller->GetFile(u"/home/secret.txt", fetched, vc::Progress());
    if (got.result == vc::kOk) downloadsOfOutside += ReadBytes(fetched).find("outside") != std::string::npos;
    refused += U8(got.message).find("follows no links") != std::string::npos;
    Ask(*controller, "SET", "CopyFileToBuffer", "/home/secret.txt");
    Ask(*controller, "Set", "TextRange", InsertLine("e\n"));
    const std::string text = U8(Ask(*controller, "Get", "TextRange", "-BegPos 1,0 -EndPos 1,20").text);
    downloadsOfOutside += text.find("outside") != std::string::npos;
    // A transfer file, and a sweep of (TEMP$) before it.
    const std::string answer = U8(Ask(*controller, "Get", "Text").text);
    const size_t quote = answer.find("(TEMP$)/");
    if (quote != std::string::npos) controller->RemoveFile(U16(answer.substr(quote, 16)));
    controller->PutFile(local, u"(TEMP$)/0000BEEF", vc::Progress());
    controller->RemoveFile(u"(TEMP$)/0000BEEF");
  }
  done = true;
  swapper.join();
  EXPECT_EQ(Contents(outside), before);
  EXPECT_EQ(downloadsOfOutside, 0);
  EXPECT_GT(refused, 0) << "no request met a link: the swaps did not overlap the requests";
  EXPECT_EQ(ReadBytes(home / "secret.txt"), "inside\n");
}

TEST(FolderFilesTest, LinksAmongTheControllersOwnFilesAndInASeedAreRefused) {
  {
    TempFolder folder;
    const fs::path root = MakeController(folder);
    WriteBytes(folder.Path() / "elsewhere.txt", "T_ROB1/M 7 1\n");
    fs::create_symlink(folder.Path() / "elsewhere.txt", root / vc::kStateFile);
    std::string error;
    EXPECT_EQ(vc::VirtualController::Open(root, vc::OpenOptions(), &error), nullptr);
    EXPECT_NE(error.find("state.txt is a link"), std::string::npos) << error;
  }
  // Made links while a controller runs: the buffer when pasted, the state
  // when read again, and either when written.
  {
    TempFolder folder;
    const fs::path root = MakeController(folder);
    std::shared_ptr<vc::VirtualController> controller = OpenController(root);
    ASSERT_NE(controller, nullptr);
    WriteBytes(folder.Path() / "elsewhere.txt", "T_ROB1/M 7 1\n");
    fs::create_symlink(folder.Path() / "elsewhere.txt", root / vc::kBufferFile);
    const vc::Answer paste =
        Ask(*controller, "Set", "PasteFromBuffer", "-InsMode Replace -BegPos 1,0 -EndPos 1,-1 -QMode Try");
    EXPECT_NE(U8(paste.text).find("buffer.txt is a link"), std::string::npos) << U8(paste.text);
    const vc::Answer copy = Ask(*controller, "Set", "CopyToBuffer", "-BegPos 1,0 -EndPos 1,1");
    EXPECT_NE(U8(copy.text).find("is a link"), std::string::npos) << U8(copy.text);
    fs::create_symlink(folder.Path() / "elsewhere.txt", root / vc::kStateFile);
    const vc::Answer edit = Ask(*controller, "Set", "TextRange", InsertLine("x"));
    EXPECT_EQ(edit.result, vc::kStoreFailed);
    EXPECT_NE(U8(edit.text).find("is a link"), std::string::npos) << U8(edit.text);
    std::string why;
    uint64_t generation = 0;
    vc::FolderLock other;
    bool missing = false;
    ASSERT_TRUE(other.Open(DirOf(root), vc::kLockFile, true, &missing, &why) && other.Acquire(0, &why) &&
                other.Raise(&generation, &why))
        << why;
    other.Release();
    const vc::Answer read = Ask(*controller, "Get", "ChangeCount");
    EXPECT_NE(U8(read.text).find("state.txt is a link"), std::string::npos) << U8(read.text);
    EXPECT_EQ(ReadBytes(folder.Path() / "elsewhere.txt"), "T_ROB1/M 7 1\n");
    EXPECT_EQ(ReadBytes(root / "T_ROB1" / "M.txt"), kModuleM);
  }
  TempFolder folder;
  const fs::path seed = MakeController(folder, FolderLayout(), "seed");
  WriteBytes(folder.Path() / "secret.txt", "secret\n");
  fs::create_symlink(folder.Path() / "secret.txt", seed / "T_ROB1" / "S.txt");
  std::string error;
  EXPECT_FALSE(vc::PrepareWorkingFolder(seed, folder.Path() / "work", &error));
  EXPECT_NE(error.find("the seed holds a link"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(folder.Path() / "work"));
  for (const auto& entry : fs::directory_iterator(folder.Path())) {
    EXPECT_EQ(entry.path().filename().string().find(".part-"), std::string::npos) << entry.path().string();
  }
}
#endif

}  // namespace
