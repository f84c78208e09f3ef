#pragma once
// What the controller layer's tests share: paths as the build under test
// names them, a folder of the test's own, and a link to the component.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "connection/common/Utf8.h"
#include "tools/lsp/controller/ControllerLink.h"
#include "tools/lsp/controller/ModuleHandle.h"

namespace lsp_test {

namespace fs = std::filesystem;

// The build names files by their Unix paths; under wine they are on drive Z:.
inline std::string HostPath(const std::string& unixPath) {
#ifdef _WIN32
  std::string path = "Z:";
  for (const char c : unixPath) path.push_back(c == '/' ? '\\' : c);
  return path;
#else
  return unixPath;
#endif
}

class ScratchFolder {
 public:
  ScratchFolder() {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    for (;;) {
      m_path = fs::temp_directory_path() / ("lsp-ctl-" + std::to_string(random()) + "-" + std::to_string(++counter));
      if (fs::create_directory(m_path)) break;
    }
  }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
  }
  const fs::path& Path() const { return m_path; }

 private:
  fs::path m_path;
};

inline std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A writable working copy of the example in folder.
inline fs::path ExampleCopy(const ScratchFolder& folder) {
  const fs::path copy = folder.Path() / "ctl";
  fs::copy(HostPath(ROB_EXAMPLE_CONTROLLER), copy, fs::copy_options::recursive);
  std::string settings = Read(copy / "controller.txt");
  settings.erase(settings.find("protected yes\n"), 14);
  Write(copy / "controller.txt", settings);
  return copy;
}

inline Utf16String W(const std::string& text) { return FromUtf8(text); }
inline std::string N(const Utf16String& text) { return ToUtf8(text); }

inline std::string RangeText(const lsp::ControllerRange& r) {
  return std::to_string(r.first.line) + "," + std::to_string(r.first.column) + " " + std::to_string(r.last.line) + "," +
         std::to_string(r.last.column);
}

}  // namespace lsp_test
