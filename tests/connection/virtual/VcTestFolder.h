#pragma once
// Controller folders made for one test and removed after it.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "connection/virtual/core/ControllerFolder.h"
#include "connection/virtual/core/DiskFile.h"
#include "connection/virtual/core/VcText.h"

namespace vc_test {

namespace fs = std::filesystem;

// The example controller in the source tree.
inline fs::path ExampleFolder() { return fs::path(ROB_VIRTUAL_CONTROLLER_EXAMPLE_DIR); }

inline std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class TempFolder {
 public:
  TempFolder() {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    for (;;) {
      m_path = fs::temp_directory_path() / ("vc-test-" + std::to_string(random()) + "-" + std::to_string(++counter));
      if (fs::create_directory(m_path)) break;
    }
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& Path() const { return m_path; }

 private:
  fs::path m_path;
};

// The module every test starts from, with its lines:
//   1 "MODULE M\n"            9 characters, the LF at column 8
//   2 "  s := \"hi\";\n"      13
//   3 "  a := 2;\n"           10
//   4 "ENDMODULE\n"           10     the end point is (5,0)
inline const std::string kModuleM = "MODULE M\n  s := \"hi\";\n  a := 2;\nENDMODULE\n";

struct FolderLayout {
  std::string settings = "name VC1\n";
  std::map<std::string, std::string> modules = {{"T_ROB1/M", kModuleM}, {"T_ROB2/Other", "MODULE Other\nENDMODULE\n"}};
  std::string replay;
};

// A controller folder of that name in folder.
inline fs::path MakeController(const TempFolder& folder, const FolderLayout& layout = FolderLayout(),
                               const std::string& name = "ctl") {
  const fs::path root = folder.Path() / name;
  fs::create_directories(root);
  WriteBytes(root / vc::kSettingsFile, layout.settings);
  for (const auto& module : layout.modules) WriteBytes(root / (module.first + vc::kModuleExtension), module.second);
  if (!layout.replay.empty()) WriteBytes(root / vc::kReplayFile, layout.replay);
  return root;
}

// The folder at path, open, for the calls that reach files through it.
inline vc::Dir DirOf(const fs::path& path) {
  vc::Dir dir;
  std::string why;
  EXPECT_TRUE(dir.Open(path, &why)) << path.string() << ": " << why;
  return dir;
}

inline std::string U8(vc::TextView text) { return vc::ToUtf8(text); }
inline vc::Text U16(const std::string& utf8) { return vc::FromUtf8(utf8); }

// Every file below root whose name marks it as a writer's temporary file.
inline std::vector<std::string> TemporaryFiles(const fs::path& root) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(vc::kTempPrefix, 0) == 0) found.push_back(name);
  }
  return found;
}

}  // namespace vc_test
