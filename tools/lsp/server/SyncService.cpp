/*
 * Keeps the editor's open working copies and the controller's modules in step. Notifications
 * update the document store on the reader and post jobs to the worker, where the controller is
 * asked; a timer thread only posts checks and polls. Opening, saving and polling each gather a
 * buffer, a file, a controller text and its change count, have a Decide function choose, and let
 * Carry do what was chosen. A save that may be written goes from DidSave through Push to ReadBack,
 * then Probe and Publish. Initialize must run first, since it sets the layout, the link and the
 * sidecar.
 */
#include "tools/lsp/server/SyncService.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "connection/common/Utf8.h"
#include "connection/virtual/core/Results.h"
#include "tools/lsp/controller/ModuleHandle.h"
#include "tools/lsp/controller/RecordConversions.h"
#include "tools/lsp/server/Diagnostics.h"
#include "tools/lsp/rpc/ErrorCode.h"
#include "tools/lsp/text/LineDiff.h"
#include "tools/lsp/text/Unholdable.h"
#include "tools/lsp/workspace/Merge.h"
#include "tools/lsp/workspace/Mirror.h"
#include "tools/lsp/workspace/ModuleNames.h"
#include "tools/lsp/workspace/WorkingFiles.h"

namespace lsp {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// window/showMessage types.
constexpr int kMessageError = 1;
constexpr int kMessageWarning = 2;
constexpr int kMessageInfo = 3;

// The timer's step: a due check or poll is posted up to about this much late.
constexpr int kTickMs = 50;

// By SyncState, for the log.
const char* const kStateNames[] = {"clean", "ahead", "behind", "new", "orphan", "conflict", "wrong code page"};

bool Busy(const Status& status) { return status.hr == static_cast<HRESULT>(vc::kBusy); }
bool NoModule(const Status& status) { return status.hr == static_cast<HRESULT>(vc::kNoModule); }

// A call the folder lock kept out, tried again a second apart.
template <class Call>
auto Retrying(Call call) {
  // The call runs once and then up to kBusyRetries times more, so the result can still be busy.
  // The sleeps hold up the calling thread, which on the worker delays the jobs behind it.
  auto result = call();
  for (int i = 0; i < kBusyRetries && Busy(result.status); ++i) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    result = call();
  }
  return result;
}

// A test hook: ROBKORVO_LSP_PUSH_PAUSE_MS pauses a push between two of its
// edits, so that a test can stop the server there.
int PushPauseMs() {
  // Static, so the variable is read once per process. A negative value or one that is no number
  // gives 0, which means no pause.
  static const int ms = [] {
    const char* value = std::getenv("ROBKORVO_LSP_PUSH_PAUSE_MS");
    return value ? std::max(0, std::atoi(value)) : 0;
  }();
  return ms;
}

std::string Failure(const Status& status) { return Busy(status) ? "busy" : status.text; }

LspPosition PositionOf(const json& p) { return {p.at("line").get<uint32_t>(), p.at("character").get<uint32_t>()}; }

std::string Latin1Bytes(const std::string& utf8) {
  std::string bytes;
  for (const char16_t c : FromUtf8(utf8)) bytes.push_back(static_cast<char>(c <= 0xFF ? c : '?'));
  return bytes;
}

// The changed lines of saved that the edit at offset of controller belongs to.
LspRange HunkInSaved(const Text& controller, const Text& saved, const PushEdit& edit) {
  const ControllerPosition first{static_cast<LONG>(edit.range.startPos.line),
                                 static_cast<LONG>(edit.range.startPos.col)};
  // A position outside the text falls back to its end, so the search below still has an offset to
  // work with.
  size_t offset = OffsetOfController(controller, first).value_or(controller.Size());
  // An insert-after edit counts as standing at the end of the text, whatever its range says.
  if (edit.mode == RobReplaceMode_InsertAfter) offset = controller.Size();
  const LineDiff diff = Diff(controller, saved);
  for (const Hunk& h : diff.Hunks()) {
    // Both ends count, because a pure insertion has an empty range on the controller's side: a
    // hunk from 10 to 10 must match offset 10. Where two hunks touch, the first one wins.
    if (h.fromBegin <= offset && offset <= h.fromEnd) return LspRangeOfOffsets(saved, {h.toBegin, h.toEnd});
  }
  // No hunk matched: the start of the text is marked, so that the refusal still shows somewhere.
  return LspRangeOfOffsets(saved, {0, 0});
}

// A mode that is neither replace nor insert-before is taken as insert-after.
Edit EditOf(const PushEdit& e) {
  const EditMode mode = e.mode == RobReplaceMode_ReplaceText    ? EditMode::Replace
                        : e.mode == RobReplaceMode_InsertBefore ? EditMode::InsertBefore
                                                                : EditMode::InsertAfter;
  return Edit{mode, FromRobRange(e.range), e.text};
}

// Controller "c1", task "T1" and module "Main" give "/c1/KORVO/T1/Main". Rebind relies on the
// module's name being the last part.
std::string ModuleUrl(const Settings& settings, const ModuleName& name) {
  return "/" + settings.controller + "/KORVO/" + name.task + "/" + name.module;
}

}  // namespace

// Binds the handlers and hooks, which capture this, so the service has to live as long as the
// server may call them. Inline handlers run on the reader and should not wait for the controller;
// the other lanes run on the worker.
SyncService::SyncService(Server& server) : m_server(server) {
  m_server.OnInitialize([this](const json& params) { Initialize(params); });
  m_server.OnWorkerEnd([this] {
    // The timer goes first, so that it posts no more jobs once the last one has run.
    Stop();
    m_link.reset();  // the component's objects go on the thread that made them
  });
  MethodTable& methods = m_server.Methods();
  // Opening and closing take effect on the reader, in order with the
  // changes; what needs the controller follows on the worker.
  methods.OnNotification("textDocument/didOpen", Lane::Inline, [this](const json& p) {
    const json& doc = p.at("textDocument");
    Document d;
    d.uri = doc.at("uri").get<std::string>();
    d.version = doc.value("version", 0);
    std::string opened = doc.at("text").get<std::string>();
    d.buffer = Text::FromUtf8(opened);
    // Until the file itself is read, the text the editor opened stands for the file's.
    d.fileText = opened;
    m_documents.Open(d);
    // Posted after Open, so that DidOpen finds the document. The job owns its copies of the
    // address and the text, as the message is gone by the time it runs.
    m_server.Post(Lane::Interactive, [this, uri = d.uri, opened = std::move(opened)] { DidOpen(uri, opened); });
  });
  methods.OnNotification("textDocument/didChange", Lane::Inline, [this](const json& p) {
    std::vector<std::pair<std::optional<LspRange>, Utf16String>> changes;
    for (const json& c : p.at("contentChanges")) {
      // In the protocol a change without a range replaces the whole text, so an empty optional is
      // passed on as such.
      std::optional<LspRange> range;
      if (c.contains("range"))
        range = LspRange{PositionOf(c.at("range").at("start")), PositionOf(c.at("range").at("end"))};
      changes.emplace_back(range, FromUtf8(c.at("text").get<std::string>()));
    }
    const json& doc = p.at("textDocument");
    const std::string uri = doc.at("uri").get<std::string>();
    // A change that does not fit is dropped; the save reads the file.
    m_documents.Change(uri, doc.value("version", 0), changes, Clock::now() + std::chrono::milliseconds(kCheckDelayMs));
  });
  // The buffer as the save found it: edits made after it never stand in
  // for a file that cannot be read.
  methods.OnNotification("textDocument/didSave", Lane::Inline, [this](const json& p) {
    std::string uri = p.at("textDocument").at("uri").get<std::string>();
    const std::optional<Document> d = m_documents.Get(uri);
    // A save of a document that is not open has no buffer and no binding to work with, so it is
    // ignored.
    if (!d) return;
    m_server.Post(Lane::Interactive, [this, uri = std::move(uri), buffer = d->buffer] { DidSave(uri, buffer); });
  });
  methods.OnNotification("textDocument/didClose", Lane::Inline,
                         [this](const json& p) { DidClose(p.at("textDocument").at("uri").get<std::string>()); });
  methods.OnRequest("textDocument/codeAction", Lane::Interactive,
                    [this](const json& p, const Replier& reply) { reply.Result(CodeActions(p)); });
  methods.OnRequest("workspace/executeCommand", Lane::Interactive,
                    [this](const json& p, const Replier& reply) { Execute(p, reply); });
  m_server.Caps().Add("codeActionProvider", true);
  m_server.Caps().Add("executeCommandProvider",
                      {{"commands", {kTakeCommand, kWriteCommand, kCompareCommand, kForceCommand}}});
  // Started last, once the handlers are bound. Until Initialize sets m_started the thread just
  // waits.
  m_timer = std::thread([this] { Tick(); });
}

SyncService::~SyncService() { Stop(); }

// Ends the timer thread. Both the worker's end hook and the destructor call it; the later call
// finds nothing to join and does no harm.
void SyncService::Stop() {
  {
    // Set under the mutex, so that the timer cannot test the flag, miss the change and then sleep
    // through the notification.
    std::lock_guard<std::mutex> lock(m_timerMutex);
    m_stopping = true;
  }
  m_timerWake.notify_all();
  // A thread that joins itself would fail, hence the comparison of ids.
  if (m_timer.joinable() && m_timer.get_id() != std::this_thread::get_id()) m_timer.join();
}

void SyncService::Tick() {
  Clock::time_point lastPoll = Clock::now();
  std::unique_lock<std::mutex> lock(m_timerMutex);
  // The wait gives false on a timeout, which is one tick, and true once m_stopping is set. The
  // mutex is held again while the body runs, so Stop waits for a tick under way.
  while (!m_timerWake.wait_for(lock, std::chrono::milliseconds(kTickMs), [this] { return m_stopping; })) {
    // Before Initialize there are no settings to work with; documents already due stay due, as
    // TakeDue is not called.
    if (!m_started) continue;
    try {
      TickOnce(lastPoll);
    } catch (...) {  // out of memory: the next tick tries again; nothing may end the timer
    }
  }
}

void SyncService::TickOnce(std::chrono::steady_clock::time_point& lastPoll) {
  const Clock::time_point now = Clock::now();
  std::vector<std::string> due = m_documents.TakeDue(now);
  if (!due.empty()) {
    // One job for the whole batch, in the background lane so that saves and requests go ahead of
    // it. Publish looks each document up again, so one closed meanwhile is passed over.
    m_server.Post(Lane::Background, [this, due] {
      for (const std::string& uri : due) Publish(uri);
    });
  }
  const int pollMs = m_pollMs;
  // The exchange stands last so that the flag is set only when a poll is really due. While one
  // poll waits in the queue no second is posted, however long the worker is held up.
  if (pollMs > 0 && now - lastPoll >= std::chrono::milliseconds(pollMs) && !m_pollQueued.exchange(true)) {
    // Counted from the posting, not from the end of the poll: with 2000 ms, the next is due 2000
    // ms after this tick if the earlier one has started by then.
    lastPoll = now;
    m_server.Post(Lane::Background, [this] {
      m_pollQueued = false;  // before, so that a poll that fails does not end polling
      Poll();
    });
  }
}

// Settles the workspace root, the settings and the link to the controller, then for a mirror the
// sidecar and the missing copies. Each early return leaves a usable server: without m_link the
// other methods skip what needs the controller and still publish diagnostics.
void SyncService::Initialize(const json& params) {
  std::string rootUri;
  if (params.contains("rootUri") && params["rootUri"].is_string()) {
    rootUri = params["rootUri"].get<std::string>();
  } else if (params.contains("workspaceFolders") && params["workspaceFolders"].is_array() &&
             !params["workspaceFolders"].empty()) {
    // rootUri wins when it is a string; otherwise the first workspace folder is the root and
    // further folders are not looked at.
    rootUri = params["workspaceFolders"][0].value("uri", "");
  }
  m_uriStyle = StyleOfUri(rootUri);
  std::string why;
  fs::path root;
  // An address that gives no path leaves root empty, and the setup hint below is then not shown.
  if (const std::optional<fs::path> path = PathOfUri(rootUri, why)) root = *path;
  const json window = params.contains("capabilities") ? params["capabilities"].value("window", json::object()) : json();
  m_showDocument =
      window.is_object() && window.contains("showDocument") && window["showDocument"].value("support", false);

  const ServerOptions& o = m_server.Options();
  SettingsSource cli;
  // Only what was given on the command line is filled in, so that LoadSettings can tell an option
  // that was set from one left alone.
  if (!o.controller.empty()) cli.folder = o.controller;
  if (!o.seed.empty()) cli.seed = o.seed;
  if (!o.component.empty()) cli.component = o.component;
  if (o.external) cli.connection = Connection::External;
  // The default value counts as not given, since the number alone does not show whether the option
  // was used.
  if (o.classVersion != kDefaultClassVersion) cli.classVersion = o.classVersion;
  const json options = params.value("initializationOptions", json());
  // A failure is reported, but the start goes on with m_settings as LoadSettings left them.
  if (!LoadSettings(cli, options, root, m_settings, why)) Tell(kMessageError, why);
  // Set before the layout is looked at, so that the timer's checks of changed buffers also run
  // where there is no controller.
  m_started = true;
  if (m_settings.layout == Layout::None) {
    if (!root.empty()) Tell(kMessageInfo, kSetupHint);
    return;
  }
  CConnectionChoice choice;
  choice.controller = m_settings.folder.string();
  // In this layout a folder that is not named is the workspace root itself.
  if (choice.controller.empty() && m_settings.layout == Layout::ControllerFolder) choice.controller = root.string();
  choice.seed = m_settings.seed;
  choice.external = m_settings.connection == Connection::External;
  choice.component = m_settings.component;
  choice.classVersion = m_settings.classVersion;
  m_link = std::make_unique<ControllerLink>();
  if (!m_link->Start(choice, why)) {
    Tell(kMessageError, "the controller cannot be reached: " + why);
    // The other methods take a null link as having no controller, so a link that did not start
    // must not stay.
    m_link.reset();
    return;
  }
  // Set once the link is up, so that polling does not begin for a controller that was not reached.
  m_pollMs = m_settings.pollMs;
  // Only a mirror has a sidecar. In the other layouts m_sidecar stays null and Base finds nothing.
  if (m_settings.layout != Layout::Mirror) return;
  m_sidecar = std::make_unique<CSidecar>(m_settings.root);
  if (!m_sidecar->Load(why)) Tell(kMessageWarning, why);
  // The copies a virtual controller's folder lists that the root lacks.
  std::vector<ModuleName> listed;
  // Listing needs a virtual controller whose folder is known; otherwise no copies are made here,
  // and UriForModule can still write one when it is asked for.
  if (m_settings.connection != Connection::Virtual || m_settings.folder.empty() ||
      !ListModuleFiles(m_settings.folder, ".txt", m_settings.tasks, listed, why)) {
    return;
  }
  std::vector<ModuleText> texts;
  for (const ModuleName& name : MissingCopies(m_settings, listed, m_sidecar->Copies())) {
    const TextRead read = m_link->Module(ModuleUrl(m_settings, name))->ReadText();
    // A module that cannot be read is left out without a message, so that one of them does not
    // keep the others from being copied.
    if (read.status.Ok()) texts.push_back({name, {read.cc, ToUtf8(read.text)}});
  }
  std::vector<ModuleName> made;
  if (!MakeMirror(m_settings, texts, *m_sidecar, made, why)) Tell(kMessageWarning, why);
}

// Has three outcomes: the text; nothing with absent set, when the module does not exist; nothing
// with absent clear, when the read failed. In the last two why holds the reason. Callers must look
// at absent before they take a missing text for a missing module.
std::optional<TextRead> SyncService::ReadModule(ModuleHandle& module, bool& absent, std::string& why) {
  // A handle that did not bind is not read at all; its bind status tells a missing module from
  // another failure.
  absent = !module.Bound() && NoModule(module.BindStatus());
  if (!module.Bound()) {
    why = module.BindStatus().text;
    return std::nullopt;
  }
  TextRead read = Retrying([&] { return module.ReadText(); });
  if (read.status.Ok()) return read;
  absent = NoModule(read.status);
  why = Failure(read.status);
  return std::nullopt;
}

// The base is the last state recorded for file and controller together, found under "task/module".
// Without a sidecar there is none.
std::optional<SyncBase> SyncService::Base(const Document& d) const {
  if (!m_sidecar) return std::nullopt;
  return m_sidecar->Find(d.binding.task + "/" + d.binding.module);
}

// A file in the controller's own folder is written one byte per character; a mirror's copy stays
// UTF-8.
std::string SyncService::FileBytes(const std::string& utf8) const {
  return m_settings.layout == Layout::ControllerFolder ? Latin1Bytes(utf8) : utf8;
}

// Gives the file's text and true, or the buffer and false. The state is filled only with true, so
// that a later rewrite can be checked against exactly the file that was read.
bool SyncService::ReadSaved(const Document& d, TextSnapshot& saved, std::optional<FileState>* state) const {
  std::string bytes, why;
  FileState read;
  if (state != nullptr) state->reset();
  if (ReadFileState(d.binding.path, bytes, read, why) && read.exists) {
    saved = m_settings.layout == Layout::ControllerFolder ? Text::FromModuleBytes(bytes) : Text::FromUtf8(bytes);
    // Bytes that do not make a text leave this empty, and the buffer is used as for a file that
    // cannot be read.
    if (saved) {
      if (state != nullptr) *state = read;
      return true;
    }
  }
  saved = d.buffer;  // the file cannot be read: the buffer is what was saved
  return false;
}

// Binds the document to its module, reads the controller's text and lets DecideOpen compare the
// two. A read that fails becomes a notice and changes nothing else, while a missing module goes on
// to the decision with no controller text.
void SyncService::DidOpen(const std::string& uri, const std::string& opened) {
  Binding binding;
  std::string why;
  // Another server on the root may have followed a rename since.
  if (m_sidecar && !m_sidecar->Load(why)) m_server.Logger().Write(LogLevel::Warn, why);
  if (m_settings.layout != Layout::None) binding = BindUri(uri, m_settings, Copies());
  // The stored document is bound first and then fetched, so that d carries the new binding as well
  // as changes made since the job was posted.
  m_documents.Update(uri, [&](Document& open) { open.binding = binding; });
  const std::optional<Document> found = m_documents.Get(uri);
  if (!found) return;  // closed already
  const Document& d = *found;
  if (!binding.bound || !m_link) {
    Publish(d.uri);
    return;
  }
  bool absent = false;
  const std::shared_ptr<ModuleHandle> module = m_link->Module(d.binding.url);
  const std::optional<TextRead> read = ReadModule(*module, absent, why);
  if (!read && !absent) {
    m_documents.Update(d.uri, [&](Document& open) {
      open.notice = Notice{Severity::Warning, "the controller's text cannot be read: " + why};
    });
    Publish(d.uri);
    return;
  }
  std::optional<ControllerText> controller;
  if (read) controller = ControllerText{read->cc, ToUtf8(read->text)};
  // Changes the editor made since it opened count: a file rewritten under
  // them would lose the other writer's text on the next save.
  const std::string buffer = d.buffer ? d.buffer->ToUtf8() : opened;
  const SyncDecision decision = DecideOpen(buffer, controller, Base(d), m_settings.layout);
  // The decision was made on the buffer, but the file's text is given as opened: edits made since
  // are not on disk, and a backup must hold what the file had.
  Carry(d, decision, read ? Text::FromUtf16(read->text) : nullptr, read ? read->cc : 0, opened);
  Probe(d.uri);
  Publish(d.uri);
}

// Carries out a decision in a fixed order: backup, file, base, messages, document. held and cc are
// the controller's text and its count, and fileText is what the file has now. With checked, the
// file is replaced only if it is still in that state.
void SyncService::Carry(const Document& d, const SyncDecision& decided, const TextSnapshot& held, ULONG cc,
                        const std::string& fileText, const FileState* checked) {
  std::string why;
  SyncDecision decision = decided;
  if (decision.backupFile) {
    fs::path made;
    // The backup comes before the write, since afterwards the old text would be gone from the
    // file.
    if (Backup(m_settings.root, d.binding.task, d.binding.module, FileBytes(fileText), std::chrono::system_clock::now(),
               made, why)) {
      Tell(kMessageInfo, "the saved text is backed up in " + made.string());
    } else {
      Tell(kMessageError, "the saved text could not be backed up: " + why);
    }
  }
  std::string file = fileText;
  bool rewritten = false;
  if (decision.writeFile) {
    const std::string bytes = FileBytes(*decision.writeFile);
    // WriteWorkingCopy answers only yes or no, so its result is put in the terms of
    // ReplaceIfUnchanged, which can also find the file changed.
    const Replaced written = checked ? ReplaceIfUnchanged(d.binding.path, bytes, *checked, why)
                             : WriteWorkingCopy(d.binding.path, bytes, why) ? Replaced::Written
                                                                            : Replaced::Failed;
    if (written == Replaced::Written) {
      file = *decision.writeFile;
      rewritten = true;
    } else {
      // The file is not the controller's text: the base stays as it was,
      // and a file saved meanwhile is the user's change over the other.
      if (written == Replaced::Failed) Tell(kMessageError, "the working copy could not be written: " + why);
      // Both a failed write and a file changed meanwhile end here. The second gets no message of
      // its own, as the conflict notice tells the user.
      decision.state = SyncState::Conflict;
      decision.notice = NoticeOf(SyncState::Conflict, cc);
      decision.base.reset();
    }
  }
  if (decision.base && m_sidecar) {
    // Reached only when the file needed no writing or was written, so the base does not claim an
    // agreement that is not on disk. It is stored at once, for a later session to find.
    m_sidecar->Set(d.binding.task + "/" + d.binding.module, *decision.base);
    if (!m_sidecar->Store(why)) Tell(kMessageWarning, why);
  }
  if (decision.notice && decision.notice->severity != Severity::Error) {
    m_server.Out().Notify("window/logMessage",
                          {{"type", kMessageInfo}, {"message", d.binding.url + ": " + decision.notice->text}});
  }
  // kStateNames is indexed by the enum's value, so its order has to follow SyncState.
  m_server.Logger().Write(LogLevel::Info, d.binding.url + ": " + kStateNames[static_cast<size_t>(decision.state)] +
                                              " at count " + std::to_string(cc) + (rewritten ? ", file written" : ""));
  m_documents.Update(d.uri, [&](Document& open) {
    open.state = decision.state;
    open.notice = decision.notice;
    open.held = held;
    open.cc = cc;
    open.fileText = file;
    // The editor changed its buffer while the file was being rewritten: the
    // change was made on the old text, and saving it would undo the other
    // writer's.
    if (rewritten && open.buffer != d.buffer && open.buffer->ToUtf8() != file) {
      open.state = SyncState::Conflict;
      open.notice = NoticeOf(SyncState::Conflict, cc);
      return;
    }
    // Once set, this update keeps the flag: a later decision that writes nothing must not hide an
    // earlier rewrite.
    open.fileRewritten = open.fileRewritten || rewritten;
  });
}

// Takes the file as saved, asks the module for its change count and lets DecideSave choose: no
// push, a fresh read first, or a push at once. Failures to reach the controller become an error
// notice and nothing is written.
void SyncService::DidSave(const std::string& uri, const TextSnapshot& buffer) {
  const std::optional<Document> found = m_documents.Get(uri);
  if (!found || !found->binding.bound || !m_link) return;
  Document d = *found;
  // d is a private copy set back to the moment of the save; the stored document may already hold
  // later edits.
  d.buffer = buffer;
  TextSnapshot saved;
  std::optional<FileState> savedState;  // a save after this one is not overwritten
  ReadSaved(d, saved, &savedState);
  const std::string savedUtf8 = saved->ToUtf8();
  // Recorded even if nothing is pushed, because Poll and CodeActions compare the buffer with it to
  // see unsaved edits.
  m_documents.Update(uri, [&](Document& open) { open.fileText = savedUtf8; });
  d.fileText = savedUtf8;

  const std::shared_ptr<ModuleHandle> module = m_link->Module(d.binding.url);
  SaveInput input;
  input.state = d.state;
  input.unholdable = !UnholdableCharacters(*saved).empty();
  // Without a held text the count in d belongs to nothing that was read, so DecideSave gets none.
  if (d.held) input.knownCc = d.cc;
  if (module->Bound()) {
    // A module that has gone meanwhile is no failure: countNow stays empty and DecideSave deals
    // with it. Another error ends the save here, before anything is sent.
    const CountRead count = Retrying([&] { return module->ChangeCount(); });
    if (count.status.Ok()) {
      input.countNow = count.cc;
    } else if (!NoModule(count.status)) {
      m_documents.Update(uri, [&](Document& open) {
        open.notice = Notice{Severity::Error, "not written: " + Failure(count.status)};
      });
      Publish(uri);
      return;
    }
  } else if (!NoModule(module->BindStatus())) {
    m_documents.Update(uri, [&](Document& open) {
      open.notice = Notice{Severity::Error, "not written: " + module->BindStatus().text};
    });
    Publish(uri);
    return;
  }
  const SaveDecision step = DecideSave(input);
  if (step.step == SaveStep::NoPush) {
    if (step.notice) m_documents.Update(uri, [&](Document& open) { open.notice = step.notice; });
    Publish(uri);
    return;
  }
  if (step.step == SaveStep::Reread) {
    // On this path even a missing module is an error, since there is no text to decide on.
    bool absent = false;
    std::string why;
    const std::optional<TextRead> read = ReadModule(*module, absent, why);
    if (!read) {
      m_documents.Update(uri, [&](Document& open) { open.notice = Notice{Severity::Error, "not written: " + why}; });
      Publish(uri);
      return;
    }
    const SyncDecision decision =
        DecideReread(savedUtf8, ControllerText{read->cc, ToUtf8(read->text)}, Base(d), m_settings.layout);
    // Carried out before the question of pushing, so that the document has the controller's new
    // text and count whether or not a push follows.
    Carry(d, decision, Text::FromUtf16(read->text), read->cc, savedUtf8, savedState ? &*savedState : nullptr);
    if (!decision.push) {
      Probe(uri);
      Publish(uri);
      return;
    }
    // Push works out its edits against d.held, so d must have the text just read; edits made for
    // the older text would land in the wrong places.
    d.held = Text::FromUtf16(read->text);
    d.cc = read->cc;
  }
  Push(d, saved, savedState);
}

// Sends the difference between the held text and the saved one, then hands over to ReadBack
// whatever happened. pushed is the text to send when it is not the saved one, as with the merged
// text from WriteCopy; left empty, the saved text goes.
void SyncService::Push(const Document& d, const TextSnapshot& saved, const std::optional<FileState>& savedState,
                       TextSnapshot pushed) {
  if (!pushed) pushed = saved;
  Document current = d;
  std::shared_ptr<ModuleHandle> module = m_link->Module(d.binding.url);
  // A module not held yet is planned for as an empty text.
  const TextSnapshot controller = d.held ? d.held : std::make_shared<const Text>();
  const PushPlan plan =
      PlanPush(*controller, *pushed, m_link->ClassVersion(), m_settings.layout == Layout::ControllerFolder);
  std::string why;
  // Written before the first edit, so that a push cut short can be recognized: WriteCopy finds
  // this text and merges from it. If it cannot be kept, the push still goes on.
  if (m_settings.layout == Layout::Mirror && plan.kind != PushKind::Nothing &&
      !WritePushBase(m_settings.root, d.binding.task, d.binding.module, controller->ToUtf8(), why)) {
    m_server.Logger().Write(LogLevel::Warn, d.binding.url + ": the text the push starts from is not kept: " + why);
  }
  // The module the controller renamed takes the rest of the push.
  const auto renamed = [&](const EditResult& r) {
    // Rebind changes current, so later edits and the read back use the new address. The name is
    // looked at before the status, as a result may bring both a new name and a failure.
    if (r.newModuleName.empty() || !Rebind(current, ToUtf8(r.newModuleName))) return;
    module = m_link->Module(current.binding.url);
  };
  std::vector<PlacedDiagnostic> refusals;
  std::vector<PushEdit> rest;
  if (plan.kind == PushKind::Whole) {
    const EditResult r = Retrying([&] { return module->SetText(pushed->Units()); });
    if (!r.status.Ok()) {
      refusals.push_back({LspRangeOfOffsets(*saved, {0, 0}), Severity::Error, "not written: " + Failure(r.status)});
    }
    renamed(r);
  }
  for (size_t i = 0; i < plan.edits.size(); ++i) {
    const PushEdit& e = plan.edits[i];
    if (i > 0 && PushPauseMs() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(PushPauseMs()));
    const EditResult r = Retrying([&] { return module->ApplyEdit(EditOf(e), EditForce::Try); });
    renamed(r);
    if (!r.status.Ok()) {
      refusals.push_back({HunkInSaved(*controller, *pushed, e), Severity::Error,
                          Busy(r.status) ? "not written: busy" : "refused by the controller: " + r.status.text});
      // Edits already applied stand, and the first refusal ends the loop. With five edits and the
      // third refused, i is 2 and rest holds the third to the fifth, which Force can send later.
      rest.assign(plan.edits.begin() + static_cast<ptrdiff_t>(i), plan.edits.end());
      break;
    }
  }
  // Read back even after a refusal, since some edits may have gone in and only the controller can
  // say what it now holds.
  ReadBack(current, saved, savedState, !refusals.empty(), refusals, std::move(rest));
}

// Moves the document to the module's new name while its file keeps the old one. True only if the
// binding changed; the same name, or one that is no module name, leaves everything as it was.
bool SyncService::Rebind(Document& d, const std::string& name) {
  if (name == d.binding.module) return false;
  const std::string from = d.binding.url;
  if (!IsModuleName(name)) {
    Tell(kMessageWarning, "the controller renamed " + from + " to \"" + name + "\", which is no module name");
    return false;
  }
  Binding moved = d.binding;
  moved.module = name;
  // Cuts after the last slash: "/c1/KORVO/T1/Main" with the name "Main2" gives
  // "/c1/KORVO/T1/Main2".
  moved.url = from.substr(0, from.rfind('/') + 1) + name;
  std::string why;
  // The copy's file name, kept by the sidecar for the sessions after this.
  const std::string copy = moved.task + "/" + moved.path.stem().u8string(), to = moved.task + "/" + name;
  if (m_sidecar) {
    const std::string key = d.binding.task + "/" + d.binding.module;
    // The base is copied to the new key before the old key goes, so that the next save still knows
    // what file and controller last agreed on.
    if (const std::optional<SyncBase> base = m_sidecar->Find(key)) m_sidecar->Set(to, *base);
    m_sidecar->Remove(key);
    m_sidecar->SetCopy(copy, to);
    if (!m_sidecar->Store(why)) Tell(kMessageWarning, why);
  } else {
    m_sessionCopies.erase(copy);
    // Without a sidecar the link from file to module lasts for the session. A file stem "Main"
    // renamed to "Main2" needs an entry; renamed back to "Main" it needs none, so the old one is
    // just erased.
    if (copy != to) m_sessionCopies[copy] = to;
  }
  std::string start;
  // The start of a push under way moves along. The old one is removed only after the new one is
  // written, so a failure in between leaves one of them.
  if (m_settings.layout == Layout::Mirror && ReadPushBase(m_settings.root, d.binding.task, d.binding.module, start) &&
      WritePushBase(m_settings.root, moved.task, name, start, why)) {
    RemovePushBase(m_settings.root, d.binding.task, d.binding.module);
  }
  // d is the caller's document, so Push goes on with the new address; the update after it does the
  // same for the stored one.
  d.binding = moved;
  m_documents.Update(d.uri, [&](Document& open) { open.binding = moved; });
  Tell(kMessageWarning, "the controller renamed " + from + " to " + moved.url + "; the working copy " +
                            moved.path.filename().string() + " keeps its name and now writes " + moved.url);
  return true;
}

// Ends a push by reading what the controller made of it, which may differ from what was sent. The
// text read, not the text sent, becomes the held text.
void SyncService::ReadBack(const Document& d, const TextSnapshot& saved, const std::optional<FileState>& savedState,
                           bool refused, const std::vector<PlacedDiagnostic>& refusals, std::vector<PushEdit> rest) {
  const std::shared_ptr<ModuleHandle> module = m_link->Module(d.binding.url);
  bool absent = false;
  std::string why;
  const std::optional<TextRead> read = ReadModule(*module, absent, why);
  if (!read) {
    // On this way out the push base stays on disk and the held text is not changed, since what the
    // controller holds is not known.
    m_documents.Update(d.uri, [&](Document& open) {
      open.notice = Notice{Severity::Error, "pushed, but not read back: " + why};
      open.refusals = refusals;
    });
    Publish(d.uri);
    return;
  }
  // With the result read, the text the push started from has served its purpose; left behind, it
  // could be taken for a push cut short.
  if (m_settings.layout == Layout::Mirror) RemovePushBase(m_settings.root, d.binding.task, d.binding.module);
  const std::string savedUtf8 = saved->ToUtf8();
  const SyncDecision decision =
      DecideReadBack(savedUtf8, ControllerText{read->cc, ToUtf8(read->text)}, refused, m_settings.layout);
  Carry(d, decision, Text::FromUtf16(read->text), read->cc, savedUtf8, savedState ? &*savedState : nullptr);
  // Set after Carry, in an update of its own. An empty rest clears what an earlier refusal left,
  // and with it the offer to force.
  m_documents.Update(d.uri, [&](Document& open) {
    open.refusals = refusals;
    open.forceRest = std::move(rest);
  });
  m_server.Out().Notify("window/logMessage", {{"type", kMessageInfo},
                                              {"message", d.binding.url + (refused ? ": push stopped" : ": pushed") +
                                                              " (count " + std::to_string(read->cc) + ")"}});
  Probe(d.uri);
  Publish(d.uri);
}

// Asks whether the controller can read the module it holds and keeps the answer in the document,
// where Publish picks it up. Callers run it after Carry, as it relies on held and cc being
// current.
void SyncService::Probe(const std::string& uri) {
  const std::optional<Document> d = m_documents.Get(uri);
  if (!d || !d->held || !m_link) return;
  const ReadabilityResult r = m_link->Module(d->binding.url)->Readability();
  // An answer of another count describes another text.
  if (r.cc != d->cc && r.status.Ok()) return;
  m_documents.Update(uri, [&](Document& open) {
    if (r.status.Ok() && !r.reads) {
      // The held text is kept with the answer, because the place it names is a place in that text
      // and not in a buffer edited since.
      open.readability = ReadabilityStop{d->held, r.where, r.message};
    } else {
      // A call that failed clears the earlier answer too, as that may be about an older text.
      open.readability.reset();
    }
  });
}

// Works from the document as stored at this moment, so callers update it first. A document closed
// meanwhile sends nothing.
void SyncService::Publish(const std::string& uri) {
  const std::optional<Document> d = m_documents.Get(uri);
  if (d) m_server.Out().Notify("textDocument/publishDiagnostics", DiagnosticsOf(*d));
}

void SyncService::Tell(int type, const std::string& message) {
  m_server.Out().Notify("window/showMessage", {{"type", type}, {"message", message}});
}

void SyncService::DidClose(const std::string& uri) {
  // Closed before the diagnostics are emptied, so that a Publish that runs later finds no document
  // to report on.
  m_documents.Close(uri);
  m_server.Out().Notify("textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", json::array()}});
}

// Looks for changes made on the controller by others. For each bound document it compares the
// change count and reads the text only if the count moved or the module is gone, then lets
// DecidePoll and Carry do the rest.
void SyncService::Poll() {
  if (!m_link) return;
  for (const std::string& uri : m_documents.Uris()) {
    const std::optional<Document> found = m_documents.Get(uri);
    // An orphan has no module left to ask, and a document without a held text has no count to
    // compare with.
    if (!found || !found->binding.bound || !found->held || found->state == SyncState::Orphan) continue;
    const Document& d = *found;
    const std::shared_ptr<ModuleHandle> module = m_link->Module(d.binding.url);
    // Asked once, without the retries, because the next poll comes anyway and the sleeps would
    // hold up the worker.
    const CountRead count = module->ChangeCount();
    if (count.status.Ok() && count.cc == d.cc) continue;
    if (!count.status.Ok() && !NoModule(count.status)) continue;  // busy or away: the next poll asks again
    bool absent = false;
    std::string why;
    const std::optional<TextRead> read = ReadModule(*module, absent, why);
    // The stored count is still the old one, so the next poll sees the difference again and
    // repeats the read.
    if (!read && !absent) continue;
    // What the file is now, checked again right before it is rewritten.
    std::string file, ignored;
    FileState checked;
    const bool fileRead = ReadFileState(d.binding.path, file, checked, ignored) && checked.exists;
    if (fileRead && m_settings.layout == Layout::ControllerFolder) {
      const TextSnapshot asText = Text::FromModuleBytes(file);
      // Brought into UTF-8 so that it can be compared with fileText.
      file = asText ? asText->ToUtf8() : std::string();
    }
    PollInput input;
    input.state = d.state;
    // True only when buffer, file on disk and last known file text are all the same. Unsaved
    // typing breaks the first comparison, another program's write the second.
    input.bufferUnmodified = d.buffer->ToUtf8() == d.fileText && fileRead && file == d.fileText;
    input.fileHash = TextHash(file);
    if (read) input.controller = ControllerText{read->cc, ToUtf8(read->text)};
    input.base = Base(d);
    input.layout = m_settings.layout;
    const SyncDecision decision = DecidePoll(input);
    // In the controller's folder the controller wrote the file itself.
    const bool controllerWrote = m_settings.layout == Layout::ControllerFolder && read;
    // When the module is gone, the last held text and count are passed on again, so that the
    // document keeps them for its actions.
    Carry(d, decision, read ? Text::FromUtf16(read->text) : d.held, read ? read->cc : d.cc,
          controllerWrote ? ToUtf8(read->text) : d.fileText, &checked);
    if (read) Probe(uri);
    Publish(uri);
  }
}

json SyncService::CodeActions(const json& params) {
  const std::string uri = params.at("textDocument").at("uri").get<std::string>();
  json actions = json::array();
  const std::optional<Document> d = m_documents.Get(uri);
  if (!d || !d->binding.bound) return actions;
  const auto add = [&](const std::string& title, const char* command) {
    // The count the user was shown travels with the command; WriteCopy compares it with the
    // controller's count when the command runs.
    json arguments = json::array({uri, d->cc});
    actions.push_back({{"title", title},
                       {"kind", "quickfix"},
                       {"command", {{"title", title}, {"command", command}, {"arguments", arguments}}}});
  };
  const std::string count = std::to_string(d->cc);
  if (d->state == SyncState::Conflict && d->held) {
    add("Take the controller's text (count " + count + ")", kTakeCommand);
    // The command writes the saved file, so it is not offered while the buffer has edits the file
    // lacks.
    if (d->buffer->ToUtf8() == d->fileText) {
      add("Write this copy to the controller (replacing count " + count + ")", kWriteCommand);
    }
    add("Compare with the controller", kCompareCommand);
  }
  // Left from a push that was refused part of the way; Take and a later push without refusals
  // empty it.
  if (!d->forceRest.empty()) add("Write with Force", kForceCommand);
  return actions;
}

void SyncService::Execute(const json& params, const Replier& reply) {
  const std::string command = params.at("command").get<std::string>();
  const json& arguments = params.at("arguments");
  const std::string uri = arguments.at(0).get<std::string>();
  const std::optional<Document> d = m_documents.Get(uri);
  if (!d || !d->binding.bound || !m_link) {
    reply.Error(ErrorCode::InvalidParams, uri + " is not an open working copy");
    return;
  }
  if (command == kTakeCommand) {
    Take(*d);
  } else if (command == kWriteCommand) {
    // A client that sends no count is taken to mean the count the document has now.
    WriteCopy(*d, arguments.size() > 1 ? arguments.at(1).get<ULONG>() : d->cc);
  } else if (command == kCompareCommand) {
    Compare(*d);
  } else if (command == kForceCommand) {
    Force(*d);
  } else {
    reply.Error(ErrorCode::InvalidParams, "no such command: " + command);
    return;
  }
  // Answered with null even when the command wrote nothing: the commands report their own failures
  // to the user through Tell.
  reply.Result(nullptr);
}

// Settles a conflict in favour of the controller. A mirror's file is backed up and rewritten; in
// the other layout only the stored document changes.
void SyncService::Take(const Document& d) {
  bool absent = false;
  std::string why;
  const std::optional<TextRead> read = ReadModule(*m_link->Module(d.binding.url), absent, why);
  if (!read) {
    Tell(kMessageError, "the controller's text cannot be read: " + why);
    return;
  }
  const std::string text = ToUtf8(read->text);
  SyncDecision decision;
  decision.backupFile = m_settings.layout == Layout::Mirror;
  if (m_settings.layout == Layout::Mirror) {
    decision.writeFile = text;
    // Both hashes are of the same text, since file and controller agree once this is written.
    decision.base = SyncBase{read->cc, TextHash(text), TextHash(text)};
  }
  // The backup is of the file as it is now: it may have been written since
  // the server last read it, without a save it was told of.
  // It is replaced only if it is still that file: a save meanwhile is not lost.
  std::string file;
  FileState checked;
  const bool fileRead = m_settings.layout == Layout::Mirror && ReadFileState(d.binding.path, file, checked, why);
  // Where the file could not be read, the last known text is what gets backed up, and Carry gets
  // no state to compare with.
  if (!fileRead) file = d.fileText;
  Carry(d, decision, Text::FromUtf16(read->text), read->cc, file, fileRead ? &checked : nullptr);
  // Refusals and remaining edits belong to the text just given up; forcing them later would write
  // parts of it over the controller's.
  m_documents.Update(d.uri, [](Document& open) { open.refusals.clear(), open.forceRest.clear(); });
  Probe(d.uri);
  Publish(d.uri);
}

// A command runs later than the save it follows: only the file as saved may
// go, never a buffer edited since.
bool SyncService::ReadSavedForCommand(const Document& d, TextSnapshot& saved, std::optional<FileState>& state) {
  if (ReadSaved(d, saved, &state)) return true;
  Tell(kMessageError, "not written: " + d.binding.path.string() + " cannot be read; save it again");
  return false;
}

// Settles a conflict in favour of the saved copy, but only over the version the user saw: seen is
// the count from the action. If the controller is at count 8 and seen is 7, nothing is written and
// the user has to choose again.
void SyncService::WriteCopy(const Document& d, ULONG seen) {
  TextSnapshot saved;
  std::optional<FileState> savedState;
  if (!ReadSavedForCommand(d, saved, savedState)) return;
  const std::shared_ptr<ModuleHandle> module = m_link->Module(d.binding.url);
  bool absent = false;
  std::string why;
  const std::optional<TextRead> read = ReadModule(*module, absent, why);
  if (!read) {
    Tell(kMessageError, "not written: " + why);
    return;
  }
  if (read->cc != seen) {
    Tell(kMessageWarning, "not written: the controller changed again (count " + std::to_string(read->cc) + ")");
    return;
  }
  Document current = d;
  // The push is planned from the text just read, not from the one held when the document was last
  // updated.
  current.held = Text::FromUtf16(read->text);
  current.cc = read->cc;
  // A push of this copy was cut short and the module changed since: what it
  // wrote and what the other writer wrote are joined with the saved text.
  TextSnapshot pushed;
  std::string start;
  const std::optional<SyncBase> base = Base(d);
  // The kept start is used only if its hash matches the recorded base, which shows that it is the
  // text both sides last agreed on. Otherwise pushed stays empty and the saved text goes as it is.
  if (m_settings.layout == Layout::Mirror && base &&
      ReadPushBase(m_settings.root, d.binding.task, d.binding.module, start) && TextHash(start) == base->ctrlHash) {
    // start is the common origin, and the saved text and the controller's are the two sides that
    // grew from it.
    pushed = Text::FromUtf16(MergeOnto(*Text::FromUtf8(start), *saved, *current.held));
  }
  Push(current, saved, savedState, pushed);
}

void SyncService::Compare(const Document& d) {
  bool absent = false;
  std::string why;
  const std::optional<TextRead> read = ReadModule(*m_link->Module(d.binding.url), absent, why);
  fs::path made;
  // The short circuit matters: the copy is written only when there is a text, and why holds the
  // reason for whichever step failed.
  if (!read || !WriteCompareCopy(m_settings.root, d.binding.task, d.binding.module, ToUtf8(read->text), made, why)) {
    Tell(kMessageError, "nothing to compare with: " + why);
    return;
  }
  // A client that did not announce window/showDocument is told the path instead.
  if (m_showDocument) {
    m_server.Methods().Call("window/showDocument", {{"uri", UriForPath(made, m_uriStyle)}, {"takeFocus", true}},
                            [](const json&) {});
  } else {
    Tell(kMessageInfo, "the controller's text (count " + std::to_string(read->cc) + ") is in " + made.string());
  }
}

// Sends the edits a push had left, this time with force, and reads the result back as Push does.
void SyncService::Force(const Document& d) {
  TextSnapshot saved;
  std::optional<FileState> savedState;
  if (!ReadSavedForCommand(d, saved, savedState)) return;
  const std::shared_ptr<ModuleHandle> module = m_link->Module(d.binding.url);
  const CountRead count = Retrying([&] { return module->ChangeCount(); });
  // The ranges in forceRest fit only the text that was read back at d.cc. At another count they
  // could hit other lines, so nothing is sent.
  if (!count.status.Ok() || count.cc != d.cc) {
    Tell(kMessageWarning, "not written: the controller changed since the refusal");
    return;
  }
  std::vector<PlacedDiagnostic> refusals;
  for (const PushEdit& e : d.forceRest) {
    const EditResult r = Retrying([&] { return module->ApplyEdit(EditOf(e), EditForce::Force); });
    if (!r.status.Ok()) {
      refusals.push_back({LspRangeOfOffsets(*saved, {0, 0}), Severity::Error, "not written: " + Failure(r.status)});
      break;
    }
  }
  // The rest is given as empty, so after a forced write, even a failed one, the action is not
  // offered again until another push is refused.
  ReadBack(d, saved, savedState, !refusals.empty(), refusals, {});
}

std::optional<DocumentView> SyncService::View(const std::string& uri) { return m_documents.View(uri); }

// Null both without a link and for a module that does not bind, so callers have one case to test.
std::shared_ptr<ModuleHandle> SyncService::Module(const std::string& moduleUrl) {
  if (!m_link) return nullptr;
  std::shared_ptr<ModuleHandle> module = m_link->Module(moduleUrl);
  return module->Bound() ? module : nullptr;
}

// Finds the working copy of a module and makes it from the controller's text if the file is
// missing, so that the editor can open the address returned. A file that exists is not compared or
// changed.
std::optional<std::string> SyncService::UriForModule(const std::string& moduleUrl) {
  const Binding b = BindUrl(moduleUrl, m_settings, Copies());
  if (!b.bound || !m_link) return std::nullopt;
  std::error_code error;
  if (!fs::exists(b.path, error)) {
    bool absent = false;
    std::string why;
    const std::optional<TextRead> read = ReadModule(*m_link->Module(b.url), absent, why);
    if (!read) return std::nullopt;
    const std::string text = ToUtf8(read->text);
    if (!WriteWorkingCopy(b.path, FileBytes(text), why)) return std::nullopt;
    if (m_sidecar) {
      // File and controller hold the same text at this count, so this is recorded as their base.
      m_sidecar->Set(b.task + "/" + b.module, SyncBase{read->cc, TextHash(text), TextHash(text)});
      m_sidecar->Store(why);
    }
  }
  return UriForPath(b.path, m_uriStyle);
}

// Gives the module's text at exactly the count asked for, or null. Open documents are searched
// first, which spares a call to the controller.
TextSnapshot SyncService::HeldText(const std::string& moduleUrl, ULONG cc) {
  for (const std::string& uri : m_documents.Uris()) {
    const std::optional<Document> d = m_documents.Get(uri);
    if (d && d->binding.url == moduleUrl && d->held && d->cc == cc) return d->held;
  }
  const std::shared_ptr<ModuleHandle> module = Module(moduleUrl);
  if (!module) return nullptr;
  const TextRead read = module->ReadText();
  // The controller may have moved on since the caller learned the count; a text of another count
  // would not fit the caller's positions.
  return read.status.Ok() && read.cc == cc ? Text::FromUtf16(read.text) : nullptr;
}

}  // namespace lsp
