#pragma once
// The files of a controller folder beside its tasks: the settings
// (controller.txt), the change counts and sync status of its modules
// (state.txt), and making a working copy of a folder that must stay as it is.
// README.md describes the formats.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "connection/virtual/core/VcText.h"

namespace vc {

constexpr const char* kSettingsFile = "controller.txt";
constexpr const char* kStateFile = "state.txt";
constexpr const char* kReplayFile = "replay.txt";
constexpr const char* kBufferFile = "buffer.txt";  // the edit buffer, ISO 8859-1
constexpr const char* kLockFile = "controller.lock";
constexpr const char* kModuleExtension = ".txt";
// The file store's two folders; their names are no task names.
constexpr const char* kFilesFolder = "(FILES)";
constexpr const char* kTempFolder = "(TEMP$)";

constexpr uint32_t kDefaultMessageSize = 2800;
constexpr uint32_t kMinMessageSize = 256;
constexpr uint32_t kMaxMessageSize = 64u * 1024u * 1024u;

struct FolderSettings {
  Text name;  // the controller of the URL
  uint32_t maxMessageSize = kDefaultMessageSize;
  uint32_t mediumMessageSize = kDefaultMessageSize;
  bool isProtected = false;                // a seed to copy, never a folder to work in
  std::map<Text, std::string> attributes;  // "task/module" -> six '0'/'1'
};

struct ModuleState {
  uint32_t changeCount = 0;
  int32_t syncStatus = 0;  // 0 synchronised, 1 changed since the last SyncPers
};

using ModuleStates = std::map<Text, ModuleState>;  // by "task/module"

bool ParseSettings(std::string_view latin1, FolderSettings* settings, std::string* error);
bool ParseState(std::string_view latin1, ModuleStates* states, std::string* error);
std::string FormatState(const ModuleStates& states);

// Copies seed to folder, without the seed's protection, when folder does not
// exist yet; an existing folder is left as it is. The copy appears whole or not
// at all.
bool PrepareWorkingFolder(const std::filesystem::path& seed, const std::filesystem::path& folder, std::string* error);

}  // namespace vc
