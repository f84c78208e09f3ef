#pragma once
// The client's own files on this machine, through one seam with a POSIX and
// a Windows side: a file that replaces another only once it is whole, and
// the private folder of one run for the component's temporary files.
#include <filesystem>
#include <cstddef>
#include <string>

// File names come as UTF-8; on Windows a narrow path would be read in the
// ANSI code page.
std::filesystem::path LocalPath(const std::string& utf8);

// A new file beside target, moved over it by Commit. Until then target is
// as it was; a file that is not committed is removed.
class CReplacingFile {
 public:
  CReplacingFile() = default;
  ~CReplacingFile();
  CReplacingFile(const CReplacingFile&) = delete;
  CReplacingFile& operator=(const CReplacingFile&) = delete;

  // False with why. Keeps target's permissions when it exists.
  bool Open(const std::filesystem::path& target, std::string& why);
  bool Write(const char* data, size_t size);
  // When Commit flushes the file to the disk before it takes the target's
  // name: always, or only when it replaces a file, whose old bytes a crash
  // must not take (a new file that a crash cuts short loses only itself,
  // and a copy, such as a download, can be made again).
  enum class Flush { Always, WhenReplacing };
  // Writes it through and moves it into place; false with why.
  bool Commit(std::string& why, Flush flush = Flush::Always);

 private:
  void Discard();
  std::filesystem::path m_target, m_temp;
  intptr_t m_handle = -1;
  bool m_replaces = false;      // the target existed when it was opened
  size_t m_sinceWriteback = 0;  // bytes written since the disk was last asked to start
};

// The folder the component's temporary files of this run go into: made in
// the machine's temporary folder, held by a lock while the run lives, and
// named for the environment's TEMP, so that whatever a killed run left is
// found by the next one and removed.
class CRunFolder {
 public:
  CRunFolder() = default;
  ~CRunFolder();
  CRunFolder(const CRunFolder&) = delete;
  CRunFolder& operator=(const CRunFolder&) = delete;

  // Removes the folders of runs that ended without removing theirs, makes
  // this run's and points TEMP at it; false with why.
  bool Start(std::string& why);

 private:
  std::filesystem::path m_folder;
  intptr_t m_lock = -1;
};

// Standard input and output carry bytes, never translated line ends.
void BinaryStandardStreams();
// A write beyond a file-size limit fails as a write, instead of ending the
// client before it can clean up.
void WritesFailInsteadOfSignals();
