#pragma once
// What the server works on: the connection, the controller's name, the
// layout of the workspace root and the poll period. Each setting is taken
// from the command line first, then the client's initializationOptions, then
// ROOT/robkorvo-lsp.json.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace lsp {

enum class Layout {
  None,              // local checks only
  Mirror,            // ROOT/T/M.korvo, UTF-8, a copy of each module
  ControllerFolder,  // the root is the virtual controller's folder: ROOT/T/M.txt is the module
};

enum class Connection { Virtual, External };

// One source's values; what it leaves out is taken from the next source.
struct SettingsSource {
  std::optional<std::string> controller;  // the controller's name in module URLs
  std::optional<Connection> connection;
  std::optional<std::string> folder;  // the virtual controller's folder
  std::optional<std::string> seed;
  std::optional<std::string> component;
  std::optional<int> classVersion;
  std::optional<std::vector<std::string>> tasks;
  std::optional<int> pollMs;
};

constexpr const char* kConfigFile = "robkorvo-lsp.json";
constexpr int kVirtualPollMs = 1000;
constexpr int kExternalPollMs = 5000;
constexpr int kDefaultClassVersion = 8;

struct Settings {
  Layout layout = Layout::None;
  std::filesystem::path root;
  std::string controller;  // the name, in module URLs
  Connection connection = Connection::Virtual;
  std::filesystem::path folder;  // empty: the embedded controller's default
  std::string seed, component;
  int classVersion = kDefaultClassVersion;
  std::vector<std::string> tasks;  // empty: every task
  int pollMs = kVirtualPollMs;     // 0: no polling
  // The working copies' suffix: ".korvo" in a mirror, ".txt" in the
  // controller folder.
  const char* Suffix() const;
};

// Told once when the layout is none: how to set a root up.
extern const char* const kSetupHint;

// Reads one source's JSON object (initializationOptions, the config file);
// a relative folder or seed is taken from base. False with why for a value
// of the wrong kind; null or absent options are no values.
bool ReadSettingsJson(const nlohmann::json& options, const std::filesystem::path& base, SettingsSource& out,
                      std::string& why);

// The settings of root. False with why when a source or the config file is
// bad; out then has the layout None and the rest of what could be read, so
// the server still runs its local checks.
bool LoadSettings(const SettingsSource& cli, const nlohmann::json& initializationOptions,
                  const std::filesystem::path& root, Settings& out, std::string& why);

}  // namespace lsp
