// The controller folder as this process sees it: reading it (settings, replay
// table, tasks, modules, states), its lock for each request, and reading it
// again when another process has changed it.
#include "connection/virtual/core/VirtualController.h"

#include <cstdio>
#include <vector>

#include "connection/virtual/core/Answers.h"
#include "connection/virtual/core/DiskFile.h"
#include "connection/virtual/core/Results.h"

namespace fs = std::filesystem;

namespace vc {

namespace {

// What no module declares (model/Catalogue.h); optional.
const char* const kCatalogueFile = "catalogue.txt";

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

namespace {

// A name of a task or module (letters, digits and '_'), taken from the
// folder's own form of it: a name of any other characters is none, and
// nothing here throws but for memory.
template <class Char>
bool NameOf(const std::basic_string<Char>& native, Text* name) {
  if (native.empty() || native.size() > 63) return false;
  for (const Char c : native) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  name->assign(native.begin(), native.end());
  return IsSafeName(*name);
}

// The module a file name names: NAME.txt.
bool ModuleNameOf(const fs::path& file, Text* name) {
  const auto& native = file.native();
  const fs::path::string_type extension = fs::path(kModuleExtension).native();
  if (native.size() <= extension.size() ||
      native.compare(native.size() - extension.size(), extension.size(), extension) != 0) {
    return false;
  }
  return NameOf(native.substr(0, native.size() - extension.size()), name);
}

}  // namespace

bool VirtualController::Load(std::string* error) {
  const std::string where = PathForMessage(m_folder);
  std::string why;
  if (!m_root.Open(m_folder, &why)) {
    *error = where + ": no controller folder there" + (why == "no folder there" ? std::string() : " (" + why + ")");
    return false;
  }
  for (const char* own : {kSettingsFile, kStateFile, kReplayFile, kCatalogueFile, kBufferFile, kLockFile}) {
    if (KindOf(m_root, own) == EntryKind::Link) {
      *error = where + "/" + own + kLinkRule;
      return false;
    }
  }
  std::string bytes;
  if (KindOf(m_root, kSettingsFile) != EntryKind::Missing) {
    if (!ReadFileBytes(m_root, kSettingsFile, &bytes, &why) || !ParseSettings(bytes, &m_settings, &why)) {
      *error = where + "/" + kSettingsFile + ": " + why;
      return false;
    }
  }
  if (m_settings.isProtected) {
    *error = where +
             " is protected: it is a seed to copy, not a folder to work in (give a working folder and this "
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
  if (KindOf(m_root, kReplayFile) != EntryKind::Missing) {
    if (!ReadFileBytes(m_root, kReplayFile, &bytes, &why) || !m_replay.Parse(bytes, &why)) {
      *error = where + "/" + kReplayFile + ": " + why;
      return false;
    }
  }
  if (KindOf(m_root, kCatalogueFile) != EntryKind::Missing) {
    if (!ReadFileBytes(m_root, kCatalogueFile, &bytes, &why) || !m_catalogue.Parse(bytes, &why)) {
      *error = where + "/" + kCatalogueFile + ": " + why;
      return false;
    }
    m_hasCatalogue = true;
  }
  if (!m_store.Open(m_root)) {
    *error = where + ": cannot open the folder again for its files";
    return false;
  }

  // A folder that cannot be written (by its mode or its lock file's, or
  // because the lock file cannot be made) is served for reading; a reader
  // still waits for a writer.
  m_readOnly = vc::IsReadOnly(m_root) || vc::IsReadOnly(m_root, kLockFile);
  bool missing = false;
  if (m_readOnly || !m_folderLock.Open(m_root, kLockFile, true, &missing, &why)) {
    if (KindOf(m_root, kLockFile) == EntryKind::Link) {
      *error = where + "/" + kLockFile + kLinkRule;
      return false;
    }
    m_readOnly = true;
    if (!m_folderLock.Open(m_root, kLockFile, false, &missing, &why) && !missing) {
      *error = where + "/" + kLockFile + ": " + why;
      return false;
    }
    Dir privateTemp;
    if (!MakePrivateFolder(&m_privateTemp) || !privateTemp.Open(m_privateTemp, &why) ||
        !m_store.SetTempRoot(privateTemp)) {
      *error = where + ": the folder cannot be written, and no private folder for transfer files could be made";
      return false;
    }
  }
  std::string why2;
  if (!m_folderLock.Acquire(m_options.lockWaitMs, &why2)) {
    *error = where + ": " + why2;
    return false;
  }
  const LeaveOnExit leave{[this] { LeaveFolder(); }};
  if (!LoadModules(error)) return false;
  // A URL's first piece after KORVO is a task or a built-in name, never both.
  for (const Text& task : m_tasks) {
    if (m_catalogue.Find(ToUtf8(task)) != nullptr) {
      *error = where + "/" + kCatalogueFile + ": " + ToUtf8(task) + " is the name of a task";
      return false;
    }
  }
  if (m_folderLock.IsOpen()) m_generation = m_folderLock.Generation();
  Sweep(true);
  return true;
}

bool VirtualController::LoadModules(std::string* error) {
  const std::string where = PathForMessage(m_folder);
  std::string bytes;
  std::string why;
  // Read whole before it replaces what was read before: a failure (out of
  // memory too) leaves the view as it was, never a part of it.
  std::map<Text, Module> modules;
  std::set<Text> tasks;
  std::set<Text> links;
  std::map<Text, std::string> unreadable;

  // Tasks are the subfolders with a task's name; modules their .txt files.
  std::vector<DirEntry> entries;
  if (!ListFolder(m_root, &entries, &why)) {
    *error = where + ": " + why;
    return false;
  }
  for (const DirEntry& entry : entries) {
    Text task;
    if (!NameOf(entry.name.native(), &task)) continue;
    if (entry.kind == EntryKind::Link) {
      std::error_code failure;
      if (fs::is_directory(m_root.Path() / entry.name, failure)) links.insert(task);
      continue;
    }
    if (entry.kind != EntryKind::Folder) continue;
    tasks.insert(task);
    // A task folder that cannot be listed is said to be so when it is asked
    // for; the others are served.
    Dir folder;
    fs::path at;
    std::vector<DirEntry> files;
    const EntryKind reached = folder.OpenBelow(m_root, entry.name, false, &at, &why);
    if (reached == EntryKind::Link) {
      tasks.erase(task);
      links.insert(task);
      continue;
    }
    if (reached != EntryKind::Folder || !ListFolder(folder, &files, &why)) {
      unreadable[task] = why;
      continue;
    }
    for (const DirEntry& file : files) {
      Text name;
      if (!ModuleNameOf(file.name, &name)) continue;
      if (file.kind == EntryKind::Link) {
        links.insert(task + u"/" + name);
        continue;
      }
      if (file.kind != EntryKind::File) continue;
      Module module;
      module.task = task;
      module.name = name;
      module.file = file.name;
      // The text is read when a request first needs it: opening a folder
      // or reading it again costs no module's size.
      modules.emplace(task + u"/" + name, std::move(module));
    }
  }

  for (const auto& attributes : m_settings.attributes) {
    const auto module = modules.find(attributes.first);
    if (module == modules.end()) {
      *error =
          where + "/" + kSettingsFile + ": attributes for " + ToUtf8(attributes.first) + ", which is no module here";
      return false;
    }
    module->second.attributes = attributes.second;
  }

  const EntryKind state = KindOf(m_root, kStateFile);
  if (state == EntryKind::Link) {
    *error = where + "/" + kStateFile + kLinkRule;
    return false;
  }
  if (state != EntryKind::Missing) {
    ModuleStates states;
    if (!ReadFileBytes(m_root, kStateFile, &bytes, &why) || !ParseState(bytes, &states, &why)) {
      *error = where + "/" + kStateFile + ": " + why;
      return false;
    }
    for (const auto& entry : states) {
      const auto module = modules.find(entry.first);
      if (module != modules.end()) module->second.state = entry.second;  // a module removed by hand is forgotten
    }
  }
  m_modules.swap(modules);
  m_tasks.swap(tasks);
  m_links.swap(links);
  m_unreadable.swap(unreadable);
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
  // Another process wrote the folder since we read it: read it again. The
  // lock is given back on every way out, running out of memory's too.
  std::string error;
  bool loaded = false;
  try {
    loaded = LoadModules(&error);
  } catch (...) {
    m_folderLock.Release();
    throw;
  }
  if (!loaded) {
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

namespace {

// The writers' temporary files in folder and below it, but for those a live
// writer holds; links are passed by.
void SweepWriterFiles(const Dir& folder) {
  std::vector<DirEntry> entries;
  std::string why;
  if (!ListFolder(folder, &entries, &why)) return;
  const fs::path::string_type prefix = fs::path(kTempPrefix).native();
  for (const DirEntry& entry : entries) {
    if (entry.kind == EntryKind::File && entry.name.native().compare(0, prefix.size(), prefix) == 0) {
      RemoveIfUnclaimed(folder, entry.name);
    } else if (entry.kind == EntryKind::Folder) {
      Dir inner;
      fs::path at;
      if (inner.OpenBelow(folder, entry.name, false, &at, &why) == EntryKind::Folder) SweepWriterFiles(inner);
    }
  }
}

}  // namespace

void VirtualController::Sweep(bool everywhere) {
  if (m_readOnly) return;
  m_store.SweepTemp();
  // A writer killed before its rename leaves its temporary file beside the
  // target; a live one holds it locked.
  if (everywhere) SweepWriterFiles(m_root);
}

int32_t VirtualController::OpenTask(const Module& module, Dir* folder, Text* message) const {
  fs::path at;
  std::string why;
  const EntryKind reached = folder->OpenBelow(m_root, fs::path(module.task), false, &at, &why);
  if (reached == EntryKind::Folder) return kOk;
  if (reached == EntryKind::Link) {
    *message = u"task folder " + module.task + Ascii(kLinkRule);
    return kBadRequest;
  }
  *message = u"cannot reach module " + module.task + u"/" + module.name + u": task folder " + module.task + u": " +
             FromUtf8(why);
  return kStoreFailed;
}

int32_t VirtualController::OpenModuleFile(const Module& module, Dir* folder, InFile* file, Text* message) const {
  const int32_t opened = OpenTask(module, folder, message);
  if (Failed(opened)) return opened;
  std::string why;
  if (!file->Open(*folder, module.file, &why)) {
    *message = u"cannot read module " + module.task + u"/" + module.name + u": " + FromUtf8(why);
    return why == kLinkReason ? kBadRequest : kStoreFailed;
  }
  return kOk;
}

int32_t VirtualController::LoadText(Module& module, Text* message) {
  if (module.loaded) return kOk;
  Dir folder;
  const int32_t opened = OpenTask(module, &folder, message);
  if (Failed(opened)) return opened;
  FileBytes bytes;
  size_t size = 0;
  std::string why;
  if (!ReadFileUncleared(folder, module.file, &bytes, &size, &why)) {
    *message = u"cannot read module " + module.task + u"/" + module.name + u": " + FromUtf8(why);
    return why == kLinkReason ? kBadRequest : kStoreFailed;
  }
  module.Hold(ModuleText(std::move(bytes), size));
  return kOk;
}

}  // namespace vc
