#include "tools/lsp/workspace/Sidecar.h"

#include <system_error>

#include <nlohmann/json.hpp>

#include "tools/lsp/workspace/Binding.h"
#include "tools/lsp/workspace/FileLock.h"
#include "tools/lsp/workspace/WorkingFiles.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace lsp {

namespace {

const char kFile[] = "sync.json";
const char kLock[] = "sync.lock";
const char kEntries[] = "entries";
constexpr int kFormat = 1;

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

bool ReadFile(const fs::path& path, std::map<std::string, SyncBase>& entries, std::string& why) {
  entries.clear();
  std::error_code ec;
  if (fs::symlink_status(path, ec).type() == fs::file_type::not_found) return true;
  std::string text;
  if (!ReadWholeFile(path, text, why)) return false;
  if (!ParseSidecar(text, entries, why)) {
    why = path.u8string() + ": " + why;
    return false;
  }
  return true;
}

}  // namespace

bool ParseSidecar(const std::string& text, std::map<std::string, SyncBase>& entries, std::string& why) {
  entries.clear();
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
  size_t broken = 0;
  for (const auto& [key, value] : all->items()) {
    if (const auto base = ReadEntry(value)) {
      entries[key] = *base;
    } else {
      ++broken;
    }
  }
  if (broken > 0) {
    why = std::to_string(broken) + " broken entr" + (broken == 1 ? "y" : "ies") + " left out";
    return false;
  }
  return true;
}

std::string FormatSidecar(const std::map<std::string, SyncBase>& entries) {
  json all = json::object();
  for (const auto& [key, base] : entries) {
    all[key] = {{"cc", base.cc}, {"ctrl_hash", FormatHash(base.ctrlHash)}, {"file_hash", FormatHash(base.fileHash)}};
  }
  return json{{"format", kFormat}, {kEntries, all}}.dump(1, ' ', false, json::error_handler_t::replace) + "\n";
}

CSidecar::CSidecar(fs::path root) : m_root(std::move(root)) {}

fs::path CSidecar::File() const { return m_root / kServerFolder / kFile; }

bool CSidecar::Load(std::string& why) {
  const bool ok = ReadFile(File(), m_entries, why);
  for (const auto& [key, change] : m_changes) {
    if (change) {
      m_entries[key] = *change;
    } else {
      m_entries.erase(key);
    }
  }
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
  m_changes[key] = std::nullopt;
}

bool CSidecar::Store(std::string& why) {
  fs::path folder;
  if (!MakeServerFolder(m_root, folder, why)) return false;
  CFileLock lock;
  if (!lock.Lock(folder / kLock, kSidecarLockWaitMs, why)) return false;
  std::string broken;
  Load(broken);  // a broken file is replaced by what is known
  if (!WriteWorkingCopy(File(), FormatSidecar(m_entries), why)) return false;
  m_changes.clear();
  return true;
}

}  // namespace lsp
