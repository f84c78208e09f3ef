#pragma once
// The controller's file system: the files a client moves with IRobFile and
// the controller's own transfer files.
//
// Controller paths, as a client writes them, map into two folders:
// - "(TEMP$)/NAME" is NAME in the temporary folder;
// - "/a/b/c.txt" (the leading "/" may be left out) is a/b/c.txt in the files folder.
// Every segment must be a safe file segment (see VcText.h), so no path can
// leave its folder, name a drive, or open a device; anything else is refused.
// Files are written atomically, so a reader never sees half a file.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "connection/virtual/core/DiskFile.h"
#include "connection/virtual/core/VcText.h"

namespace vc {

// (bytes done, bytes in all) of a file transfer, after each piece.
using Progress = std::function<void(uint64_t done, uint64_t total)>;

struct TransferOutcome {
  int32_t result = 0;         // the controller's verdict (see Results.h)
  Text message;               // why, when result is negative or localFailure is set
  bool localFailure = false;  // the client's own file could not be read or written
};

// Brackets the steps of a transfer that must not overlap a sweep (making its
// temporary file, putting it in place and claiming it): Enter takes the
// folder's lock or says why not, Leave gives it back.
struct TransferGuard {
  std::function<bool(Text* message)> enter;
  std::function<void()> leave;
};

// A file of the store: its folder, open, and its name there.
struct StoredFile {
  Dir folder;
  std::filesystem::path name;
};

class FileStore {
 public:
  static constexpr TextView kTempPrefix = u"(TEMP$)/";

  FileStore() = default;

  // The store of the controller folder: its (FILES) and (TEMP$) folders,
  // reached through the folder's handle.
  bool Open(const Dir& controllerFolder);
  // Transfer files elsewhere (a controller folder that cannot be written
  // keeps them in a private folder of its own, directly in it).
  bool SetTempRoot(const Dir& tempRoot);

  // kOk with the file's folder open, or the refusal: kBadRequest for a
  // malformed path or one that leads through a link, kNoFile for a folder on
  // the way that is not there (create makes it) or is no folder.
  int32_t Map(TextView controllerPath, bool create, StoredFile* out, Text* message) const;
  static bool IsTempPath(TextView controllerPath) {
    return controllerPath.substr(0, kTempPrefix.size()) == kTempPrefix;
  }
  // Removes the transfer files that no live transfer claims.
  void SweepTemp() const;
  // "(TEMP$)/" and eight hexadecimal digits, naming no file yet.
  Text NewTempPath() const;

  int32_t Read(TextView controllerPath, std::string* bytes, Text* message) const;
  // The file a controller path names, when Read could read it; otherwise the
  // refusal Read gives.
  int32_t Locate(TextView controllerPath, StoredFile* stored, Text* message) const;
  int32_t Write(TextView controllerPath, std::string_view bytes, Text* message) const;
  // A file of the controller written as Write writes its bytes, copied in
  // pieces so that none of it is held. *sourceFailed (with *sourceWhy) when
  // the source could not be read; the message is then empty.
  int32_t WriteFrom(TextView controllerPath, const Dir& sourceFolder, const std::filesystem::path& source,
                    bool* sourceFailed, std::string* sourceWhy, Text* message) const;
  int32_t Remove(TextView controllerPath, Text* message) const;

  // The stored file is claimed by *claim when one is given.
  TransferOutcome Put(const std::filesystem::path& local, TextView controllerPath, const Progress& progress,
                      const TransferGuard& guard, FileClaim* claim) const;
  TransferOutcome Get(TextView controllerPath, const std::filesystem::path& local, const Progress& progress) const;

 private:
  // (FILES) and (TEMP$): a folder open and the name below it.
  Dir m_filesBase;
  std::filesystem::path m_filesName;
  Dir m_tempBase;
  std::filesystem::path m_tempName;
};

}  // namespace vc
