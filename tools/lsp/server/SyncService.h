#pragma once
// The working copies kept in step with their modules: open, change, save
// (push and read back), polling for other writers, the conflict actions and
// the diagnostics. Everything that calls the component runs on the worker;
// the reader only applies changes. A timer thread posts the debounced local
// checks and the polls as background jobs.
#include <atomic>
#include <chrono>
#include <map>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "tools/lsp/controller/ControllerLink.h"
#include "tools/lsp/features/DocumentView.h"
#include "tools/lsp/server/Documents.h"
#include "tools/lsp/server/Server.h"
#include "tools/lsp/workspace/Settings.h"
#include "tools/lsp/workspace/Sidecar.h"
#include "tools/lsp/workspace/Uri.h"
#include "tools/lsp/workspace/WorkingFiles.h"

namespace lsp {

// The local checks wait this long after a change.
constexpr int kCheckDelayMs = 200;
// A save that finds the folder busy tries this many times more, a second apart.
constexpr int kBusyRetries = 3;

// The commands the code actions name.
constexpr const char* kTakeCommand = "robkorvo.takeControllerText";
constexpr const char* kWriteCommand = "robkorvo.writeThisCopy";
constexpr const char* kCompareCommand = "robkorvo.compare";
constexpr const char* kForceCommand = "robkorvo.writeWithForce";

class SyncService : public DocumentSource {
 public:
  // Binds the document notifications, codeAction and executeCommand into
  // the server and announces them.
  explicit SyncService(Server& server);
  ~SyncService() override;
  SyncService(const SyncService&) = delete;
  SyncService& operator=(const SyncService&) = delete;

  // Stops the timer; the server's worker ends the link.
  void Stop();

  // DocumentSource, for the features (on the worker).
  std::optional<DocumentView> View(const std::string& uri) override;
  std::shared_ptr<ModuleHandle> Module(const std::string& moduleUrl) override;
  std::optional<std::string> UriForModule(const std::string& moduleUrl) override;
  TextSnapshot HeldText(const std::string& moduleUrl, ULONG cc) override;

 private:
  void Initialize(const json& params);
  void DidOpen(const std::string& uri, const std::string& opened);
  // buffer: the document's buffer when the save was told.
  void DidSave(const std::string& uri, const TextSnapshot& buffer);
  void DidClose(const std::string& uri);
  void Poll();
  void CheckDue();
  json CodeActions(const json& params);
  void Execute(const json& params, const Replier& reply);
  void Take(const Document& d);
  void WriteCopy(const Document& d, ULONG seen);
  void Compare(const Document& d);
  void Force(const Document& d);

  // The push onto the module at d.held of pushed (saved when null), then the
  // read-back against saved and its decision carried out.
  // savedState is the file as saved, when it was read: a file rewritten
  // after the push is replaced only while it is still that file.
  void Push(const Document& d, const TextSnapshot& saved, const std::optional<FileState>& savedState,
            TextSnapshot pushed = nullptr);
  void ReadBack(const Document& d, const TextSnapshot& saved, const std::optional<FileState>& savedState, bool refused,
                const std::vector<PlacedDiagnostic>& refusals, std::vector<PushEdit> rest);
  // The controller renamed d's module to name: the document, its base and
  // the push's start follow the module, the user is told; the working copy
  // keeps its name. False when name is d's module or no module name.
  bool Rebind(Document& d, const std::string& name);
  // Backs up and writes files, stores the decision's base, and updates the
  // document; the controller's text is the text the decision was made on.
  // A file to rewrite is replaced only if it is still as checked (when
  // given); one that is not, or that cannot be written, leaves the copy in
  // conflict and the base as it was.
  void Carry(const Document& d, const SyncDecision& decision, const TextSnapshot& held, ULONG cc,
             const std::string& fileText, const FileState* checked = nullptr);
  void Probe(const std::string& uri);
  void Publish(const std::string& uri);
  void Tell(int type, const std::string& message);

  // The module's text; nullopt with absent set when it has none, else with
  // why. A busy folder is tried again kBusyRetries times.
  std::optional<TextRead> ReadModule(ModuleHandle& module, bool& absent, std::string& why);
  // The file as saved, with its state when state is given; else the buffer.
  bool ReadSaved(const Document& d, TextSnapshot& saved, std::optional<FileState>* state = nullptr) const;
  // The same for a code action's command, which never falls back on the
  // buffer; false after telling the user.
  bool ReadSavedForCommand(const Document& d, TextSnapshot& saved, std::optional<FileState>& state);
  std::optional<SyncBase> Base(const Document& d) const;
  std::string FileBytes(const std::string& utf8) const;

  void Tick();
  void TickOnce(std::chrono::steady_clock::time_point& lastPoll);

  Server& m_server;
  Documents m_documents;
  Settings m_settings;
  std::unique_ptr<ControllerLink> m_link;  // on the worker only
  std::unique_ptr<CSidecar> m_sidecar;
  bool m_showDocument = false;
  std::atomic<bool> m_started{false};
  std::atomic<int> m_pollMs{0};
  UriStyle m_uriStyle;
  // The copies whose module the controller renamed: the sidecar's, or
  // without one this session's; on the worker only.
  const CopyMap& Copies() const { return m_sidecar ? m_sidecar->Copies() : m_sessionCopies; }
  CopyMap m_sessionCopies;
  std::atomic<bool> m_pollQueued{false};
  std::atomic<bool> m_checkQueued{false};

  std::mutex m_timerMutex;
  std::condition_variable m_timerWake;
  bool m_stopping = false;
  std::thread m_timer;
};

}  // namespace lsp
