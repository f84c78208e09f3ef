/*
 * Reads and writes whole files for the server, reporting failures through why. Writes go through
 * CReplacingFile and take effect at Commit; ReplaceIfUnchanged first compares the target with a
 * state that ReadFileState gave earlier. Backups, push bases and compare copies live in task
 * folders below the server folder, which are made one level at a time so that each level is
 * checked. Task and module names are checked before they become parts of a path.
 */
#include "tools/lsp/workspace/WorkingFiles.h"

#include <ctime>
#include <fstream>
#include <iterator>
#include <system_error>

#include "tools/client/LocalFile.h"
#include "tools/lsp/workspace/Binding.h"
#include "tools/lsp/workspace/ModuleNames.h"

namespace fs = std::filesystem;

namespace lsp {

namespace {

// Bounds the search for a free backup name in Backup.
constexpr int kMostSameNames = 1000;

// Makes folder when missing; false when it is something else or a link.
bool MakeFolder(const fs::path& folder, std::string& why) {
  std::error_code ec;
  // symlink_status does not follow links, so a link to a folder has the type of a link and is
  // refused below.
  const fs::file_type type = fs::symlink_status(folder, ec).type();
  if (type == fs::file_type::directory) return true;
  if (type != fs::file_type::not_found) {
    why = folder.u8string() + " is not a folder";
    return false;
  }
  // create_directory gives false without an error when the folder has appeared since the check,
  // for instance made by another process; that counts as success. It makes one level only, so the
  // parent must exist.
  if (!fs::create_directory(folder, ec) && ec) {
    why = "cannot make " + folder.u8string() + ": " + ec.message();
    return false;
  }
  return true;
}

bool CheckModule(const std::string& module, std::string& why) {
  if (IsModuleName(module)) return true;
  why = "\"" + module + "\" is no module name";
  return false;
}

std::string TimeStamp(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  // The part below a second, padded to three digits (7 becomes "007"), so that stamps have a fixed
  // width and sort as text in order of time.
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() % 1000;
  std::tm utc = {};
#ifdef _WIN32
  gmtime_s(&utc, &seconds);
#else
  gmtime_r(&seconds, &utc);
#endif
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%S", &utc);
  char withMillis[40];
  std::snprintf(withMillis, sizeof withMillis, "%s%03dZ", text, static_cast<int>(millis));
  return withMillis;
}

// Size and time, without the hash; exists false when there is no file.
bool StatOf(const fs::path& path, FileState& state, std::string& why) {
  // Starts from an empty state, so a missing file gives true with size 0 and exists false. The
  // hash is left for the caller to fill.
  state = FileState();
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (status.type() == fs::file_type::not_found) return true;
  if (status.type() != fs::file_type::regular) {
    why = path.u8string() + " is not a file";
    return false;
  }
  state.exists = true;
  state.size = fs::file_size(path, ec);
  if (!ec) state.time = fs::last_write_time(path, ec);
  if (ec) why = "cannot read " + path.u8string() + ": " + ec.message();
  return !ec;
}

}  // namespace

bool ReadWholeFile(const fs::path& path, std::string& bytes, std::string& why) {
  std::error_code ec;
  // A folder opens, and its read throws.
  if (!fs::is_regular_file(path, ec)) {
    why = "cannot read " + path.u8string() + ": not a file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = "cannot read " + path.u8string();
    return false;
  }
  try {
    // The iterators read the stream's buffer directly, past the stream's own error handling, so a
    // throw from the buffer arrives here; it is turned into badbit for the one check below.
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    in.setstate(std::ios::badbit);
  }
  if (in.bad()) {
    why = "cannot read " + path.u8string();
    return false;
  }
  return true;
}

bool WriteWorkingCopy(const fs::path& path, std::string_view bytes, std::string& why) {
  // Makes the last folder of the path only; the one above it must be there already.
  if (!MakeFolder(path.parent_path(), why)) return false;
  CReplacingFile file;
  if (!file.Open(path, why)) return false;
  if (!file.Write(bytes.data(), bytes.size())) {
    why = "cannot write " + path.u8string();
    return false;
  }
  return file.Commit(why);
}

bool ReadFileState(const fs::path& path, std::string& bytes, FileState& state, std::string& why) {
  bytes.clear();
  if (!StatOf(path, state, why)) return false;
  if (state.exists && !ReadWholeFile(path, bytes, why)) return false;
  // A missing file gets the hash of the empty text, the same as an empty one; exists tells them
  // apart.
  state.hash = TextHash(bytes);
  // Stated again after the read: a write while it ran shows.
  FileState after;
  if (!StatOf(path, after, why)) return false;
  // The hash is copied over so that the comparison rests on existence, size and time. A file of
  // 100 bytes that grows to 120 during the read fails here, and the caller must not use the bytes.
  after.hash = state.hash;
  if (after == state && bytes.size() == state.size) return true;
  why = path.u8string() + " changed while it was read";
  return false;
}

Replaced ReplaceIfUnchanged(const fs::path& path, std::string_view bytes, const FileState& checked, std::string& why) {
  // The new text is written out in full before the check, so that only the rename is left to do
  // after it and the time for another write to slip in stays short.
  if (!MakeFolder(path.parent_path(), why)) return Replaced::Failed;
  CReplacingFile file;
  if (!file.Open(path, why)) return Replaced::Failed;
  if (!file.Write(bytes.data(), bytes.size())) {
    why = "cannot write " + path.u8string();
    return Replaced::Failed;
  }
  // Last before the rename: what is read and hashed here is what the rename
  // replaces, unless a write lands in between.
  std::string now;
  FileState state;
  // A target that cannot be read counts as Changed too. With checked.exists false the new file is
  // put in place only while there is still none.
  if (!ReadFileState(path, now, state, why) || !(state == checked)) {
    why = path.u8string() + " changed since it was checked";
    return Replaced::Changed;
  }
  return file.Commit(why) ? Replaced::Written : Replaced::Failed;
}

bool MakeServerFolder(const fs::path& root, fs::path& folder, std::string& why) {
  folder = root / kServerFolder;
  return MakeFolder(folder, why);
}

bool ServerTaskFolder(const fs::path& root, const char* sub, const std::string& task, fs::path& folder,
                      std::string& why) {
  // Checked before anything is made, since the name becomes a folder.
  if (!IsModuleName(task)) {
    why = "\"" + task + "\" is no task name";
    return false;
  }
  // Each level needs the one above it, so the order is server folder, sub, task.
  if (!MakeServerFolder(root, folder, why)) return false;
  folder /= sub;
  if (!MakeFolder(folder, why)) return false;
  folder /= fs::u8path(task);
  return MakeFolder(folder, why);
}

bool Backup(const fs::path& root, const std::string& task, const std::string& module, std::string_view bytes,
            std::chrono::system_clock::time_point when, fs::path& made, std::string& why) {
  fs::path folder;
  if (!CheckModule(module, why) || !ServerTaskFolder(root, "backup", task, folder, why)) return false;
  const std::string stem = module + "." + TimeStamp(when);
  // Two backups in one millisecond keep both.
  for (int n = 0; n < kMostSameNames; ++n) {
    // The first try has no number, the next ones end in "-1", "-2" and so on up to "-999". made
    // holds the last name tried, even when the backup fails.
    made = folder / fs::u8path(stem + (n == 0 ? "" : "-" + std::to_string(n)) + ".korvo");
    std::error_code ec;
    if (fs::symlink_status(made, ec).type() == fs::file_type::not_found) return WriteWorkingCopy(made, bytes, why);
  }
  why = "too many backups of " + task + "/" + module + " at " + TimeStamp(when);
  return false;
}

namespace {

// Only builds the path and makes no folder, so reading or removing a push base leaves nothing
// behind. It must stay in step with the path WritePushBase puts together; callers check both names
// first.
fs::path PushBaseFile(const fs::path& root, const std::string& task, const std::string& module) {
  return root / kServerFolder / "push" / fs::u8path(task) / fs::u8path(module + ".korvo");
}

}  // namespace

bool WritePushBase(const fs::path& root, const std::string& task, const std::string& module, std::string_view bytes,
                   std::string& why) {
  fs::path folder;
  if (!CheckModule(module, why) || !ServerTaskFolder(root, "push", task, folder, why)) return false;
  // One fixed name for each module: a later push replaces the base of an earlier one.
  return WriteWorkingCopy(folder / fs::u8path(module + ".korvo"), bytes, why);
}

bool ReadPushBase(const fs::path& root, const std::string& task, const std::string& module, std::string& bytes) {
  std::string why;
  if (!IsModuleName(task) || !CheckModule(module, why)) return false;
  const fs::path file = PushBaseFile(root, task, module);
  std::error_code ec;
  // Only a regular file is taken; a link in its place counts as no push base.
  if (fs::symlink_status(file, ec).type() != fs::file_type::regular) return false;
  return ReadWholeFile(file, bytes, why);
}

void RemovePushBase(const fs::path& root, const std::string& task, const std::string& module) {
  std::error_code ignored;
  // Errors are dropped, so removing a base that is not there does no harm, and bad names are
  // passed over in silence.
  if (IsModuleName(task) && IsModuleName(module)) fs::remove(PushBaseFile(root, task, module), ignored);
}

bool WriteCompareCopy(const fs::path& root, const std::string& task, const std::string& module, std::string_view bytes,
                      fs::path& made, std::string& why) {
  fs::path folder;
  if (!CheckModule(module, why) || !ServerTaskFolder(root, "controller", task, folder, why)) return false;
  // Without a time in the name, so a module has one compare copy and made stays the same from call
  // to call.
  made = folder / fs::u8path(module + ".korvo");
  return WriteWorkingCopy(made, bytes, why);
}

}  // namespace lsp
