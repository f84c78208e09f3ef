// The dispatcher: a request's module from its URL, then the handler that
// serves it or the replay table's recorded answer, else a refusal.
#include "connection/virtual/core/VirtualController.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <new>
#include <utility>

#include "connection/virtual/core/Answers.h"
#include "connection/virtual/core/DiskFile.h"
#include "connection/virtual/core/Results.h"
#include "connection/virtual/core/derived/DerivedContext.h"
#include "base/wire/Formatter.h"

namespace fs = std::filesystem;

namespace vc {

const VirtualController::Served VirtualController::kServed[] = {
    {u"GET", u"ModInfo", &VirtualController::ModInfo, false, true, nullptr, true},
    {u"GET", u"ModuleExtension", &VirtualController::ModuleExtension, false, true, &VirtualController::PagedExtension},
    {u"GET", u"ChangeCount", &VirtualController::ChangeCount, false, true, nullptr, true},
    {u"SET", u"SyncPers", &VirtualController::SyncPers, false, false},
    {u"GET", u"SyncPersStatus", &VirtualController::SyncPersStatus, false, true, nullptr, true},
    {u"GET", u"TextRange", &VirtualController::GetTextRange, false, true, &VirtualController::PagedTextRange},
    {u"SET", u"TextRange", &VirtualController::SetTextRange, true, false},
    {u"GET", u"SearchText", &VirtualController::SearchText, false,
     true},  // reads the text itself, or searches its file
    {u"SET", u"CopyToBuffer", &VirtualController::CopyToBuffer, true, false},
    {u"SET", u"PasteFromBuffer", &VirtualController::PasteFromBuffer, true, false},
    {u"SET", u"CopyFileToBuffer", &VirtualController::CopyFileToBuffer, false, false},
    {u"GET", u"Text", &VirtualController::GetText, false, false},  // reads the text itself, or copies its file
    {u"SET", u"Text", &VirtualController::SetText, false, false},
};

VirtualController::VirtualController(fs::path folder, const OpenOptions& options)
    : m_folder(std::move(folder)), m_options(options) {}

VirtualController::~VirtualController() {
  m_claims.clear();
  if (m_privateTemp.empty()) return;
  // The folder's own removal, each entry tried once: the library's can go
  // round forever on an entry listed but no longer there.
  try {
    Dir parent;
    std::string why;
    if (parent.Open(m_privateTemp.parent_path(), &why)) RemoveTree(parent, m_privateTemp.filename());
  } catch (const std::bad_alloc&) {
    // Left for the system's temporary folder.
  }
}

std::shared_ptr<VirtualController> VirtualController::Open(const fs::path& folder, const OpenOptions& options,
                                                           std::string* error) {
  std::shared_ptr<VirtualController> controller(new VirtualController(folder, options));
  try {
    if (!controller->Load(error)) return nullptr;
  } catch (const std::bad_alloc&) {
    *error = "out of memory";
    return nullptr;
  } catch (const std::exception& failure) {
    *error = PathForMessage(folder) + ": " + failure.what();
    return nullptr;
  }
  return controller;
}

// ---------------------------------------------------------------------------
// Requests

Answer VirtualController::Handle(const Request& request) {
  try {
    std::lock_guard<std::mutex> hold(m_lock);
    Answer held;
    if (AnswerFromHeld(request, &held)) return held;
    Text message;
    const int32_t entered = EnterFolder(&message);
    if (Failed(entered)) return Fail(entered, request.resource + u": " + message);
    const LeaveOnExit leave{[this] { LeaveFolder(); }};
    Answer refusal;
    Module fresh;
    Module* module = Resolve(request, &refusal, &fresh);
    if (module == nullptr && fresh.name.empty()) return refusal;
    if (module == nullptr) return SetText(fresh, request);  // a new module
    return Dispatch(*module, request);
  } catch (const std::bad_alloc&) {
    return Fail(int32_t(0x8007000E), u"out of memory");
  } catch (const std::exception& failure) {
    return Fail(kStoreFailed, request.resource + u": the controller failed: " + FromUtf8(failure.what()));
  }
}

bool VirtualController::AnswerFromHeld(const Request& request, Answer* answer) {
  // A run of reads of a text already held (the pages of a print) takes no
  // lock while the generation shows that no process has written the folder
  // since it was read: what is held is then what is on disk. A writer raises
  // the generation before it changes anything, so a reader that sees it
  // change takes the lock and reads the folder again. A read torn by a
  // raise at that moment differs from the generation last seen in its last
  // digit, or is the old one, whose text nothing has replaced yet.
  uint64_t generation = 0;
  if (!m_folderLock.IsOpen() || !m_folderLock.Peek(&generation) || generation != m_generation) return false;
  const Text verb = VerbKey(request.verb);
  const auto served = std::find_if(std::begin(kServed), std::end(kServed),
                                   [&](const Served& s) { return verb == s.verb && request.resource == s.resource; });
  if (served == std::end(kServed) || !served->readsHeld) return false;
  Answer refusal;
  Module fresh;
  Module* module = Resolve(request, &refusal, &fresh);
  if (module == nullptr) return false;
  if (module->loaded || (module->paged && served->stateOnly)) {
    *answer = (this->*served->handler)(*module, request);
    return true;
  }
  // A text read by pages from the file opened under the lock: a file that
  // changed, or a request the held text must answer, takes the lock.
  if (served->paged == nullptr || !module->paged) return false;
  module->pagedUse = ++m_pagedUses;
  return (this->*served->paged)(*module, request, answer) == PagedText::Read::kDone;
}

Answer VirtualController::Dispatch(Module& module, const Request& request) {
  const Text verb = VerbKey(request.verb);
  for (const Served& served : kServed) {
    if (verb != served.verb || request.resource != served.resource) continue;
    if (served.needsText) {
      Text message;
      const int32_t loaded = LoadText(module, &message);
      if (Failed(loaded)) return Fail(loaded, request.resource + u": " + message);
    }
    return (this->*served.handler)(module, request);
  }
  if (const ReplayAnswer* found =
          m_replay.Find(module.task + u"/" + module.name, request.verb, request.resource, request.args)) {
    return Answer{found->result, found->text};
  }
  if (const DerivedHandler derived = FindDerived(verb, request.resource)) return Derive(module, request, derived);
  return Fail(kNoAnswer, u"no answer for " + request.verb + u" " + request.resource + u" " + Quoted(request.args) +
                             u" on " + request.url +
                             u": the virtual controller does not serve it and its replay "
                             u"table has no entry for it");
}

int32_t VirtualController::LoadModel(Module& module, Text* message) {
  const int32_t loaded = LoadText(module, message);
  if (Failed(loaded)) return loaded;
  if (module.model) return kOk;
  module.model = model::ModuleModel::Read(module.text.Bytes());
  // Built-in names resolve without reading the task because no module may
  // declare one: such a module does not read.
  if (!module.model->Reads() || !m_hasCatalogue) return kOk;
  const std::string_view bytes = module.text.Bytes();
  for (int32_t entry = 1; entry < int32_t(module.model->EntryCount()); ++entry) {
    if (module.model->EntryAt(entry).owner != 0) continue;
    const model::Span name = module.model->EntryAt(entry).Name();
    if (m_catalogue.Find(model::TextOf(bytes, name)) == nullptr) continue;
    module.model = model::ModuleModel::Refused(
        name.begin, std::string(model::TextOf(bytes, name)) + " is a built-in name, which no module may declare");
    break;
  }
  return kOk;
}

namespace {

// A file's modification time in seconds since 1970, within 0 and 2^31-1.
int64_t ModifiedSeconds(const fs::path& file) {
  std::error_code error;
  const fs::file_time_type written = fs::last_write_time(file, error);
  if (error) return 0;
  const auto since = std::chrono::duration_cast<std::chrono::seconds>(
      written - fs::file_time_type::clock::now() + std::chrono::system_clock::now().time_since_epoch());
  return std::min<int64_t>(std::max<int64_t>(since.count(), 0), INT32_MAX);
}

ModuleView ViewOf(const std::shared_ptr<const model::ModuleModel>& model, const Text& task, const Text& name,
                  const ModuleText& text) {
  return ModuleView{ToUtf8(task), ToUtf8(name), &text, model.get()};
}

}  // namespace

Answer VirtualController::Derive(Module& module, const Request& request, DerivedHandler handler) {
  Text message;
  const int32_t loaded = LoadModel(module, &message);
  if (Failed(loaded)) return Fail(loaded, request.resource + u": " + message);
  // Held for the whole request: a commit drops the module's own reference.
  const std::shared_ptr<const model::ModuleModel> held = module.model;
  DerivedContext context;
  context.controller = ToUtf8(m_settings.name);
  context.here = ViewOf(held, module.task, module.name, module.text);
  if (!held->Reads()) return Fail(kUnreadable, request.resource + u": " + Unreadable(context.here));
  context.catalogue = &m_catalogue;
  context.hasCatalogue = m_hasCatalogue;
  for (const Text& task : m_tasks) context.tasks.push_back(ToUtf8(task));
  context.maxMessageSize = MaxMessageSize();
  context.changeCount = module.state.changeCount;
  for (const auto& entry : m_modules) {
    if (entry.second.task == module.task && entry.second.name != module.name) {
      context.siblings.push_back(ToUtf8(entry.second.name));
    }
  }
  const Text task = module.task;
  // MOD and TSK records: the attribute bits, the file, its time, the sync
  // status and the counts (a task's: its modules' summed as a count rises).
  uint32_t taskCount = 0;
  for (const auto& entry : m_modules) {
    if (entry.second.task != task) continue;
    taskCount += entry.second.state.changeCount;
    if (taskCount == UINT32_MAX) taskCount = 0;
  }
  context.taskFields = "1;0;0;0;" + std::to_string(taskCount) + ";";
  context.moduleFields = [this, task](const std::string& name, std::string* fields) {
    const auto found = m_modules.find(task + u"/" + FromUtf8(name));
    if (found == m_modules.end()) return false;
    const Module& m = found->second;
    std::string bits;
    for (const char bit : m.attributes) bits += std::string(1, bit) + ";";
    *fields = "1;" + bits + ToUtf8(m.name + Ascii(kModuleExtension)) + ";" + std::to_string(ModifiedSeconds(m.file)) +
              ";" + std::to_string(m.state.syncStatus) + ";0;" + std::to_string(m.state.changeCount) + ";";
    return true;
  };
  context.sibling = [this, task](const std::string& name, ModuleView* view, Text* failure) {
    const auto found = m_modules.find(task + u"/" + FromUtf8(name));
    if (found == m_modules.end()) {
      *failure = u"no module " + FromUtf8(name) + u" in task " + task;
      return kNoModule;
    }
    const int32_t result = LoadModel(found->second, failure);
    if (Failed(result)) return result;
    *view = ViewOf(found->second.model, task, found->second.name, found->second.text);
    return kOk;
  };
  context.commit = [this, &module](std::string bytes, Text* failure, uint32_t* changeCount) {
    const int32_t result = Commit(module, std::move(bytes), failure);
    *changeCount = module.state.changeCount;
    return result;
  };
  return handler(context, request);
}

VirtualController::Module* VirtualController::Resolve(const Request& request, Answer* refusal, Module* create) {
  const TextView url = request.url;
  // Exactly /controller/KORVO/task/module.
  TextView parts[4];
  TextView rest = url;
  bool wellFormed = !rest.empty() && rest.front() == u'/';
  if (wellFormed) rest.remove_prefix(1);
  for (size_t i = 0; wellFormed && i < 4; ++i) {
    const size_t slash = rest.find(u'/');
    if (i < 3 && slash == TextView::npos) {
      wellFormed = false;
      break;
    }
    parts[i] = rest.substr(0, slash);
    rest = i < 3 ? rest.substr(slash + 1) : TextView();
    if (i == 3 && slash != TextView::npos) wellFormed = false;
  }
  if (!wellFormed || parts[1] != u"KORVO") {
    *refusal = Fail(kBadRequest, u"bad module URL " + Quoted(url) + u", expected /controller/KORVO/task/module");
    return nullptr;
  }
  if (parts[0] != TextView(m_settings.name)) {
    *refusal = Fail(kNoModule,
                    u"no controller " + Quoted(parts[0]) + u" here; this folder holds controller " + m_settings.name);
    return nullptr;
  }
  for (const TextView name : {parts[2], parts[3]}) {
    if (IsDeviceName(name)) {
      *refusal = Fail(kBadRequest, u"bad module URL " + Quoted(url) + u": " + Text(name) +
                                       u" is a reserved device name, which names no task or module");
      return nullptr;
    }
  }
  if (!IsSafeName(parts[2]) || !IsSafeName(parts[3])) {
    *refusal = Fail(kBadRequest, u"bad module URL " + Quoted(url) +
                                     u": task and module names are letters, digits and '_' (at most 63)");
    return nullptr;
  }
  const Text task(parts[2]);
  const Text key = task + u"/" + Text(parts[3]);
  if (m_links.count(task) != 0 || m_links.count(key) != 0) {
    *refusal = Fail(kBadRequest,
                    (m_links.count(task) != 0 ? u"task folder " + task : u"module file " + key) + Ascii(kLinkRule));
    return nullptr;
  }
  const auto unreadable = m_unreadable.find(task);
  if (unreadable != m_unreadable.end()) {
    *refusal = Fail(kStoreFailed, u"task folder " + task + u" cannot be read: " + FromUtf8(unreadable->second));
    return nullptr;
  }
  if (m_tasks.count(task) == 0) {
    *refusal = Fail(kNoModule, u"no task " + task + u" on controller " + m_settings.name);
    return nullptr;
  }
  const auto found = m_modules.find(key);
  if (found == m_modules.end()) {
    // The whole text set on a module that does not exist yet makes it.
    if (VerbKey(request.verb) == u"SET" && request.resource == u"Text") {
      create->task = task;
      create->name = Text(parts[3]);
      create->file = fs::path(create->name + Ascii(kModuleExtension));
      return nullptr;
    }
    *refusal =
        Fail(kNoModule, u"no module " + Text(parts[3]) + u" in task " + task + u" on controller " + m_settings.name);
    return nullptr;
  }
  return &found->second;
}

bool VirtualController::ModuleBytes(TextView task, TextView module, std::string* bytes) {
  std::lock_guard<std::mutex> hold(m_lock);
  Text message;
  if (Failed(EnterFolder(&message))) return false;
  const LeaveOnExit leave{[this] { LeaveFolder(); }};
  const auto found = m_modules.find(Text(task) + u"/" + Text(module));
  if (found == m_modules.end() || Failed(LoadText(found->second, &message))) return false;
  *bytes = found->second.text.Bytes();
  return true;
}

}  // namespace vc
