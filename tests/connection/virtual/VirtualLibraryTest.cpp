// The virtual controller's own library (RobVirtualController), used by a
// program of its own: it serves a connection manager, and the program ends
// whether or not it revoked its registration.
#include <gtest/gtest.h>

#include <string>

#include "tests/connection/virtual/VcTestFolder.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
// POSIX leaves it to the program to declare environ; RunClient hands it to posix_spawn so that the
// client gets this process's environment.
extern char** environ;
#endif

namespace {

using vc_test::ExampleFolder;
using vc_test::TempFolder;
namespace fs = std::filesystem;

// The defaults stand for a program that could not be started or had to be killed; RunClient sets
// both fields together once it sees an exit.
struct Ended {
  bool ended = false;
  int status = -1;
};

// The limit only keeps a hung program from holding the suite; it measures nothing.
constexpr int kLimitSeconds = 120;

Ended RunClient(const std::string& folder, const std::string& mode) {
  Ended result;
#ifdef _WIN32
  std::string narrow =
      "\"" + std::string(ROB_LIBRARY_CLIENT) + "\" \"" + folder + "\" \"" + ExampleFolder().string() + "\" " + mode;
  std::wstring command(narrow.begin(), narrow.end());
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into its command line, so it gets the string's own buffer and not a
  // constant.
  if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return result;
  }
  if (WaitForSingleObject(process.hProcess, kLimitSeconds * 1000) == WAIT_OBJECT_0) {
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    result = {true, int(code)};
  } else {
    TerminateProcess(process.hProcess, 99);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
#else
  std::string args[] = {ROB_LIBRARY_CLIENT, folder, ExampleFolder().string(), mode};
  char* argv[] = {&args[0][0], &args[1][0], &args[2][0], &args[3][0], nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) return result;
  // 120 * 20 polls with 50 ms sleeps make up the 120 seconds. A client ended by a signal counts as
  // ended, with status -1.
  for (int waited = 0; waited < kLimitSeconds * 20; ++waited) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return {true, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
    usleep(50000);
  }
  kill(pid, SIGKILL);
  // Collects the killed child so that it does not stay behind as a zombie; ended stays false.
  waitpid(pid, nullptr, 0);
#endif
  return result;
}

TEST(VirtualLibraryTest, ServesAndEndsWithOrWithoutRevoking) {
  for (const char* mode : {"revoke", "leave"}) {
    TempFolder folder;
    const Ended run = RunClient((folder.Path() / "vc").string(), mode);
    EXPECT_TRUE(run.ended) << mode << ": the program did not end";
    EXPECT_EQ(0, run.status) << mode;
    // This test creates no "vc" itself, so finding the module there shows that the client filled
    // the folder.
    EXPECT_TRUE(fs::exists(folder.Path() / "vc" / "T_ROB1" / "MainModule.txt")) << mode;
  }
}

}  // namespace
