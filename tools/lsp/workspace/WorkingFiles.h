#pragma once
// The files the server writes: working copies (a temp file renamed into
// place, so an editor or a second process never sees half a text), and its
// own ROOT/.robkorvo-lsp/: backups of saved texts the controller did not
// keep, the text a push starts from, and the controller's text to compare a
// copy with.
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "tools/lsp/workspace/Hash.h"

namespace lsp {

bool ReadWholeFile(const std::filesystem::path& path, std::string& bytes, std::string& why);
// Makes the task folder when missing.
bool WriteWorkingCopy(const std::filesystem::path& path, std::string_view bytes, std::string& why);

// A file as the server checked it: its size, time and the hash of its bytes.
struct FileState {
  bool exists = false;
  uintmax_t size = 0;
  std::filesystem::file_time_type time{};
  Hash hash;
  bool operator==(const FileState& o) const {
    return exists == o.exists && size == o.size && time == o.time && hash == o.hash;
  }
};

// The file's bytes and its state; a missing file is empty and does not
// exist. False with why when it cannot be read, or changed while read.
bool ReadFileState(const std::filesystem::path& path, std::string& bytes, FileState& state, std::string& why);

enum class Replaced { Written, Changed, Failed };

// Writes bytes beside path, then checks that the file is still as checked
// immediately before renaming them over it. A file changed since (an
// editor's save) is left as it is: Changed, the new text not written.
Replaced ReplaceIfUnchanged(const std::filesystem::path& path, std::string_view bytes, const FileState& checked,
                            std::string& why);

// ROOT/.robkorvo-lsp, made when missing and never through a link.
bool MakeServerFolder(const std::filesystem::path& root, std::filesystem::path& folder, std::string& why);
// ROOT/.robkorvo-lsp/<sub>/T, made when missing and never through a link.
bool ServerTaskFolder(const std::filesystem::path& root, const char* sub, const std::string& task,
                      std::filesystem::path& folder, std::string& why);

// ROOT/.robkorvo-lsp/backup/T/M.<UTC time>.korvo; made names the file.
bool Backup(const std::filesystem::path& root, const std::string& task, const std::string& module,
            std::string_view bytes, std::chrono::system_clock::time_point when, std::filesystem::path& made,
            std::string& why);
// ROOT/.robkorvo-lsp/push/T/M.korvo: the controller's text a push starts
// from, written before its first edit and removed after its read-back, so a
// push cut short (the server killed between two edits) can be joined with
// what another writer did meanwhile.
bool WritePushBase(const std::filesystem::path& root, const std::string& task, const std::string& module,
                   std::string_view bytes, std::string& why);
// False when there is none or it cannot be read.
bool ReadPushBase(const std::filesystem::path& root, const std::string& task, const std::string& module,
                  std::string& bytes);
void RemovePushBase(const std::filesystem::path& root, const std::string& task, const std::string& module);

// ROOT/.robkorvo-lsp/controller/T/M.korvo, replaced each time.
bool WriteCompareCopy(const std::filesystem::path& root, const std::string& task, const std::string& module,
                      std::string_view bytes, std::filesystem::path& made, std::string& why);

}  // namespace lsp
