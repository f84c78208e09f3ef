/*
 * Keeps a map of sync bases and a map of renamed copies, in memory and as JSON on disk. Set,
 * Remove and SetCopy each write twice: into the current maps that Find and Copies read, and into a
 * change list. Load rereads the file and lays the change lists over it, so unsaved changes survive
 * a reload. Store does the same under a lock, writes the merged result and only then forgets the
 * changes. ParseSidecar and FormatSidecar do the JSON work without touching the disk.
 */
#include "tools/lsp/workspace/Sidecar.h"

#include <algorithm>
#include <system_error>

#include <nlohmann/json.hpp>

#include "tools/lsp/workspace/Binding.h"
#include "tools/lsp/workspace/FileLock.h"
#include "tools/lsp/workspace/ModuleNames.h"
#include "tools/lsp/workspace/WorkingFiles.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace lsp {

namespace {

const char kFile[] = "sync.json";
// A file of its own, because sync.json is replaced by a rename on each store and a lock held on it
// would stay with the old file.
const char kLock[] = "sync.lock";
const char kEntries[] = "entries";
const char kCopies[] = "copies";
// Written by FormatSidecar but not looked at by ParseSidecar, which goes by the shape of the
// entries alone.
constexpr int kFormat = 1;

// The count must be a non-negative integer that fits 32 bits: -1, 1.5 and 4294967296 are refused
// before the cast could cut them down.
std::optional<SyncBase> ReadEntry(const json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto cc = value.find("cc"), ctrl = value.find("ctrl_hash"), file = value.find("file_hash");
  if (cc == value.end() || ctrl == value.end() || file == value.end() || !cc->is_number_unsigned() ||
      cc->get<uint64_t>() > UINT32_MAX || !ctrl->is_string() || !file->is_string()) {
    return std::nullopt;
  }
  const auto ctrlHash = ParseHash(ctrl->get<std::string>()), fileHash = ParseHash(file->get<std::string>());
  if (!ctrlHash || !fileHash) return std::nullopt;
  return SyncBase{static_cast<uint32_t>(cc->get<uint64_t>()), *ctrlHash, *fileHash};
}

// "TASK/NAME" -> TASK, when both are names the controller takes.
std::optional<std::string> TaskOfKey(const std::string& key) {
  const size_t slash = key.find('/');
  if (slash == std::string::npos || !IsModuleName(key.substr(0, slash)) || !IsModuleName(key.substr(slash + 1))) {
    return std::nullopt;
  }
  return key.substr(0, slash);
}

// A copy and the module it writes: both keys, of one task, not the same,
// and no module written by two copies.
size_t ReadCopies(const json& all, CopyMap& copies) {
  // A value that is no string becomes an empty module, for which TaskOfKey gives nullopt, so it
  // fails the task comparison below and counts as broken. Where two copies name one module, the
  // first in key order keeps it.
  size_t broken = 0;
  for (const auto& [copy, value] : all.items()) {
    const std::string module = value.is_string() ? value.get<std::string>() : std::string();
    const bool taken = std::any_of(copies.begin(), copies.end(), [&](const auto& c) { return c.second == module; });
    const std::optional<std::string> task = TaskOfKey(copy);
    if (!task || module == copy || taken || TaskOfKey(module) != task) {
      ++broken;
      continue;
    }
    copies[copy] = module;
  }
  return broken;
}

// copy writes module (nullopt: its own name); a module has one copy.
void PutCopy(CopyMap& copies, const std::string& copy, const std::optional<std::string>& module) {
  // The old entry goes first, so that nullopt alone puts a copy back to its own name. With T/Old
  // -> T/New in the map, putting T/Other -> T/New leaves only T/Other -> T/New.
  copies.erase(copy);
  if (!module) return;
  for (auto c = copies.begin(); c != copies.end();) c = c->second == *module ? copies.erase(c) : std::next(c);
  copies[copy] = *module;
}

// Both maps are emptied first, so a missing file gives true with nothing in them, while a file
// that cannot be read gives false.
bool ReadFile(const fs::path& path, std::map<std::string, SyncBase>& entries, CopyMap& copies, std::string& why) {
  entries.clear();
  copies.clear();
  std::error_code ec;
  if (fs::symlink_status(path, ec).type() == fs::file_type::not_found) return true;
  std::string text;
  if (!ReadWholeFile(path, text, why)) return false;
  if (!ParseSidecar(text, entries, why, &copies)) {
    why = path.u8string() + ": " + why;
    return false;
  }
  return true;
}

}  // namespace

bool ParseSidecar(const std::string& text, std::map<std::string, SyncBase>& entries, std::string& why,
                  CopyMap* copies) {
  entries.clear();
  if (copies) copies->clear();
  // Parsing with exceptions off: bad JSON comes back as a discarded value, not as a throw.
  const json parsed = json::parse(text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    why = "not a JSON object; taken as empty";
    return false;
  }
  const auto all = parsed.find(kEntries);
  if (all == parsed.end() || !all->is_object()) {
    why = "no \"entries\" object; taken as empty";
    return false;
  }
  // False does not mean empty here: with one bad entry among three, the other two are in the map
  // and why says "1 broken entry left out".
  size_t broken = 0;
  for (const auto& [key, value] : all->items()) {
    if (const auto base = ReadEntry(value)) {
      entries[key] = *base;
    } else {
      ++broken;
    }
  }
  const auto copied = parsed.find(kCopies);
  // Without a copies map to fill, the "copies" part is not examined and cannot count as broken.
  if (copies && copied != parsed.end()) broken += copied->is_object() ? ReadCopies(*copied, *copies) : 1;
  if (broken > 0) {
    why = std::to_string(broken) + " broken entr" + (broken == 1 ? "y" : "ies") + " left out";
    return false;
  }
  return true;
}

std::string FormatSidecar(const std::map<std::string, SyncBase>& entries, const CopyMap& copies) {
  json all = json::object();
  for (const auto& [key, base] : entries) {
    all[key] = {{"cc", base.cc}, {"ctrl_hash", FormatHash(base.ctrlHash)}, {"file_hash", FormatHash(base.fileHash)}};
  }
  json file{{"format", kFormat}, {kEntries, all}};
  if (!copies.empty()) file[kCopies] = copies;
  // The replace handler puts a substitute character for invalid UTF-8, where the default would
  // throw.
  return file.dump(1, ' ', false, json::error_handler_t::replace) + "\n";
}

CSidecar::CSidecar(fs::path root) : m_root(std::move(root)) {}

fs::path CSidecar::File() const { return m_root / kServerFolder / kFile; }

bool CSidecar::Load(std::string& why) {
  const bool ok = ReadFile(File(), m_entries, m_copies, why);
  // Replayed after the read, so this process's unsaved changes win over what the file says about
  // the same keys.
  for (const auto& [key, change] : m_changes) {
    if (change) {
      m_entries[key] = *change;
    } else {
      m_entries.erase(key);
    }
  }
  // This process's copies take their modules from any other.
  for (const auto& [copy, change] : m_copyChanges) PutCopy(m_copies, copy, change);
  return ok;
}

std::optional<SyncBase> CSidecar::Find(const std::string& key) const {
  const auto at = m_entries.find(key);
  if (at == m_entries.end()) return std::nullopt;
  return at->second;
}

void CSidecar::Set(const std::string& key, const SyncBase& base) {
  m_entries[key] = base;
  m_changes[key] = base;
}

void CSidecar::Remove(const std::string& key) {
  m_entries.erase(key);
  // The removal is remembered as nullopt; a mere erase would be undone when Store loads the file
  // again.
  m_changes[key] = std::nullopt;
}

void CSidecar::SetCopy(const std::string& copyKey, const std::string& moduleKey) {
  std::optional<std::string> change;
  if (moduleKey != copyKey) change = moduleKey;
  m_copyChanges[copyKey] = change;
  PutCopy(m_copies, copyKey, change);
}

bool CSidecar::Store(std::string& why) {
  fs::path folder;
  if (!MakeServerFolder(m_root, folder, why)) return false;
  CFileLock lock;
  // Locked before the load and held through the write: another process's store between the two
  // would otherwise be overwritten.
  if (!lock.Lock(folder / kLock, kSidecarLockWaitMs, why)) return false;
  std::string broken;
  Load(broken);  // a broken file is replaced by what is known
  if (!WriteWorkingCopy(File(), FormatSidecar(m_entries, m_copies), why)) return false;
  // Reached only after a successful write; on an earlier return the changes stay and the next
  // Store tries them again.
  m_changes.clear();
  m_copyChanges.clear();
  return true;
}

}  // namespace lsp
