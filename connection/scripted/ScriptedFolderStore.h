#pragma once
// ScriptedFolderStore: a folder that stands for the controller's file system,
// (TEMP$)/ included. PutFile copies a local file into it, GetFile copies one
// out into the local path, RemoveFile deletes one, so a test can look at what
// was uploaded and see what was left behind.
//
// A controller path maps below the folder as it is written: (TEMP$)/1A2B3C4D
// is <root>/(TEMP$)/1A2B3C4D, /home/buf.txt is <root>/home/buf.txt. Paths with
// "." or ".." segments, backslashes or drive colons are refused.
//
// Outcomes, as a controller and its connection would give them:
// - done: result S_OK, no text;
// - the controller file is missing: result kNoSuchFile, text "no such controller file <path>";
// - the controller path is refused: result E_INVALIDARG, text "bad controller path <path>";
// - the file cannot be stored: result E_FAIL, text "cannot store <path>";
// - the local side fails (PutFile: no readable local file; GetFile: the local
//   file cannot be written): the call fails with E_FAIL and the error text
//   "cannot read local file <path>" or "cannot write local file <path>".
#include <filesystem>
#include <string>
#include <vector>

#include "connection/scripted/ScriptedController.h"

class ScriptedFolderStore : public ScriptedFileStore {
 public:
  static constexpr HRESULT kNoSuchFile = static_cast<HRESULT>(0x80070002);

  // A new, empty folder of its own under the system's temporary folder; it is
  // removed with everything in it when the store goes away.
  ScriptedFolderStore();
  // An existing folder, left in place.
  explicit ScriptedFolderStore(std::filesystem::path root);
  ~ScriptedFolderStore() override;
  ScriptedFolderStore(const ScriptedFolderStore&) = delete;
  ScriptedFolderStore& operator=(const ScriptedFolderStore&) = delete;

  ScriptedAnswer Serve(const ScriptedFileCall& call) override;

  const std::filesystem::path& Root() const { return m_root; }
  // The controller path of every file in the store, "/"-separated and sorted.
  std::vector<Utf16String> Files() const;
  // Plants a controller file; false when the path is refused or the write fails.
  bool Write(const Utf16String& controllerPath, const std::string& bytes);
  // Reads a controller file; false when it is not there.
  bool Read(const Utf16String& controllerPath, std::string* bytes) const;

 private:
  bool Map(const Utf16String& controllerPath, std::filesystem::path* out) const;

  std::filesystem::path m_root;
  bool m_owned = false;
};

// A file's bytes, or false; and a file written (created or truncated in
// place, so an existing file keeps its permissions).
bool ScriptedReadFile(const std::filesystem::path& path, std::string* bytes);
bool ScriptedWriteFile(const std::filesystem::path& path, const std::string& bytes);
// A path as the wire writes it.
Utf16String ScriptedPathText(const std::filesystem::path& path);
