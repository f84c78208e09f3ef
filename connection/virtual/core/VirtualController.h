#pragma once
// The virtual controller's core: one controller folder with its tasks and
// modules, served over the requests of the controller connection. No COM
// here: the shell in connection/virtual/ turns BSTRs into these texts and
// these answers into RobOutParams.
//
// A VirtualController is shared by every connection to its controller; each
// call takes its lock, so requests from several threads see one state and an
// edit is either wholly applied (in memory and on disk) or not at all. Each
// request also takes the folder's lock (see FolderLock), so controllers of
// several processes on one folder take turns, and each reads the folder again
// when another one has changed it.
//
// The class is written in files of one idea each: VirtualController.cpp
// (dispatch), FolderAccess.cpp (the folder and its lock), ModuleCommit.cpp
// (changes reaching a module), TextRequests.cpp, EditBuffer.cpp and
// Transfers.cpp (the requests), Answers.h (how they answer and refuse);
// the requests answered from a module's text are in derived/, over the
// reader of model/.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "connection/virtual/core/ControllerFolder.h"
#include "connection/virtual/core/FileStore.h"
#include "connection/virtual/core/ModuleText.h"
#include "connection/virtual/core/PagedText.h"
#include "connection/virtual/core/ReplayTable.h"
#include "connection/virtual/core/VcText.h"
#include "connection/virtual/core/model/Catalogue.h"
#include "connection/virtual/core/model/ModuleModel.h"

namespace vc {

struct DerivedContext;

struct Request {
  Text verb;
  Text url;  // /{controller}/KORVO/{task}/{module}
  Text resource;
  Text args;
};

struct Answer {
  int32_t result = 0;
  Text text;
};

// A request answered from the model of a module's text (derived/).
using DerivedHandler = Answer (*)(DerivedContext& context, const Request& request);

struct OpenOptions {
  // Off: module texts, counts and sync status stay in memory (for fuzzing; a
  // client always persists). The file store works either way.
  bool persist = true;
  // How long a request waits for a folder another process holds.
  unsigned lockWaitMs = 10000;
};

class VirtualController {
 public:
  // Nullptr with a reason (the file and line at fault) when the folder cannot
  // be served.
  static std::shared_ptr<VirtualController> Open(const std::filesystem::path& folder, const OpenOptions& options,
                                                 std::string* error);
  ~VirtualController();
  VirtualController(const VirtualController&) = delete;
  VirtualController& operator=(const VirtualController&) = delete;

  // Module files held open for reading by pages, at most: reading every
  // module of a large folder keeps a few files open, not one a module.
  static constexpr size_t kMostPaged = 16;

  // A folder that cannot be written is served for reading only.
  bool IsReadOnly() const { return m_readOnly; }

  const Text& Name() const { return m_settings.name; }
  const std::filesystem::path& Folder() const { return m_folder; }
  uint32_t MaxMessageSize() const { return m_settings.maxMessageSize; }
  uint32_t MediumMessageSize() const { return m_settings.mediumMessageSize; }

  Answer Handle(const Request& request);

  // IRobFile's work. Transfers report progress on the calling thread and take
  // no lock while they do, so a progress callback may send requests.
  TransferOutcome PutFile(const std::filesystem::path& local, TextView controllerPath, const Progress& progress);
  TransferOutcome GetFile(TextView controllerPath, const std::filesystem::path& local, const Progress& progress);
  TransferOutcome RemoveFile(TextView controllerPath);

  // A module's text as the folder holds it now; false for an unknown module.
  bool ModuleBytes(TextView task, TextView module, std::string* bytes);

 private:
  struct Module {
    Text task;
    Text name;
    std::filesystem::path file;  // its name in the task folder
    ModuleText text;             // once loaded
    bool loaded = false;         // read when a request first needs the text
    // What was read of the text, made when a request first needs it; it goes
    // whenever the text does, so no model outlives its text.
    std::shared_ptr<const model::ModuleModel> model;
    // A text not held, read by pages from its file (PagedText.h); it goes
    // whenever a held text comes or goes, and with the folder's generation.
    std::unique_ptr<PagedText> paged;
    uint64_t pagedUse = 0;  // when it was last read, for keeping few files open
    void Hold(ModuleText held) {
      text = std::move(held);
      loaded = true;
      model.reset();
      paged.reset();
    }
    // none is made by a caller that may not fail after a commit.
    void Drop(ModuleText none = ModuleText()) {
      text = std::move(none);
      loaded = false;
      model.reset();
      paged.reset();
    }
    ModuleState state;
    std::string attributes = "000000";
  };
  using Handler = Answer (VirtualController::*)(Module&, const Request&);
  // The answer from the module's file read by pages, for a text not held.
  using PagedHandler = PagedText::Read (VirtualController::*)(Module&, const Request&, Answer*);
  struct Served {
    const char16_t* verb;  // upper case
    const char16_t* resource;
    Handler handler;
    bool needsText;                // the module's text is read before the handler runs
    bool readsHeld;                // answers from the held text and state alone, writing nothing
    PagedHandler paged = nullptr;  // a text not held is read by pages (the handler asks ReadPaged)
    bool stateOnly = false;        // answers from the module's state, never its text
  };
  static const Served kServed[];

  VirtualController(std::filesystem::path folder, const OpenOptions& options);

  // FolderAccess.cpp
  bool Load(std::string* error);
  // The tasks, modules and their states as the folder holds them now.
  bool LoadModules(std::string* error);

  // The folder's lock for one request (m_lock held), with the folder read
  // again when another process changed it; kBusy or kStoreFailed with why.
  int32_t EnterFolder(Text* message);
  void LeaveFolder();
  // Before this process writes the folder: tells the others to read it again.
  int32_t Touch(Text* message);
  // Leftovers of killed writers and transfers; under the folder's lock.
  void Sweep(bool everywhere);
  // The module's text from its file, unless it is read already (under the
  // folder's lock: a re-read folder drops every text read before).
  int32_t LoadText(Module& module, Text* message);
  // The module's task folder, opened through the controller folder's handle
  // (kStoreFailed, or kBadRequest for a link, with why).
  int32_t OpenTask(const Module& module, Dir* folder, Text* message) const;
  // The same, and the module's file in it opened for reading.
  int32_t OpenModuleFile(const Module& module, Dir* folder, InFile* file, Text* message) const;

  // VirtualController.cpp
  // The module a URL names, or the refusal. A "Set Text" names a module that
  // may not exist yet (*create gets its task and name).
  Module* Resolve(const Request& request, Answer* refusal, Module* create);
  Answer Dispatch(Module& module, const Request& request);
  // A read answered from what is held, without the folder's lock, when no
  // process has written the folder since; false when it needs the lock.
  bool AnswerFromHeld(const Request& request, Answer* answer);
  // A request answered from the model of the module's text (derived/).
  Answer Derive(Module& module, const Request& request, DerivedHandler handler);
  // The module's text read and its model made, unless they are already.
  int32_t LoadModel(Module& module, Text* message);

  // ModuleCommit.cpp
  int32_t Writable(const Module& module, Text* message) const;
  // The first step of every commit: the module writable and its raised
  // change count on disk, before the text.
  int32_t RaiseCount(Module& module, Text* message);
  // Text to the module, raising its change count, on disk first.
  int32_t Commit(Module& module, std::string bytes, Text* message);
  // The same with the text in a file of the store: moved into place when it
  // is a transfer file (moveable), else copied in pieces. The module's text
  // is read again from its file when a request needs it.
  int32_t CommitFile(Module& module, const StoredFile& stored, bool moveable, Text* message);
  int32_t SaveState(const ModuleStates& states, Text* message);
  ModuleStates StatesWith(const Module& changed, const ModuleState& state) const;

  // TextRequests.cpp
  Answer ModInfo(Module& module, const Request& request);
  Answer ModuleExtension(Module& module, const Request& request);
  Answer ChangeCount(Module& module, const Request& request);
  Answer SyncPers(Module& module, const Request& request);
  Answer SyncPersStatus(Module& module, const Request& request);
  Answer GetTextRange(Module& module, const Request& request);
  PagedText::Read PagedTextRange(Module& module, const Request& request, Answer* answer);
  PagedText::Read PagedExtension(Module& module, const Request& request, Answer* answer);
  // A request of a text not held answered from its file (opened for it,
  // and opened again when it changed), under the folder's lock; false when
  // the held text answers, which is then read.
  bool ReadPaged(Module& module, const Request& request, PagedHandler paged, Answer* answer);
  // Before a module's file is opened for reading by pages: the one read
  // longest ago is closed when kMostPaged are open.
  void MakeRoomForPaged();
  Answer SearchText(Module& module, const Request& request);
  // SearchText in the module's file, for a text not read yet.
  Answer SearchFile(Module& module, const Request& request, Pos begin, TextView needle);

  // EditBuffer.cpp
  Answer SetTextRange(Module& module, const Request& request);
  Answer CopyToBuffer(Module& module, const Request& request);
  Answer PasteFromBuffer(Module& module, const Request& request);
  Answer CopyFileToBuffer(Module& module, const Request& request);
  Answer Edit(Module& module, const Request& request, bool withText);
  int32_t LoadBuffer(std::string* bytes, Text* message);
  int32_t StoreBuffer(std::string bytes, Text* message);

  // Transfers.cpp
  Answer GetText(Module& module, const Request& request);
  Answer SetText(Module& module, const Request& request);

  const std::filesystem::path m_folder;
  Dir m_root;  // the folder, open: every file is reached through it
  const OpenOptions m_options;
  mutable std::mutex m_lock;
  FolderSettings m_settings;
  std::map<Text, Module> m_modules;  // by "task/module"
  std::set<Text> m_tasks;
  std::set<Text> m_links;                    // "task" or "task/module" that is a link, refused
  std::map<Text, std::string> m_unreadable;  // task folders that could not be listed, with why
  ReplayTable m_replay;
  model::Catalogue m_catalogue;
  bool m_hasCatalogue = false;
  FileStore m_store;
  FolderLock m_folderLock;
  uint64_t m_generation = 0;  // of the folder as last read
  uint64_t m_pagedUses = 0;   // reads by pages so far
  bool m_readOnly = false;
  std::filesystem::path m_privateTemp;                  // transfer files of a read-only folder
  std::map<Text, std::unique_ptr<FileClaim>> m_claims;  // the transfer files this controller owns
  // The edit buffer, one for the controller; kept in the folder (kBufferFile)
  // unless the folder is read-only or nothing persists.
  bool m_hasBuffer = false;
  std::string m_buffer;
};

}  // namespace vc
