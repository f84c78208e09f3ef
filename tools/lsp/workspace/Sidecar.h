#pragma once
// ROOT/.robkorvo-lsp/sync.json: the sync base of each working copy, the
// controller's count and text hash at their last reconciliation and the
// file's hash then. Read leniently (a broken file or entry is reported and
// left out); stored whole under a lock, over what other server processes on
// the root stored meanwhile, so that none loses another's entries. One
// thread owns a CSidecar.
//
// Beside the bases, "copies" names the working copies whose module the
// controller renamed: copy "T/Old" (ROOT/T/Old.korvo) writes module
// "T/New". Readers that know only "entries" read the file as before.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "tools/lsp/workspace/Hash.h"

namespace lsp {

struct SyncBase {
  uint32_t cc = 0;
  Hash ctrlHash, fileHash;
  bool operator==(const SyncBase& o) const { return cc == o.cc && ctrlHash == o.ctrlHash && fileHash == o.fileHash; }
};

// Working copy "TASK/FILE" -> module "TASK/MODULE", only where they differ.
using CopyMap = std::map<std::string, std::string>;

// The most the lock is waited for before a store fails.
constexpr int kSidecarLockWaitMs = 10000;

class CSidecar {
 public:
  explicit CSidecar(std::filesystem::path root);

  // Reads the file again; a missing file holds nothing. False with why when
  // it or an entry was broken: what could be read is kept.
  bool Load(std::string& why);
  // Keys are "TASK/MODULE".
  std::optional<SyncBase> Find(const std::string& key) const;
  void Set(const std::string& key, const SyncBase& base);
  void Remove(const std::string& key);
  const CopyMap& Copies() const { return m_copies; }
  // The working copy copyKey writes module moduleKey (its own name: no entry).
  void SetCopy(const std::string& copyKey, const std::string& moduleKey);
  // Lays this process's changes since the last store over the file as it
  // is now and writes it whole (temp file + rename); false with why.
  bool Store(std::string& why);

 private:
  std::filesystem::path File() const;
  std::filesystem::path m_root;
  std::map<std::string, SyncBase> m_entries;
  std::map<std::string, std::optional<SyncBase>> m_changes;  // nullopt: removed
  CopyMap m_copies;
  std::map<std::string, std::optional<std::string>> m_copyChanges;  // nullopt: its own name again
};

// The parts, for tests and for the wiring's messages.
bool ParseSidecar(const std::string& text, std::map<std::string, SyncBase>& entries, std::string& why,
                  CopyMap* copies = nullptr);
std::string FormatSidecar(const std::map<std::string, SyncBase>& entries, const CopyMap& copies = {});

}  // namespace lsp
