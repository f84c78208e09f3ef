#pragma once
// What the controller layer's tests share: paths as the build under test
// names them, a folder of the test's own, and a link to the component.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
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

inline Utf16String W(const std::string& text) { return FromUtf8(text); }
inline std::string N(const Utf16String& text) { return ToUtf8(text); }

inline std::string RangeText(const lsp::CtlRange& r) {
  return std::to_string(r.first.line) + "," + std::to_string(r.first.column) + " " + std::to_string(r.last.line) + "," +
         std::to_string(r.last.column);
}

}  // namespace lsp_test
