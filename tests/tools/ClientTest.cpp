// robkorvo as its users run it: separate processes, one working controller
// folder made from the example, text and JSON output, exit codes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstdlib>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include "tests/support/RunProgram.h"
#endif

namespace fs = std::filesystem;

namespace {

const std::string kMainModule = "/VC1/KORVO/T_ROB1/MainModule";

// The build names files by their Unix paths; under wine they are on drive Z:.
std::string HostPath(const char* unixPath) {
#ifdef _WIN32
  std::string path = "Z:";
  for (const char* p = unixPath; *p != 0; ++p) path.push_back(*p == '/' ? '\\' : *p);
  return path;
#else
  return unixPath;
#endif
}

struct ClientRun {
  int status = -1;
  std::string out;
  std::string err;
};

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    work = fs::path(HostPath(ROB_TEST_WORK)) / test->name();
    fs::remove_all(work);
    fs::create_directories(work);
    controller = work / "controller";
    program = HostPath(ROB_CLIENT_PATH);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(work, ignored);
  }

  // One client process; stdout and stderr are captured. An empty url leaves
  // --url out. Arguments are UTF-8; on Windows the command line goes to the
  // process as UTF-16.
  ClientRun Client(const std::string& args, const std::string& url = kMainModule) {
#ifdef _WIN32
    // Under a loaded wine the shell now and then fails to start the program
    // (status 9009, or a failure with no word said): the client always says
    // something, so such a run never reached it and is tried again.
    ClientRun run;
    for (int attempt = 0; attempt < 3; ++attempt) {
      run = ClientOnce(args, url);
      const bool neverStarted = run.status == 9009 || (run.status != 0 && run.out.empty() && run.err.empty());
      if (!neverStarted) break;
    }
    return run;
#else
    return ClientOnce(args, url);
#endif
  }
  ClientRun ClientOnce(const std::string& args, const std::string& url) {
    const fs::path errFile = work / "stderr.txt";
    std::string command = "\"" + program.string() + "\" --controller \"" + controller.string() + "\" --seed \"" +
                          HostPath(ROB_EXAMPLE_CONTROLLER) + "\"" + (url.empty() ? std::string() : " --url " + url) +
                          " " + args + " 2>\"" + errFile.string() + "\"";
#ifdef _WIN32
    // cmd.exe drops the outer quotes of a command line that starts with one.
    command = "\"" + command + "\"";
    std::wstring wide(command.size(), L'\0');
    wide.resize(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, command.data(), static_cast<int>(command.size()),
                                                        wide.data(), static_cast<int>(wide.size()))));
    FILE* pipe = _wpopen(wide.c_str(), L"rb");
#else
    FILE* pipe = popen(command.c_str(), "r");
#endif
    ClientRun run;
    if (pipe == nullptr) return run;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
#ifdef _WIN32
    run.status = _pclose(pipe);
#else
    const int raw = pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
    // Standard error is a text stream: CR LF line ends on Windows.
    for (char c : ReadBytes(errFile)) {
      if (c != '\r') run.err.push_back(c);
    }
    return run;
  }

  // A run with --json: its output must be one JSON object whose "ok" agrees
  // with the exit status, led by the keys every outcome has.
  nlohmann::json Json(const std::string& args, const std::string& url = kMainModule, int* status = nullptr) {
    const ClientRun run = Client("--json " + args, url);
    if (status != nullptr) *status = run.status;
    EXPECT_TRUE(nlohmann::json::accept(run.out)) << run.out;
    nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(run.out, nullptr, false);
    EXPECT_EQ(parsed.value("ok", false), run.status == 0) << run.out;
    std::vector<std::string> keys;
    for (auto item = parsed.begin(); item != parsed.end() && keys.size() < 4; ++item) keys.push_back(item.key());
    EXPECT_EQ((std::vector<std::string>{"ok", "command", "url", "async"}), keys) << run.out;
    return nlohmann::json::parse(run.out, nullptr, false);
  }

  std::string ExampleModule(const char* task, const char* module) const {
    return ReadBytes(fs::path(HostPath(ROB_EXAMPLE_CONTROLLER)) / task / (std::string(module) + ".txt"));
  }

  fs::path work;
  fs::path controller;
  fs::path program;  // the client that runs
};

TEST_F(ClientTest, ShowsTheModuleAndPrintsItAsTextAndJson) {
  const nlohmann::json info = Json("info");
  ASSERT_TRUE(info.value("ok", false)) << info.dump();
  EXPECT_EQ(info["command"], "info");
  EXPECT_EQ(info["url"], kMainModule);
  EXPECT_GT(info["lines"].get<int>(), 10);
  EXPECT_EQ(info["change_count"], 0);
  EXPECT_EQ(info["attribute_bits"].get<std::string>().size(), 6u);

  const std::string module = ExampleModule("T_ROB1", "MainModule");
  const nlohmann::json whole = Json("print");
  ASSERT_TRUE(whole.value("ok", false)) << whole.dump();
  EXPECT_EQ(whole["text"], module);
  EXPECT_EQ(whole["status"], "end of file");

  // In text the module's text alone goes to standard output; the summary,
  // asked for, to standard error, on a line of its own after the text.
  const struct {
    const char* args;
    const char* out;
    const char* err;
  } cases[] = {
      {"print --to 1", "MODULE MainModule\n", ""},
      {"print --verbose --to 1", "MODULE MainModule\n",
       "asked: from 1,0, to 1\nread: first 1,0, last 1,17, characters 18\npages: 1\nstatus: ok\nchange count: 0\n"},
      {"print -v --to 1,5", "MODULE", "\nasked: from 1,0, to 1,5\nread: first 1,0, last 1,5, characters 6\n"},
  };
  for (const auto& c : cases) {
    const ClientRun text = Client(c.args);
    EXPECT_EQ(0, text.status) << c.args << ": " << text.err;
    EXPECT_EQ(c.out, text.out) << c.args;
    EXPECT_EQ(0u, text.err.rfind(c.err, 0)) << c.args << ": " << text.err;
  }
  EXPECT_EQ(module, Client("print").out);
}

// Keys are what scripts address: snake_case, never a blank in them.
TEST_F(ClientTest, JsonKeysAreSnakeCase) {
  const fs::path down = work / "down.mod";
  for (const std::string& args :
       std::vector<std::string>{"info", "print --to 2", "search ENDPROC", "insert --at 2,0 x",
                                "copy --from 1,0 --to 1,3", "paste --from 1,0 --to 1,0 --mode before", "sync",
                                "download \"" + down.string() + "\"", "search nothere", "bogus", "props slot"}) {
    const nlohmann::json out = Json(args);
    std::vector<const nlohmann::json*> objects{&out};
    while (!objects.empty()) {
      const nlohmann::json* object = objects.back();
      objects.pop_back();
      for (auto item = object->begin(); item != object->end(); ++item) {
        EXPECT_EQ(std::string::npos, item.key().find_first_not_of("abcdefghijklmnopqrstuvwxyz_"))
            << args << ": " << item.key();
        if (item->is_object()) objects.push_back(&*item);
      }
    }
  }
}

TEST_F(ClientTest, AsynchronousCallsGiveTheSameAnswers) {
  for (const char* args : {"info", "print", "search ENDPROC --from 8,0"}) {
    const nlohmann::json sync = Json(args);
    nlohmann::json async = Json(std::string("--async ") + args);
    ASSERT_TRUE(async.value("ok", false)) << async.dump();
    EXPECT_EQ(async["async"], true);
    async["async"] = false;
    EXPECT_EQ(sync, async) << args;
  }
}

// "async" says how the calls ran: the whole-module transfers and copyfile
// have no asynchronous form, so --async does not make them so.
TEST_F(ClientTest, AsyncIsReportedOnlyWhereTheCallsRanAsynchronously) {
  const fs::path down = work / "down.mod";
  const struct {
    std::string args;
    bool ok;
    bool async;
  } cases[] = {
      {"--async info", true, true},
      {"--async sync", true, true},
      {"--async search nothere", false, true},
      {"--async download \"" + down.string() + "\"", true, false},
      {"--async upload \"" + down.string() + "\"", true, false},
      {"--async upload \"" + (work / "none.mod").string() + "\"", false, false},
      {"--async copyfile ctrl:/home/snippet.txt", true, false},
      {"info", true, false},
  };
  for (const auto& c : cases) {
    const nlohmann::json out = Json(c.args);
    EXPECT_EQ(c.ok, out["ok"]) << c.args << ": " << out.dump();
    EXPECT_EQ(c.async, out["async"]) << c.args;
  }
}

TEST_F(ClientTest, AnEditPersistsIntoTheNextProcessAndLeavesTheSeedAlone) {
  const fs::path seedModule = fs::path(HostPath(ROB_EXAMPLE_CONTROLLER)) / "T_ROB1" / "MainModule.txt";
  const std::string seedBefore = ReadBytes(seedModule);

  const nlohmann::json edit = Json("insert --at 2,0 \"  ! edited\n\"");
  ASSERT_TRUE(edit.value("ok", false)) << edit.dump();
  EXPECT_EQ(edit["change_count"], 1);
  EXPECT_EQ(edit["asked"], (nlohmann::json{{"at", "2,0"}, {"where", "before"}}));

  const nlohmann::json again = Json("--async print --to 2");
  ASSERT_TRUE(again.value("ok", false)) << again.dump();
  EXPECT_EQ(again["text"], "MODULE MainModule\n  ! edited\n");
  EXPECT_EQ(again["change_count"], 1);
  EXPECT_EQ(seedBefore, ReadBytes(seedModule));
}

// print shows what was asked as it was typed, and what was read as the
// answers' ranges say: the first and last character read, none when
// nothing was.
TEST_F(ClientTest, PrintReportsWhatWasAskedAndWhatWasRead) {
  const std::string module = ExampleModule("T_ROB1", "MainModule");
  ASSERT_EQ('\n', module.back());
  const size_t lines = static_cast<size_t>(std::count(module.begin(), module.end(), '\n'));
  const size_t lastLineStart = module.rfind('\n', module.size() - 2) + 1;
  const int lastCol = static_cast<int>(module.size() - 1 - lastLineStart);  // the final line end
  const int line3End = static_cast<int>(module.find('\n', module.find('\n', module.find('\n') + 1) + 1) -
                                        module.find('\n', module.find('\n') + 1) - 1);
  const nlohmann::json none;
  const struct {
    const char* args;
    nlohmann::json asked;
    nlohmann::json first, last;
  } cases[] = {
      {"print", {{"from", "1,0"}, {"to", "end"}}, {1, 0}, {lines, lastCol}},
      {"print --to 40", {{"from", "1,0"}, {"to", "40"}}, {1, 0}, {lines, lastCol}},
      {"print --from 3,0 --to 3", {{"from", "3,0"}, {"to", "3"}}, {3, 0}, {3, line3End}},
      {"print --from 3,2 --to 3,4", {{"from", "3,2"}, {"to", "3,4"}}, {3, 2}, {3, 4}},
      {"print --from 35,0", {{"from", "35,0"}, {"to", "end"}}, none, none},
  };
  for (const auto& c : cases) {
    const nlohmann::json out = Json(c.args);
    ASSERT_TRUE(out.value("ok", false)) << c.args << ": " << out.dump();
    EXPECT_EQ(c.asked, out["asked"]) << c.args;
    EXPECT_EQ(c.first, out["read"]["first"]) << c.args;
    EXPECT_EQ(c.last, out["read"]["last"]) << c.args;
    EXPECT_EQ(out["text"].get<std::string>().size(), out["read"]["characters"]) << c.args;
  }
  EXPECT_EQ(module.substr(lastLineStart), Json("print --from " + std::to_string(lines) + ",0")["text"]);
}

// Every coclass answers IRobKorvoText, which every command uses; the sync
// status needs IRobKorvoText2, from coclass 6 on.
TEST_F(ClientTest, EveryCoclassServesTheTextCommands) {
  for (int version = 1; version <= 8; ++version) {
    const std::string cls = "--class " + std::to_string(version) + " ";
    const nlohmann::json info = Json(cls + "info");
    ASSERT_TRUE(info.value("ok", false)) << version << ": " << info.dump();
    EXPECT_EQ(version >= 6, info["sync_status"].is_number()) << version << ": " << info.dump();
    EXPECT_EQ(Json(cls + "print --to 1")["text"], "MODULE MainModule\n") << version;
    EXPECT_TRUE(Json(cls + "search ENDMODULE").value("ok", false)) << version;
    EXPECT_TRUE(Json(cls + "sync").value("ok", false)) << version;
  }
}

TEST_F(ClientTest, TenMegabytesGoUpAndComeBackByteExact) {
  // Every byte but NUL, in lines, as one ISO 8859-1 module file.
  std::string module = "MODULE Big\n";
  for (size_t i = 0; module.size() < 10u * 1024 * 1024; ++i) {
    const unsigned char c = static_cast<unsigned char>(1 + i % 255);
    module.push_back(c == '\n' || c == '\r' ? 'x' : static_cast<char>(c));
    if (i % 100 == 99) module.push_back('\n');
  }
  module += "\nENDMODULE\n";
  const fs::path up = work / "up.mod";
  const fs::path down = work / "down.mod";
  WriteBytes(up, module);

  const nlohmann::json uploaded = Json("upload \"" + up.string() + "\"", "/VC1/KORVO/T_ROB2/Station");
  ASSERT_TRUE(uploaded.value("ok", false)) << uploaded.dump();
  EXPECT_EQ(uploaded["characters"], module.size());
  const nlohmann::json downloaded = Json("download \"" + down.string() + "\"", "/VC1/KORVO/T_ROB2/Station");
  ASSERT_TRUE(downloaded.value("ok", false)) << downloaded.dump();
  EXPECT_TRUE(module == ReadBytes(down)) << "downloaded " << ReadBytes(down).size() << " bytes";
}

// Off a terminal the text is the module's, byte for byte, control
// characters too (on a terminal they are shown escaped: ClientPartsTest).
TEST_F(ClientTest, ControlBytesReachAPipeAsTheyAre) {
  const std::string module = std::string("MODULE Bin\n  ! \x01\x1B[2J\x07\x7F") + "\rx\n" + "ENDMODULE\n";
  const fs::path up = work / "bin.mod";
  WriteBytes(up, module);
  ASSERT_EQ(0, Client("upload \"" + up.string() + "\"", "/VC1/KORVO/T_ROB2/Station").status);
  const ClientRun text = Client("print", "/VC1/KORVO/T_ROB2/Station");
  EXPECT_EQ(0, text.status);
  EXPECT_TRUE(module == text.out) << text.out;
}

TEST_F(ClientTest, FailuresExitOneWithTheCodeAndTheMessageApartFromItsTrace) {
  const nlohmann::json unknown = Json("info", "/VC1/KORVO/T_ROB1/NoSuchModule");
  EXPECT_EQ(unknown["ok"], false);
  EXPECT_EQ(unknown["hresult"].get<std::string>().substr(0, 2), "0x");
  EXPECT_EQ(std::string::npos, unknown["error"].get<std::string>().find("RobKorvoModuleImpl[")) << unknown.dump();
  ASSERT_FALSE(unknown["trace"].empty()) << unknown.dump();
  EXPECT_EQ(unknown["trace"][0].get<std::string>().rfind("RobKorvoModuleImpl[", 0), 0u) << unknown.dump();

  const nlohmann::json badUrl = Json("info", "/VC1/MainModule");
  EXPECT_EQ(badUrl["ok"], false);
  EXPECT_EQ(badUrl["hresult"], "0x80070057");
  EXPECT_EQ(badUrl["error"], "Init. Invalid URL: /VC1/MainModule") << badUrl.dump();
  EXPECT_EQ(badUrl["trace"].size(), 1u) << badUrl.dump();

  // In text: the message on a line of its own, the trace on the next.
  const ClientRun missing = Client("search nothere");
  EXPECT_EQ(1, missing.status);
  EXPECT_NE(std::string::npos, missing.err.find("\"nothere\" does not occur from 1,0 on\n  trace: RobKorvoModuleImpl["))
      << missing.err;

  // An asynchronous answer the controller failed comes to the callback
  // without passing the component: its message, and no trace to show.
  const nlohmann::json async = Json("--async search nothere");
  EXPECT_EQ(async["error"], "SearchText: \"nothere\" does not occur from 1,0 on") << async.dump();
  EXPECT_TRUE(async["trace"].empty()) << async.dump();
  EXPECT_NE(std::string::npos, Client("--async search nothere").err.find("trace: none")) << async.dump();
}

// 0 success, 1 a failed operation, 2 wrong usage; nothing is sent for a
// usage error, so the module stays as it was.
TEST_F(ClientTest, ExitStatusSaysWhatKindOfOutcomeItWas) {
  const struct {
    std::string args;
    std::string url;
    int status;
    const char* failed;  // null: success
    const char* saying;  // part of the error
  } cases[] = {
      {"info", kMainModule, 0, nullptr, ""},
      {"info", "/VC1/KORVO/T_ROB1/NoSuchModule", 1, "GetModuleAttributes", "no module NoSuchModule"},
      {"upload \"" + (work / "none.mod").string() + "\"", kMainModule, 1, "upload", "cannot read"},
      {"bogus", kMainModule, 2, "usage", "unknown command \"bogus\""},
      {"", kMainModule, 2, "usage", "no command"},
      {"info", "", 2, "usage", "--url is required"},
      {"info --bogus", kMainModule, 2, "usage", "--bogus"},
      {"--class 9 info", kMainModule, 2, "usage", "--class"},
      {"print --from x", kMainModule, 2, "usage", "--from takes LINE,COLUMN"},
      {"print --to 1,2,3", kMainModule, 2, "usage", "--to takes"},
      {"paste --from 1,0 --to 1,0 --mode sideways", kMainModule, 2, "usage", "--mode"},
      // Numbers that would wrap to another place.
      {"insert --at 4294967298,0 x", kMainModule, 2, "usage", "--at takes LINE,COLUMN"},
      {"replace --from 1,4294967296 --to 1,4294967296 x", kMainModule, 2, "usage", "--from takes LINE,COLUMN"},
      {"replace --from 1,0 --to 1,4294967296 x", kMainModule, 2, "usage", "--to takes"},
      {"print --from 1,99999999999", kMainModule, 2, "usage", "--from takes LINE,COLUMN"},
      {"print --to 4294967297", kMainModule, 2, "usage", "--to takes"},
      {"search x --from 4294967297,0", kMainModule, 2, "usage", "--from takes LINE,COLUMN"},
      {"template MoveL --at 3,0 --par 99999 --alt 1", kMainModule, 2, "usage", "--par: Value 99999 not in range"},
  };
  for (const auto& c : cases) {
    int status = -1;
    const nlohmann::json out = Json(c.args, c.url, &status);
    EXPECT_EQ(c.status, status) << c.args << ": " << out.dump();
    if (c.failed == nullptr) continue;
    EXPECT_EQ(c.failed, out["failed"]) << c.args << ": " << out.dump();
    EXPECT_NE(std::string::npos, out["error"].get<std::string>().find(c.saying)) << c.args << ": " << out.dump();
    EXPECT_TRUE(out.contains("hresult") && out.contains("trace")) << out.dump();
    // Without --json: the reason on stderr, nothing on stdout.
    const ClientRun text = Client(c.args, c.url);
    EXPECT_EQ(c.status, text.status) << c.args;
    EXPECT_EQ("", text.out) << c.args;
    EXPECT_NE(std::string::npos, text.err.find(c.saying)) << c.args << ": " << text.err;
  }
  EXPECT_EQ(Json("info")["change_count"], 0);
}

// A sanitizer's runtime reserves more address space than any limit a test
// could set, so a client built with one cannot start under `ulimit -v`.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ROB_CLIENT_NEEDS_ADDRESS_SPACE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define ROB_CLIENT_NEEDS_ADDRESS_SPACE 1
#endif
#endif

// A file larger than the memory the client may take fails the upload with
// exit 1 and says so; the module stays as it was. (Linux: the limit is the
// shell's.)
#if !defined(_WIN32) && !defined(ROB_CLIENT_NEEDS_ADDRESS_SPACE)
TEST_F(ClientTest, AFileLargerThanMemoryFailsTheUpload) {
  const fs::path huge = work / "huge.mod";
  { std::ofstream(huge, std::ios::binary).put('x'); }
  fs::resize_file(huge, uintmax_t(2) << 30);  // sparse: takes no disk
  const fs::path limited = work / "limited.sh";
  WriteBytes(limited, "#!/bin/sh\nulimit -v 1000000\nexec \"" + program.string() + "\" \"$@\"\n");
  fs::permissions(limited, fs::perms::owner_all);
  const std::string before = Json("print")["text"];
  program = limited;
  int status = -1;
  const nlohmann::json out = Json("upload \"" + huge.string() + "\"", kMainModule, &status);
  EXPECT_EQ(1, status) << out.dump();
  EXPECT_EQ(out["failed"], "upload") << out.dump();
  EXPECT_EQ(out["error"], "out of memory") << out.dump();
  program = HostPath(ROB_CLIENT_PATH);
  EXPECT_EQ(before, Json("print")["text"].get<std::string>());
}
#endif

TEST_F(ClientTest, GlobalOptionsGoBeforeOrAfterTheCommand) {
  const nlohmann::json after = Json("info --url " + kMainModule + " --class 6 --async", "");
  EXPECT_TRUE(after.value("ok", false)) << after.dump();
  EXPECT_EQ(after["url"], kMainModule);
  EXPECT_EQ(after["async"], true);
  EXPECT_EQ(Json("print --to 1 --json")["text"], "MODULE MainModule\n");

  const ClientRun version = Client("--version", "");
  EXPECT_EQ(0, version.status);
  EXPECT_EQ(0u, version.out.rfind("robkorvo ", 0)) << version.out;

  // A command's help lists the global options too, with their defaults.
  const ClientRun help = Client("insert --help", "");
  EXPECT_EQ(0, help.status);
  for (const char* shown : {"--at", "--after", "Global options", "--url", "--json", "--class", "=8", "Exit status"}) {
    EXPECT_NE(std::string::npos, help.out.find(shown)) << shown << "\n" << help.out;
  }
}

// The command line reaches the module as typed on both builds: what the
// module's code page holds (ISO 8859-1 on Linux, the machine's single-byte
// code page on Windows) is stored and found, what it does not is refused
// naming the character, and nothing is changed.
TEST_F(ClientTest, TextBeyondTheModulesCodePageIsRefusedAndAccentsAreFound) {
  int status = -1;
  const nlohmann::json arrow = Json("insert --at 2,0 \"  ! \xE2\x86\x92 ok\n\"", kMainModule, &status);
  EXPECT_EQ(1, status) << arrow.dump();
  EXPECT_NE(std::string::npos, arrow["error"].get<std::string>().find("(U+2192) is not ")) << arrow.dump();
  EXPECT_EQ(Json("info")["change_count"], 0);

  const nlohmann::json cafe = Json("insert --at 2,0 \"  ! caf\xC3\xA9\n\"");
  ASSERT_TRUE(cafe.value("ok", false)) << cafe.dump();
  const nlohmann::json found = Json("search caf\xC3\xA9");
  ASSERT_TRUE(found.value("ok", false)) << found.dump();
  EXPECT_EQ(found["searched_for"], "caf\xC3\xA9");
  EXPECT_EQ(found["found_at"], (nlohmann::json{2, 4}));
  EXPECT_EQ(Json("print --from 2,0 --to 2")["text"], "  ! caf\xC3\xA9\n");
}

// The component's debug traces are for a debugger, not for the client's
// users (a controller path with a backslash makes one).
TEST_F(ClientTest, DebugTracesStayOffStandardError) {
  const ClientRun run = Client("copyfile \"ctrl:\\x\"");
  EXPECT_EQ(1, run.status);
  EXPECT_NE(std::string::npos, run.err.find("Backslash not allowed")) << run.err;
  EXPECT_EQ(std::string::npos, run.err.find("ReleaseErrorTrace")) << run.err;
}

// What nobody meant is refused before anything is sent (exit 2): empty
// names, values and files, indexes that would be glued onto the symbol's
// name, places before the module's first line, ranges that end before they
// begin, URLs the component would cut, options nobody knows in front of a
// text, and --external with the virtual controller's options.
TEST_F(ClientTest, ArgumentsNobodyMeantAreRefusedBeforeAnythingIsSent) {
  const std::string longName(64, 'M');
  const struct {
    std::string args;
    std::string url;
    const char* saying;
  } cases[] = {
      {"decl \"\"", kMainModule, "symbol: must not be empty"},
      {"props \"\"", kMainModule, "symbol: must not be empty"},
      {"setinitvalue \"\" 5", kMainModule, "symbol: must not be empty"},
      {"setinitvalue partsDone \"\"", kMainModule, "value: must not be empty"},
      {"preftypes Travel \"\"", kMainModule, "parameter: must not be empty"},
      {"download \"\"", kMainModule, "file: must not be empty"},
      {"search \"\"", kMainModule, "text: must not be empty"},
      {"symbols --block \"\" --type variable", kMainModule, "--block: must not be empty"},
      {"initvalue partsDone --index x2", kMainModule, "--index takes element numbers"},
      {"initvalue partsDone --index \"{2\"", kMainModule, "--index takes element numbers"},
      {"initvalue partsDone --index \"\"", kMainModule, "--index takes element numbers"},
      {"print --to -1", kMainModule, "--to LINE takes a line from 1"},
      {"print --to 0", kMainModule, "--to LINE takes a line from 1"},
      {"print --to 0,5", kMainModule, "--to takes LINE,COLUMN or LINE (a line from 1"},
      {"print --from 0,0", kMainModule, "--from takes LINE,COLUMN (a line from 1"},
      {"object --at 3,-1", kMainModule, "--at takes LINE,COLUMN (a line from 1 and a column from 0"},
      {"print --from 5,0 --to 3", kMainModule, "--to 3 ends before --from 5,0 begins"},
      {"print --from 5,4 --to 5,3", kMainModule, "--to 5,3 ends before --from 5,4 begins"},
      {"insert --at 2,0 -x", kMainModule, "unknown option \"-x\"; a text that begins with '-' goes after \"--\""},
      {"info", "/VC1/KORVO/T_ROB1/" + longName, "module name of the URL is longer than 63 characters"},
      {"info", "/VC1/KORVO/T_ROB1/MainModule/CellData", "names one module"},
      {"--external info", kMainModule, "--external uses the connection component registered on this machine"},
  };
  for (const auto& c : cases) {
    int status = -1;
    const nlohmann::json out = Json(c.args, c.url, &status);
    EXPECT_EQ(2, status) << c.args << ": " << out.dump();
    EXPECT_EQ("usage", out.value("failed", "")) << c.args;
    EXPECT_NE(std::string::npos, out.value("error", "").find(c.saying)) << c.args << ": " << out.dump();
  }
  // A text that begins with '-' goes in after "--".
  const nlohmann::json dashed = Json("insert --at 2,0 -- \"-x\"");
  EXPECT_TRUE(dashed.value("ok", false)) << dashed.dump();
  EXPECT_EQ(Json("print --to 2")["text"],
            "MODULE MainModule\n-x  ! Example cell: take parts from the feeder and lay them on the tray.\n");
}

// An index goes to the controller as the brace group it reads: 1 as {1},
// never glued onto the symbol's name as another symbol.
TEST_F(ClientTest, AnIndexIsSentAsItsBraceGroup) {
  for (const char* index : {"1", "{1}"}) {
    const nlohmann::json out = Json(std::string("initvalue partsDone --index ") + index);
    ASSERT_TRUE(out.value("ok", false)) << index << ": " << out.dump();
    EXPECT_EQ(out["asked"]["index"], index);
    EXPECT_EQ(out["initial_value"]["index"], "{1}") << out.dump();
    EXPECT_EQ(out["initial_value"]["value"], "0") << out.dump();
  }
}

// --json holds for --version too.
TEST_F(ClientTest, TheVersionInJson) {
  const nlohmann::json out = Json("--version", "");
  EXPECT_TRUE(out.value("ok", false)) << out.dump();
  EXPECT_EQ(0u, out.value("version", "").rfind("robkorvo ", 0)) << out.dump();
}

// A list whose answers never say "last" (keeping their mark) ends with a
// failure that names the answer, instead of listing one page for ever.
TEST_F(ClientTest, AListThatNeverEndsFailsNamingItsAnswer) {
  ASSERT_EQ(0, Client("info").status);  // the working controller exists now
  std::ofstream(controller / "replay.txt", std::ios::app | std::ios::binary)
      << "> Get SearchSymbols 0 10 -SymTyp 32\n"
      << "< S_OK 7;0;1;0;slot;/VC1/KORVO/T_ROB1/MainModule/slot;VAR;\n"
      << "> Get PrefDataTypes -mark 0 -noelts 10 -instr Travel -param Speed\n"
      << "< S_OK -noelts,all,mark,cc 1,0,0,0 -name Speed -type speed\n";
  const struct {
    const char* args;
    const char* failed;
    const char* saying;
  } cases[] = {
      {"symbols --type variable", "symbols", "the answer of SearchSymbolsBySymbolTypes kept its mark at 0"},
      {"preftypes Travel Speed", "preftypes", "the answer of GetPreferableDataTypes kept its mark at 0"},
  };
  for (const auto& c : cases) {
    for (const char* mode : {"", "--async "}) {
      int status = -1;
      const nlohmann::json out = Json(std::string(mode) + c.args, kMainModule, &status);
      EXPECT_EQ(1, status) << c.args << ": " << out.dump();
      EXPECT_EQ(c.failed, out.value("failed", "")) << c.args;
      EXPECT_NE(std::string::npos, out.value("error", "").find(c.saying)) << c.args << ": " << out.dump();
    }
  }
}

// A module with CR LF line ends whose last line is the longest prints to
// its very end, the last line feed too.
TEST_F(ClientTest, ACrLfModulePrintsToItsLastLineFeed) {
  const std::string module = "MODULE Station\r\n  x\r\nENDMODULE ! the longest line\r\n";
  const fs::path up = work / "crlf.mod";
  WriteBytes(up, module);
  const std::string url = "/VC1/KORVO/T_ROB2/Station";
  ASSERT_EQ(0, Client("upload \"" + up.string() + "\"", url).status);
  for (const char* args : {"print", "--async print", "print --to 3", "print --from 3,0"}) {
    const nlohmann::json out = Json(args, url);
    const std::string text = out.value("text", "");
    ASSERT_FALSE(text.empty()) << args << ": " << out.dump();
    EXPECT_EQ(module.substr(module.size() - text.size()), text) << args;
    EXPECT_EQ(text.size(), out["read"]["characters"]) << args;
  }
  EXPECT_EQ(module, Json("print", url)["text"]);
}

#ifndef _WIN32
// print writes each page as it comes, so what is out stays out: a print that
// fails after some of the text exits 1 with the reason on standard error, and
// what it wrote is the start of one version of the module, never two joined.
TEST_F(ClientTest, APrintThatFailsAfterSomeTextSaysSo) {
  ASSERT_EQ(0, Client("info").status);  // the working controller exists
  // Pages of 2800 characters, and a module more than a pipe holds: print
  // waits on the pipe after its first pages.
  const fs::path settings = controller / "controller.txt";
  std::string text = ReadBytes(settings);
  const size_t size = text.find("maxMessageSize ") + 15;
  text.replace(size, text.find('\n', size) - size, "2800");
  WriteBytes(settings, text);
  std::string module = "MODULE Station\n";
  for (int i = 0; module.size() < 600 * 1024; ++i) module += "  ! line " + std::to_string(i) + " of a long module\n";
  module += "ENDMODULE\n";
  const std::string url = "/VC1/KORVO/T_ROB2/Station";
  WriteBytes(work / "long.mod", module);
  ASSERT_EQ(0, Client("upload \"" + (work / "long.mod").string() + "\"", url).status);

  // The module is edited while print waits.
  const std::string client = "\"" + program.string() + "\" --controller \"" + controller.string() + "\" --url " + url;
  const std::string command = "{ " + client + " print 2>\"" + (work / "err.txt").string() + "\"; echo $? >\"" +
                              (work / "status.txt").string() + "\"; } | { dd bs=1000 count=1 of=\"" +
                              (work / "head.txt").string() + "\" 2>/dev/null; " + client +
                              " insert --at 2,0 x >/dev/null; cat >\"" + (work / "rest.txt").string() + "\"; }";
  ASSERT_EQ(0, std::system(command.c_str()));
  EXPECT_EQ("1\n", ReadBytes(work / "status.txt"));
  EXPECT_NE(std::string::npos, ReadBytes(work / "err.txt").find("the module changed while it was printed"))
      << ReadBytes(work / "err.txt");
  const std::string printed = ReadBytes(work / "head.txt") + ReadBytes(work / "rest.txt");
  EXPECT_LT(printed.size(), module.size());
  EXPECT_TRUE(module.compare(0, printed.size(), printed) == 0);

  const std::string full = client + " print >/dev/full 2>\"" + (work / "err.txt").string() + "\"";
  EXPECT_NE(0, std::system(full.c_str()));
  EXPECT_NE(std::string::npos, ReadBytes(work / "err.txt").find("cannot write the text to standard output"))
      << ReadBytes(work / "err.txt");
}
#endif

// upload takes a regular file, or standard input for -; download writes a
// file, or standard output for - (its report then goes to standard error).
// What is neither is refused, saying so.
TEST_F(ClientTest, TransfersTakeFilesOrTheStandardStreams) {
  const std::string module = "MODULE Station\n  ! by a pipe \x01\xE9\n\nENDMODULE\n";
  const std::string url = "/VC1/KORVO/T_ROB2/Station";
  const fs::path up = work / "up.mod";
  WriteBytes(up, module);
  const nlohmann::json piped = Json("upload - < \"" + up.string() + "\"", url);
  ASSERT_TRUE(piped.value("ok", false)) << piped.dump();
  EXPECT_EQ(piped["characters"], module.size());
  const ClientRun down = Client("download -", url);
  EXPECT_EQ(0, down.status) << down.err;
  EXPECT_TRUE(module == down.out) << down.out;
  EXPECT_NE(std::string::npos, down.err.find("downloaded: -")) << down.err;
  EXPECT_FALSE(fs::exists(work / "-"));

  const struct {
    std::string args;
    const char* saying;
  } cases[] = {
      {"upload \"" + work.string() + "\"", "not a regular file"},
      {"download \"" + work.string() + "\"", "not a regular file"},
#ifndef _WIN32
      {"upload /dev/zero", "not a regular file"},
#endif
  };
  for (const auto& c : cases) {
    int status = -1;
    const nlohmann::json out = Json(c.args, url, &status);
    EXPECT_EQ(1, status) << c.args;
    EXPECT_NE(std::string::npos, out.value("error", "").find(c.saying)) << c.args << ": " << out.dump();
  }
  EXPECT_TRUE(module == Client("download -", url).out);
}

// A download that fails leaves the file it was to replace as it was, and
// one that succeeds replaces it whole; nothing else is left beside it.
TEST_F(ClientTest, ADownloadReplacesItsFileOnlyWhenItSucceeds) {
  const fs::path folder = work / "downloads";
  fs::create_directories(folder);
  const fs::path target = folder / "module.mod";
  WriteBytes(target, "the old file\n");
  int status = -1;
  Json("download \"" + target.string() + "\"", "/VC1/KORVO/T_ROB1/NoSuchModule", &status);
  EXPECT_EQ(1, status);
  EXPECT_EQ("the old file\n", ReadBytes(target));
  EXPECT_TRUE(Json("download \"" + target.string() + "\"").value("ok", false));
  EXPECT_EQ(ExampleModule("T_ROB1", "MainModule"), ReadBytes(target));
  EXPECT_EQ(1, std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

#ifndef _WIN32
// The component's temporary files of a run stay in a folder of the run's
// own, which the run removes; what a killed run left the next one removes.
TEST_F(ClientTest, TemporaryFilesOfKilledRunsAreRemovedByTheNext) {
  const fs::path temp = work / "temp";
  fs::create_directories(temp / "robkorvo-killed");
  WriteBytes(temp / "robkorvo-killed" / "lock", "");
  WriteBytes(temp / "robkorvo-killed" / "4F3A2B1C", ExampleModule("T_ROB1", "MainModule"));
  const std::string big(2u * 1024 * 1024, 'x');
  const fs::path up = work / "up.mod";
  WriteBytes(up, "MODULE Station\n  ! " + big + "\nENDMODULE\n");
  const std::string url = "/VC1/KORVO/T_ROB2/Station";
  const fs::path withTemp = work / "with-temp.sh";
  WriteBytes(withTemp, "#!/bin/sh\nTEMP=\"" + temp.string() + "\" exec \"" + program.string() + "\" \"$@\"\n");
  fs::permissions(withTemp, fs::perms::owner_all);
  program = withTemp;
  EXPECT_EQ(0, Client("upload \"" + up.string() + "\"", url).status);
  EXPECT_EQ(0, Client("download \"" + (work / "down.mod").string() + "\"", url).status);
  EXPECT_EQ(0, std::distance(fs::directory_iterator(temp), fs::directory_iterator()));

  // Runs killed in the middle of their transfers.
  for (const char* wait : {"0.05", "0.2"}) {
    const std::string command = "\"" + withTemp.string() + "\" --controller \"" + controller.string() + "\" --url " +
                                url + " download \"" + (work / "killed.mod").string() +
                                "\" >/dev/null & pid=$!; sleep " + wait + "; kill -9 $pid; wait $pid";
    std::system(command.c_str());
  }
  EXPECT_EQ(0, Client("info", url).status);
  // Only a run killed before it took its lock may leave its folder, empty,
  // for a minute: it cannot be told from one that is being made.
  for (const auto& entry : fs::directory_iterator(temp)) {
    EXPECT_TRUE(fs::is_empty(entry.path())) << entry.path();
  }
}
#endif

#ifdef ROB_FAILING_CLIENT_PATH
// Memory that runs out, from the nth allocation on for good, anywhere in a
// run (the arguments, the report, its printing): exit 1 and "out of memory"
// as one whole JSON object, never a crash; once the change of an edit is
// made, the message says so. (An abort inside the virtual controller's
// reading of its folder, which the client cannot catch, is counted apart.)
TEST_F(ClientTest, RunningOutOfMemoryEndsInExitOneSayingSo) {
  ASSERT_EQ(0, Client("info").status);  // the working controller exists
  const fs::path up = work / "up.mod";
  WriteBytes(up, ExampleModule("T_ROB2", "Station"));
  const struct {
    std::string args;
    int done;  // the status once memory suffices
  } cases[] = {
      {"print --to 0", 2},
      {"--version", 0},
      {"info", 0},
      // Searched before the inserts leave a module that does not read.
      {"symbols --type routine", 0},
      {"insert --at 2,0 x", 0},
      {"print", 0},
      {"upload \"" + up.string() + "\"", 0},
  };
  const fs::path failing(ROB_FAILING_CLIENT_PATH);
  const fs::path plain = program;
  for (const auto& c : cases) {
    int aborts = 0;
    bool finished = false;
    for (unsigned nth = 1; nth < 100000 && !finished; nth += nth < 64 ? 1 : 89) {
      program = plain;
      const nlohmann::json before = Json("info");
      setenv("ROB_CLIENT_FAIL_FROM", std::to_string(nth).c_str(), 1);
      program = failing;
      const ClientRun run = Client("--json " + c.args);
      unsetenv("ROB_CLIENT_FAIL_FROM");
      if (run.status == c.done) {
        finished = true;
        continue;
      }
      if (run.status == 134) {
        ++aborts;
        continue;
      }
      ASSERT_EQ(1, run.status) << c.args << ", failing from " << nth << ": " << run.out << run.err;
      ASSERT_TRUE(nlohmann::json::accept(run.out)) << c.args << ", failing from " << nth << ": " << run.out;
      const nlohmann::json out = nlohmann::json::parse(run.out);
      EXPECT_EQ(false, out["ok"]) << c.args;
      const std::string error = out.value("error", "");
      EXPECT_EQ(0u, error.rfind("out of memory", 0)) << c.args << ", failing from " << nth << ": " << error;
      program = plain;
      const nlohmann::json after = Json("info");
      // A change made is never hidden; one that memory cut short may be
      // made or not, and the message says which it cannot tell.
      if (before["change_count"] != after["change_count"]) {
        EXPECT_TRUE(error.find("the module has changed") != std::string::npos ||
                    error.find("the module may have changed") != std::string::npos)
            << c.args << ", failing from " << nth << ": " << error;
      } else {
        EXPECT_EQ(std::string::npos, error.find("the module has changed")) << c.args << ", failing from " << nth;
      }
    }
    EXPECT_TRUE(finished) << c.args;
    EXPECT_LT(aborts, 10) << c.args;
  }
  program = plain;
}
#endif

#ifndef _WIN32
// The demo shows each command as the shell reads it back (scripts/shell-quote),
// so that the README's samples paste as they are: every argument must come
// back from the shown text the same.
TEST(DemoQuoting, EveryShownArgumentReadsBackTheSame) {
  const std::string script = std::string(". \"") + ROB_SOURCE_DIR +
                             "/scripts/shell-quote\"; shown=$(shell_quote \"$ROB_ARG\"; printf x); "
                             "eval \"back=${shown%x}\"; printf '%s' \"$back\"";
  for (const char* arg : {"PROC TakePart", "  ! Checked by robkorvo.\n", "it's", "''", "", "$HOME `id` \"q\" \\n *",
                          "5,2", "--from", "a;b|c&d", "tab\tin", "caf\xC3\xA9"}) {
    setenv("ROB_ARG", arg, 1);
    FILE* pipe = popen(script.c_str(), "r");  // runs sh -c script
    ASSERT_NE(nullptr, pipe);
    std::string back;
    char buffer[256];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) back.append(buffer, n);
    EXPECT_EQ(0, pclose(pipe)) << arg;
    EXPECT_EQ(arg, back);
  }
  unsetenv("ROB_ARG");
}
#endif

}  // namespace

// The operation families against the example's replay table: each row is one
// command and the answers it must show (a JSON pointer and its value), run
// synchronously and asynchronously.
struct FamilyCase {
  const char* url;
  const char* args;
  std::vector<std::pair<const char*, nlohmann::json>> expect;
};

class ClientFamilyTest : public ClientTest {
 protected:
  void RunCases(const std::vector<FamilyCase>& cases) {
    for (const char* mode : {"", "--async "}) {
      for (const FamilyCase& c : cases) {
        int status = -1;
        const nlohmann::json out = Json(std::string(mode) + c.args, c.url, &status);
        EXPECT_EQ(0, status) << mode << c.args << ": " << out.dump();
        for (const auto& [pointer, value] : c.expect) {
          const nlohmann::json::json_pointer at(pointer);
          EXPECT_TRUE(out.contains(at) && out[at] == value) << mode << c.args << " " << pointer << ": " << out.dump();
        }
      }
    }
  }
};

const char kCellData[] = "/VC1/KORVO/T_ROB1/CellData";
const char kMain[] = "/VC1/KORVO/T_ROB1/MainModule";
using J = nlohmann::json;

TEST_F(ClientFamilyTest, StructureAtTheGivenPositions) {
  RunCases({
      {kMain,
       "object --at 3,2",
       {{"/range/to", J{3, 25}}, {"/object_type/name", "PersistentDeclaration"}, {"/data_type", "num"}}},
      {kMain, "object --at 10,6 --dest outer", {{"/range/from", J{9, 4}}, {"/object_type/code", 24}}},
      {kMain,
       "symbol --at 11,6",
       {{"/symbol/name", "LayPart"},
        {"/symbol/symbol_type", "procedure"},
        {"/symbol/parameters", 1},
        {"/symbol/symbol_url", "/VC1/KORVO/T_ROB1/MainModule/LayPart"}}},
      {kMain, "routine --at 11,6", {{"/routine/name", "LayPart"}}},
      {kMain, "decl slot", {{"/declaration/from", J{4, 2}}, {"/declaration/to", J{4, 19}}, {"/value/to", J{4, 18}}}},
      // A URL begins with '/', which is no option on Windows either.
      {kMain, "decl /VC1/KORVO/T_ROB1/MainModule/slot", {{"/declaration/from", J{4, 2}}}},
      {kMain,
       "objlist main --type statements",
       {{"/list/to", J{16, 19}}, {"/first_object/to", J{8, 13}}, {"/last_object/from", J{16, 4}}}},
      {kMain,
       "children --from 8,4 --to 8,13",
       {{"/object_type/name", "AssignmentStatement"}, {"/parts/0/to", J{8, 7}}, {"/parts/1/from", J{8, 12}}}},
      {kMain,
       "args --at 11,6",
       {{"/arguments/0/range/from", J{11, 14}},
        {"/arguments/0/data_type", "num"},
        {"/arguments/0/object_type/name", "DataObjectReference"}}},
  });
}

TEST_F(ClientFamilyTest, InitialValuesAndRules) {
  RunCases({
      {kMain,
       "initvalues partsDone",
       {{"/values/0/value", "0"}, {"/values/0/range/from", J{3, 24}}, {"/values/0/index", "{1}"}}},
      {kMain, "initvalue partsDone", {{"/initial_value/value", "0"}, {"/change_count", 0}}},
      {kMain,
       "template Travel --at 20,4",
       {{"/arguments/0/name", "ToPoint"},
        {"/arguments/0/data_type", "pose"},
        {"/arguments/1/name", "Speed"},
        {"/selected_parameter", 0}}},
      {kMain, "typetemplate num --at 3,2", {{"/arguments/0/data_type", "num"}, {"/arguments/0/value", "0"}}},
      {kMain, "validate num 42", {{"/valid", true}, {"/answer", "42"}}},
      {kMain, "preftypes Travel ToPoint", {{"/types", J::array({{{"name", "ToPoint"}, {"data_type", "pose"}}})}}},
  });
}

// A set value is an edit: the count rises and the value read after it is the new one.
TEST_F(ClientFamilyTest, SetInitialValueChangesTheText) {
  RunCases({
      {kMain, "setinitvalue partsDone 5", {}},
      {kMain, "initvalue partsDone", {{"/initial_value/value", "5"}}},
  });
  int status = -1;
  EXPECT_EQ(Json("setinitvalue partsDone 12", kMain, &status)["change_count"], 3);
  EXPECT_EQ(Json("initvalue partsDone", kMain, &status)["initial_value"]["value"], "12");
}

TEST_F(ClientFamilyTest, PositionModificationAndTuning) {
  RunCases({
      {kCellData, "modpossible --from 3,27 --to 3,48", {{"/possible", true}}},
      {kCellData, "modplaces --from 3,0 --to 5,47", {{"/places/0/from", J{3, 27}}, {"/places/2/to", J{5, 46}}}},
      {kCellData, "modify --from 3,27 --to 3,48", {{"/modified", true}}},
      {kCellData, "offset --from 4,26 --to 4,47 --pos 0 0 -5 --coords tool", {{"/offset", true}}},
      {kCellData, "commit --from 4,26 --to 4,47", {{"/committed", true}}},
      {kCellData, "restore --from 4,26 --to 4,47", {{"/restored", true}}},
      {kCellData,
       "original --from 4,26 --to 4,47",
       {{"/original_value", "[600,-200,310,0,180,0]"}, {"/change_count", 0}}},
  });
}

// Symbol search and information: each command in JSON, synchronously and
// asynchronously, and in text. Every symbol has the same keys, whatever
// parts the answer's output level left out.
TEST_F(ClientFamilyTest, SymbolSearchAndInformation) {
  const std::string main = kMain;
  const J noParts = {{"name", "slot"},
                     {"symbol_url", main + "/slot"},
                     {"symbol_type", "variable"},
                     {"named", nullptr},
                     {"properties", nullptr}};
  const J index = {{"linked", 0},  {"type_url", "/VC1/KORVO/num"}, {"data_type", "num"}, {"required", true},
                   {"mode", "in"}, {"dimension_count", 0},         {"parameter", 1},     {"alternative", 0},
                   {"heap", 0}};
  RunCases({
      {kMain,
       "symbols --type routine",
       {{"/found", 3},
        {"/symbols/0/name", "main"},
        {"/symbols/2/name", "LayPart"},
        {"/symbols/2/symbol_type", "procedure"},
        {"/change_count", nullptr}}},
      {kMain,
       "symbols --regexp \"Part$\" --output all",
       {{"/symbols/0/name", "TakePart"},
        {"/symbols/1/named", true},
        {"/symbols/1/properties/parameters", 1},
        {"/symbols/1/properties/storage", "loaded"}}},
      {kMain, "symbols --data-type num", {{"/symbols/0/name", "partsDone"}, {"/symbols/1", noParts}}},
      {kMain, "symbols --regexp \"^s\" --data-type num", {{"/symbols", J::array({noParts})}}},
      {kMain, "symbols --type variable --regexp \"^l\"", {{"/symbols/0/name", "lastMessage"}}},
      {kMain, "symbols --key 0", {{"/found", 3}, {"/symbols/1/name", "TakePart"}}},
      {kMain,
       "symbols --method scope --at 28,4 --type variable",
       {{"/asked/at", "28,4"}, {"/symbols/0/symbol_url", main + "/LayPart/target"}, {"/found", 3}}},
      {kMain,
       "symbols --block LayPart --type parameter,variable",
       {{"/symbols/0/symbol_type", "parameter"}, {"/symbols/1/name", "target"}}},
      {kMain,
       "props partsDone",
       {{"/symbol_url", main + "/partsDone"},
        {"/symbol_type", "persistent"},
        {"/interface", "IRobKorvoSymbolInfo2"},
        {"/properties/data_type", "num"},
        {"/properties/dimensions", J::array()},
        {"/change_count", nullptr}}},
      {kMain, "props slot", {{"/properties/task_var", 0}, {"/properties/read_only", 0}}},
      // Before coclass 8 the older record, which has no task_var.
      {kMain,
       "--class 7 props slot",
       {{"/interface", "IRobKorvoSymbolInfo"},
        {"/properties/task_var", nullptr},
        {"/properties/type_url", "/VC1/KORVO/num"}}},
      {kMain, "props LayPart", {{"/symbol_type", "procedure"}, {"/properties/parameters", 1}}},
      {kMain,
       "params LayPart",
       {{"/parameters", J::array({{{"name", "index"},
                                   {"symbol_url", main + "/LayPart/index"},
                                   {"symbol_type", "parameter"},
                                   {"named", true},
                                   {"properties", index}}})}}},
      {kMain, "params main", {{"/parameters", J::array()}}},
      {kMain,
       "components /VC1/KORVO/pose",
       {{"/components/0/name", "x"},
        {"/components/5/name", "rz"},
        {"/components/5/properties/component", 6},
        {"/components/2/properties/data_type", "num"}}},
  });
  const struct {
    const char* args;
    const char* shows;
  } texts[] = {
      {"symbols --type routine",
       "found: 3\nsymbols:\n  name main, symbol url /VC1/KORVO/T_ROB1/MainModule/main, symbol type procedure, "
       "named none, properties none\n"},
      {"props slot",
       "symbol type: variable\nnamed: true\nproperties: linked 0, local 0, type url /VC1/KORVO/num, "
       "data type num, dimensions [], read only 0, storage loaded, heap 0, task var 0\n"},
      {"params LayPart",
       "parameters:\n  name index, symbol url /VC1/KORVO/T_ROB1/MainModule/LayPart/index, "
       "symbol type parameter, named true, properties linked 0, type url /VC1/KORVO/num, "
       "data type num, required true, mode in, dimension count 0, parameter 1, alternative 0, "
       "heap 0\n"},
      {"params main", "parameters: []\n"},
      {"components /VC1/KORVO/pose",
       "  name rz, symbol url /VC1/KORVO/pose/rz, symbol type record component, "
       "named true, properties linked 0, type url /VC1/KORVO/num, data type num, "
       "component 6, offset 40\nchange count: none\n"},
  };
  for (const auto& t : texts) {
    const ClientRun run = Client(t.args);
    EXPECT_EQ(0, run.status) << t.args << ": " << run.err;
    EXPECT_NE(std::string::npos, run.out.find(t.shows)) << t.args << ": " << run.out;
  }
}

// What the symbol commands refuse before sending, and what the controller
// or the coclass refuses.
TEST_F(ClientFamilyTest, SymbolCommandsSayWhatWasWrong) {
  const struct {
    const char* args;
    int status;
    const char* failed;
    const char* error;
  } cases[] = {
      {"props nosuch", 1, "GetSymbolProperties2", "no symbol /VC1/KORVO/T_ROB1/MainModule/nosuch"},
      {"--class 7 params nosuch", 1, "GetRoutineParameters",
       "SearchSymbols: no symbol /VC1/KORVO/T_ROB1/MainModule/nosuch"},
      {"--class 5 symbols --type routine --source 1", 1, "QueryInterface(IRobKorvoSymbolSearch2)",
       "coclass 5 answers no IRobKorvoSymbolSearch2"},
      {"symbols", 2, "usage", "symbols needs what to search by"},
      {"symbols --type routine,bogus", 2, "usage", "--type takes type names"},
      {"symbols --type 32768", 2, "usage", "--type takes"},
      {"symbols --key 1 --regexp x", 2, "usage", "--key searches by the classification key alone"},
      {"symbols --key 4294967296", 2, "usage", "--key takes a number"},
      {"symbols --type routine --output 16", 2, "usage", "--output takes"},
      {"symbols --type routine --stack -1", 2, "usage", "--stack takes a number from 0"},
      {"symbols --type routine --at 28", 2, "usage", "--at takes LINE,COLUMN"},
      {"symbols --type routine --method sideways", 2, "usage", "--method"},
      {"components", 2, "usage", "symbol is required"},
  };
  for (const auto& c : cases) {
    int status = -1;
    const nlohmann::json out = Json(c.args, kMain, &status);
    EXPECT_EQ(c.status, status) << c.args;
    EXPECT_EQ(out.value("failed", ""), c.failed) << c.args;
    EXPECT_NE(std::string::npos, out.value("error", "").find(c.error)) << c.args << ": " << out.dump();
    if (c.status == 1) {
      EXPECT_NE(std::string::npos, Client(c.args, kMain).err.find(c.error)) << c.args;
    }
  }
}

// A coclass without the family's interface is a failure that names both;
// a malformed position is a usage error that sends nothing.
TEST_F(ClientFamilyTest, MissingInterfacesAndBadPositionsAreSaidSo) {
  const struct {
    const char* args;
    int status;
    const char* failed;
    const char* error;
  } cases[] = {
      {"--class 3 object --at 3,2", 1, "QueryInterface(IRobKorvoObject3)", "coclass 3 answers no IRobKorvoObject3"},
      {"--class 5 preftypes Travel ToPoint", 1, "QueryInterface(IRobKorvoRules3)",
       "coclass 5 answers no IRobKorvoRules3"},
      {"--class 6 modify --from 3,27 --to 3,48", 1, "QueryInterface(IModifyPosition2)", "coclass 6 answers no"},
      {"object --at 3", 2, "usage", "--at takes LINE,COLUMN"},
      {"children --from 8,4 --to 8,99999999999", 2, "usage", "--to takes LINE,COLUMN"},
      {"symbol --at 1,0", 1, "GetSymbol", "no symbol at 1,0: MODULE is a keyword"},
  };
  for (const auto& c : cases) {
    int status = -1;
    const nlohmann::json out = Json(c.args, kCellData, &status);
    EXPECT_EQ(c.status, status) << c.args;
    EXPECT_EQ(out.value("failed", ""), c.failed) << c.args;
    EXPECT_NE(std::string::npos, out.value("error", "").find(c.error)) << c.args << ": " << out.dump();
  }
}

// Registered as users register it, the component comes through the registry:
// a registered copy is what a client without the library beside it creates;
// once that copy is gone the client says so rather than quietly loading
// another, and once unregistered it looks beside itself. On Windows this
// runs in a wine prefix of its own, as its registry changes.
class ClientRegistryTest : public ClientTest {
 protected:
  // The platform's registering program, run to its end: its exit status.
  int Registering(const fs::path& library, bool unregister) {
#ifdef _WIN32
    std::wstring command =
        std::wstring(L"regsvr32.exe /s ") + (unregister ? L"/u \"" : L"\"") + library.wstring() + L"\"";
    return RunToEnd(command);
#else
    const std::string command =
        "\"" + std::string(ROB_REGSVR_PATH) + "\" -s " + (unregister ? "-u \"" : "\"") + library.string() + "\"";
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
  }
  void SetUp() override {
    ClientTest::SetUp();
#ifndef _WIN32
    setenv("ROBCOM_REGISTRY", (work / "registry").c_str(), 1);
#endif
  }
  void TearDown() override {
    // Whatever failed, the registry is left as it was found.
    if (!library.empty() && !fs::exists(library) && fs::exists(work / "aside")) fs::rename(work / "aside", library);
    if (!library.empty() && fs::exists(library)) Registering(library, true);
#ifndef _WIN32
    unsetenv("ROBCOM_REGISTRY");
#endif
    ClientTest::TearDown();
  }
  fs::path library;
};

TEST_F(ClientRegistryTest, TheRegisteredComponentIsTheOneCreated) {
  const fs::path built(HostPath(ROB_COMPONENT_PATH));
  const fs::path copy = work / "component";
  fs::create_directories(copy);
  library = copy / built.filename();
  fs::copy_file(built, library);
#ifndef _WIN32
  fs::copy_file(built.parent_path() / "RobKorvoModule.tlb", copy / "RobKorvoModule.tlb");  // registration needs it
#endif
  // The client in a folder of its own, without the component beside it.
  const fs::path clientFolder = work / "client";
  fs::create_directories(clientFolder);
  program = clientFolder / fs::path(HostPath(ROB_CLIENT_PATH)).filename();
  fs::copy_file(HostPath(ROB_CLIENT_PATH), program);
  ASSERT_EQ(0, Registering(library, false));

  const nlohmann::json served = Json("info");
  EXPECT_TRUE(served.value("ok", false)) << served.dump();
  EXPECT_EQ(34, served.value("lines", 0)) << served.dump();

  const fs::path aside = work / "aside";
  fs::rename(library, aside);
  int status = 0;
  const nlohmann::json gone = Json("info", kMainModule, &status);
  EXPECT_EQ(1, status);
  EXPECT_NE(std::string::npos, gone.value("error", "").find("the registered component cannot be loaded"))
      << gone.dump();
  // Which library, and how to mend the registration.
  EXPECT_NE(std::string::npos, gone.value("error", "").find("Register it again")) << gone.dump();
#ifndef _WIN32
  EXPECT_NE(std::string::npos, gone.value("error", "").find(" from " + library.string() + ":")) << gone.dump();
#endif
  // The code the loading failed with, as for every other failure.
  EXPECT_TRUE(gone["hresult"].is_string()) << gone.dump();

  fs::rename(aside, library);
  ASSERT_EQ(0, Registering(library, true));
  const nlohmann::json unregistered = Json("info", kMainModule, &status);
  EXPECT_EQ(1, status);
  EXPECT_NE(std::string::npos,
            unregistered.value("error", "").find("cannot load " + (clientFolder / built.filename()).string()))
      << unregistered.dump();
  fs::remove(library);
}
