// robkorvo as its users run it: separate processes, one working controller
// folder made from the example, text and JSON output, exit codes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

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
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(work, ignored);
  }

  // One client process; stdout is captured, stderr goes to the test log.
  ClientRun Client(const std::string& args, const std::string& url = "/VC1/KORVO/T_ROB1/MainModule") {
    std::string command = "\"" + HostPath(ROB_CLIENT_PATH) + "\" --controller \"" + controller.string() +
                          "\" --seed \"" + HostPath(ROB_EXAMPLE_CONTROLLER) + "\" --url " + url + " " + args;
#ifdef _WIN32
    // cmd.exe drops the outer quotes of a command line that starts with one.
    command = "\"" + command + "\"";
    FILE* pipe = _popen(command.c_str(), "rb");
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
    return run;
  }

  nlohmann::json Json(const std::string& args, const std::string& url = "/VC1/KORVO/T_ROB1/MainModule") {
    const ClientRun run = Client("--json " + args, url);
    EXPECT_TRUE(nlohmann::json::accept(run.out)) << run.out;
    nlohmann::json parsed = nlohmann::json::parse(run.out, nullptr, false);
    EXPECT_EQ(parsed.value("ok", false), run.status == 0) << run.out;
    return parsed;
  }

  fs::path work;
  fs::path controller;
};

TEST_F(ClientTest, ShowsTheModuleAndPrintsItAsTextAndJson) {
  const nlohmann::json info = Json("info");
  ASSERT_TRUE(info.value("ok", false)) << info.dump();
  EXPECT_EQ(info["url"], "/VC1/KORVO/T_ROB1/MainModule");
  EXPECT_GT(info["lines"].get<int>(), 10);
  EXPECT_EQ(info["change count"], 0);
  EXPECT_EQ(info["attribute bits"].get<std::string>().size(), 6u);

  const std::string module = ReadBytes(fs::path(HostPath(ROB_EXAMPLE_CONTROLLER)) / "T_ROB1" / "MainModule.txt");
  const nlohmann::json whole = Json("print");
  ASSERT_TRUE(whole.value("ok", false)) << whole.dump();
  EXPECT_EQ(whole["text"], module);
  EXPECT_EQ(whole["status"], "end of file");

  const ClientRun text = Client("print --to 1");
  EXPECT_EQ(0, text.status);
  EXPECT_NE(std::string::npos, text.out.find("--- text ---\nMODULE MainModule\n------------\n")) << text.out;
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

TEST_F(ClientTest, AnEditPersistsIntoTheNextProcessAndLeavesTheSeedAlone) {
  const fs::path seedModule = fs::path(HostPath(ROB_EXAMPLE_CONTROLLER)) / "T_ROB1" / "MainModule.txt";
  const std::string seedBefore = ReadBytes(seedModule);

  const nlohmann::json edit = Json("insert --at 2,0 \"  ! edited\n\"");
  ASSERT_TRUE(edit.value("ok", false)) << edit.dump();
  EXPECT_EQ(edit["change count"], 1);

  const nlohmann::json again = Json("--async print --to 2");
  ASSERT_TRUE(again.value("ok", false)) << again.dump();
  EXPECT_EQ(again["text"], "MODULE MainModule\n  ! edited\n");
  EXPECT_EQ(again["change count"], 1);
  EXPECT_EQ(seedBefore, ReadBytes(seedModule));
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

TEST_F(ClientTest, FailuresExitNonZeroWithTheCodeAndTheTrace) {
  const nlohmann::json unknown = Json("info", "/VC1/KORVO/T_ROB1/NoSuchModule");
  EXPECT_EQ(unknown["ok"], false);
  EXPECT_EQ(unknown["hresult"].get<std::string>().substr(0, 2), "0x");
  EXPECT_NE(std::string::npos, unknown["error"].get<std::string>().find("RobKorvoModuleImpl[")) << unknown.dump();

  const nlohmann::json badUrl = Json("info", "/VC1/MainModule");
  EXPECT_EQ(badUrl["ok"], false);
  EXPECT_EQ(badUrl["hresult"], "0x80070057");
  EXPECT_EQ(badUrl["error"].get<std::string>().rfind("Init. Invalid URL: /VC1/MainModule:", 0), 0u) << badUrl.dump();

  const ClientRun human = Client("search x --from nonsense");
  EXPECT_NE(0, human.status);
}

}  // namespace
