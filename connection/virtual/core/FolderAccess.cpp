// The controller folder as this process sees it: reading it (settings, replay
// table, tasks, modules, states), its lock for each request, and reading it
// again when another process has changed it.
#include "connection/virtual/core/VirtualController.h"

#include <cstdio>

#include "connection/virtual/core/Answers.h"
#include "connection/virtual/core/DiskFile.h"
#include "connection/virtual/core/Results.h"

namespace fs = std::filesystem;

namespace vc {

namespace {

// A private folder for the transfer files of a controller whose folder cannot
// be written: made for this controller, removed when it ends.
bool MakePrivateFolder(fs::path* made) {
  std::error_code error;
  const fs::path base = fs::temp_directory_path(error);
  if (error) return false;
  for (int attempt = 0; attempt < 16; ++attempt) {
    char tag[24];
    std::snprintf(tag, sizeof tag, "vc-transfer-%08X", static_cast<unsigned>(RandomUInt32()));
    const fs::path candidate = base / tag;
    if (fs::create_directory(candidate, error)) {
      fs::permissions(candidate, fs::perms::owner_all, fs::perm_options::replace, error);
      *made = candidate;
      return true;
    }
  }
  return false;
}

}  // namespace

bool VirtualController::Load(std::string* error) {
  const std::string where = PathForMessage(m_folder);
  std::error_code failure;
  if (!fs::is_directory(m_folder, failure)) {
    *error = where + ": no controller folder there";
    return false;
  }
  for (const char* own : {kSettingsFile, kStateFile, kReplayFile, kBufferFile, kLockFile}) {
    if (IsLink(m_folder / own)) {
      *error = where + "/" + own + kLinkRule;
      return false;
    }
  }
  std::string bytes;
  std::string why;
  if (fs::exists(m_folder / kSettingsFile, failure)) {
    if (!ReadFileBytes(m_folder / kSettingsFile, &bytes, &why) || !ParseSettings(bytes, &m_settings, &why)) {
      *error = where + "/" + kSettingsFile + ": " + why;
      return false;
    }
  }
  if (m_settings.isProtected) {
    *error = where + " is protected: it is a seed to copy, not a folder to work in (give a working folder and this "
                     "one as its seed)";
    return false;
  }
  if (m_settings.name.empty()) {
    const Text name = m_folder.filename().u16string();
    if (!IsSafeFileSegment(name)) {
      *error = where + "/" + kSettingsFile + ": no \"name\" setting, and the folder's name is no controller name";
      return false;
    }
    m_settings.name = name;
  }
  if (fs::exists(m_folder / kReplayFile, failure)) {
    if (!ReadFileBytes(m_folder / kReplayFile, &bytes, &why) || !m_replay.Parse(bytes, &why)) {
      *error = where + "/" + kReplayFile + ": " + why;
      return false;
    }
  }

  // A folder that cannot be written (by its mode or its lock file's, or
  // because the lock file cannot be made) is served for reading; a reader
  // still waits for a writer.
  m_readOnly = vc::IsReadOnly(m_folder) || vc::IsReadOnly(m_folder / kLockFile);
  bool missing = false;
  if (m_readOnly || !m_folderLock.Open(m_folder / kLockFile, true, &missing, &why)) {
    if (IsLink(m_folder / kLockFile)) {
      *error = where + "/" + kLockFile + kLinkRule;
      return false;
    }
    m_readOnly = true;
    if (!m_folderLock.Open(m_folder / kLockFile, false, &missing, &why) && !missing) {
      *error = where + "/" + kLockFile + ": " + why;
      return false;
    }
    if (!MakePrivateFolder(&m_privateTemp)) {
      *error = where + ": the folder cannot be written, and no private folder for transfer files could be made";
      return false;
    }
    m_store.SetTempRoot(m_privateTemp);
  }
  std::string why2;
  if (!m_folderLock.Acquire(m_options.lockWaitMs, &why2)) {
    *error = where + ": " + why2;
    return false;
  }
  const LeaveOnExit leave{[this] { LeaveFolder(); }};
  if (!LoadModules(error)) return false;
  if (m_folderLock.IsOpen()) m_generation = m_folderLock.Generation();
  Sweep(true);
  return true;
}

bool VirtualController::LoadModules(std::string* error) {
  const std::string where = PathForMessage(m_folder);
  std::error_code failure;
  std::string bytes;
  std::string why;
  m_modules.clear();
  m_tasks.clear();
  m_links.clear();

  // Tasks are the subfolders with a task's name; modules their .txt files.
  for (const fs::directory_entry& entry : fs::directory_iterator(m_folder)) {
    Text task;
    try {
      task = entry.path().filename().u16string();
    } catch (const std::exception&) {
      continue;  // a name without a text form is no task
    }
    if (!IsSafeName(task)) continue;
    if (IsLink(entry.path())) {
      if (fs::is_directory(entry.path(), failure)) m_links.insert(task);
      continue;
    }
    if (!entry.is_directory(failure)) continue;
    m_tasks.insert(task);
    for (const fs::directory_entry& file : fs::directory_iterator(entry.path())) {
      Text name;
      try {
        if (file.path().extension() != kModuleExtension) continue;
        name = file.path().stem().u16string();
      } catch (const std::exception&) {
        continue;
      }
      if (!IsSafeName(name)) continue;
      if (IsLink(file.path())) {
        m_links.insert(task + u"/" + name);
        continue;
      }
      if (!file.is_regular_file(failure)) continue;
      Module module;
      module.task = task;
      module.name = name;
      module.file = file.path();
      // The text is read when a request first needs it: opening a folder
      // or reading it again costs no module's size.
      m_modules.emplace(task + u"/" + name, std::move(module));
    }
  }

  for (const auto& attributes : m_settings.attributes) {
    const auto module = m_modules.find(attributes.first);
    if (module == m_modules.end()) {
      *error = where + "/" + kSettingsFile + ": attributes for " + ToUtf8(attributes.first) + ", which is no module here";
      return false;
    }
    module->second.attributes = attributes.second;
  }

  if (IsLink(m_folder / kStateFile)) {
    *error = where + "/" + kStateFile + kLinkRule;
    return false;
  }
  if (fs::exists(m_folder / kStateFile, failure)) {
    ModuleStates states;
    if (!ReadFileBytes(m_folder / kStateFile, &bytes, &why) || !ParseState(bytes, &states, &why)) {
      *error = where + "/" + kStateFile + ": " + why;
      return false;
    }
    for (const auto& state : states) {
      const auto module = m_modules.find(state.first);
      if (module != m_modules.end()) module->second.state = state.second;  // a module removed by hand is forgotten
    }
  }
  return true;
}

int32_t VirtualController::EnterFolder(Text* message) {
  std::string why;
  if (!m_folderLock.Acquire(m_options.lockWaitMs, &why)) {
    *message = FromUtf8(why);
    return kBusy;
  }
  if (!m_folderLock.IsOpen()) return kOk;  // a read-only folder that no writer ever locked
  const uint64_t generation = m_folderLock.Generation();
  if (generation == m_generation) return kOk;
  // Another process wrote the folder since we read it: read it again.
  std::string error;
  if (!LoadModules(&error)) {
    m_folderLock.Release();
    *message = FromUtf8("the controller folder changed and cannot be read again: " + error);
    return kStoreFailed;
  }
  m_generation = generation;
  return kOk;
}

void VirtualController::LeaveFolder() { m_folderLock.Release(); }

int32_t VirtualController::Touch(Text* message) {
  if (!m_folderLock.IsOpen() || m_readOnly) return kOk;
  std::string why;
  if (!m_folderLock.Raise(&m_generation, &why)) {
    *message = FromUtf8(why);
    return kStoreFailed;
  }
  return kOk;
}

void VirtualController::Sweep(bool everywhere) {
  if (m_readOnly) return;
  m_store.SweepTemp();
  if (!everywhere) return;
  // A writer killed before its rename leaves its temporary file beside the
  // target; a live one holds it locked.
  std::error_code error;
  for (fs::recursive_directory_iterator entry(m_folder, fs::directory_options::none, error), end;
       !error && entry != end; entry.increment(error)) {
    if (IsLink(entry->path())) {
      entry.disable_recursion_pending();
      continue;
    }
    const fs::path name = entry->path().filename();
    if (name.native().rfind(fs::path(kTempPrefix).native(), 0) == 0 && entry->is_regular_file(error)) {
      RemoveIfUnclaimed(entry->path());
    }
  }
}

int32_t VirtualController::LoadText(Module& module, Text* message) {
  if (module.loaded) return kOk;
  std::string bytes;
  std::string why;
  if (!ReadFileBytes(module.file, &bytes, &why)) {
    *message = u"cannot read module " + module.task + u"/" + module.name + u": " + FromUtf8(why);
    return kStoreFailed;
  }
  module.text = ModuleText(std::move(bytes));
  module.loaded = true;
  return kOk;
}

}  // namespace vc
