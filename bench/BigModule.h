#pragma once
// A module of the main job's Big shape (routines of six lines), and a
// controller folder holding one, for the benchmarks of the virtual
// controller's model.
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "connection/virtual/core/ControllerFolder.h"

namespace rob_bench {

namespace fs = std::filesystem;

// The main job's Big module, cut to about `bytes`.
inline std::string BigShaped(size_t bytes) {
  std::string text = "MODULE Big\n";
  for (size_t i = 0; text.size() + 10 < bytes; ++i) {
    const std::string n = std::to_string(i);
    text += "  PROC Part" + n + "()\n    VAR num count" + n + " := " + n +
            ";\n    Travel Lift(target, 50), fast;\n    WaitTime 0.5;\n  ENDPROC\n\n";
  }
  return text + "ENDMODULE\n";
}

// A controller folder holding one module of Big's shape, removed after.
class BigFolder {
 public:
  explicit BigFolder(size_t bytes) {
    std::random_device random;
    m_root = fs::temp_directory_path() / ("rob-bench-model-" + std::to_string(random()));
    fs::create_directories(m_root / "T");
    std::ofstream(m_root / vc::kSettingsFile) << "name VC1\n";
    std::ofstream(m_root / "catalogue.txt") << "type num size 8 literal number\ntype speed\ndata CONST speed fast\n"
                                               "proc Travel(num p, speed s)\nproc WaitTime(num t)\n";
    std::ofstream(m_root / "T" / "A.txt", std::ios::binary) << BigShaped(bytes);
  }
  ~BigFolder() {
    std::error_code ignored;
    fs::remove_all(m_root, ignored);
  }
  const fs::path& Root() const { return m_root; }

 private:
  fs::path m_root;
};

}  // namespace rob_bench
