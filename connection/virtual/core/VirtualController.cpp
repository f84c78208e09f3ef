#include "connection/virtual/core/VirtualController.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <utility>

#include "connection/virtual/core/ArgReader.h"
#include "connection/virtual/core/DiskFile.h"
#include "connection/virtual/core/Results.h"
#include "base/wire/Formatter.h"

namespace fs = std::filesystem;

namespace vc {

namespace {

Answer Fail(int32_t result, Text text) { return Answer{result, std::move(text)}; }

Text Quoted(TextView text) {
  Text out(u"\"");
  out += text;
  out += u'"';
  return out;
}

Text PosText(Pos pos) { return WireFormat(u"%d,%d", pos.line, pos.col); }

// Room for "-Head l,c;l,c;status;cc;" with every number at its longest.
constexpr size_t kHeadRoom = 96;

// A number as "%d" (or "%lu" for an unsigned 32-bit one) writes it.
char16_t* PutNumber(char16_t* out, int64_t value) {
  char16_t digits[24];
  size_t n = 0;
  uint64_t magnitude = value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
  do {
    digits[n++] = char16_t(u'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *out++ = u'-';
  while (n > 0) *out++ = digits[--n];
  return out;
}

// The header of a "TextRange" answer, as
// WireFormat(u"-Head %d,%d;%d,%d;%d;%lu;", ...) writes it, without parsing a
// format for each page of a long read; its length.
size_t FormatHead(char16_t (&out)[kHeadRoom], Pos begin, Pos last, int32_t status, uint32_t changeCount) {
  static constexpr char16_t kHead[] = u"-Head ";
  char16_t* o = out;
  for (const char16_t* c = kHead; *c != 0; ++c) *o++ = *c;
  o = PutNumber(o, begin.line);
  *o++ = u',';
  o = PutNumber(o, begin.col);
  *o++ = u';';
  o = PutNumber(o, last.line);
  *o++ = u',';
  o = PutNumber(o, last.col);
  *o++ = u';';
  o = PutNumber(o, status);
  *o++ = u';';
  o = PutNumber(o, changeCount);
  *o++ = u';';
  return static_cast<size_t>(o - out);
}

// "Resource: malformed argument string "...", expected <grammar>"
Answer Malformed(const Request& request, const char* grammar) {
  return Fail(kBadRequest, request.resource + u": malformed argument string " + Quoted(request.args) +
                               u", expected " + Ascii(grammar));
}

Answer NoArguments(const Request& request) {
  return Fail(kBadRequest, request.resource + u": takes no arguments, got " + Quoted(request.args));
}

bool IsEmptyArgs(const Request& request) { return ArgReader(request.args).AtEnd(); }

Text Describe(uint32_t lines, Pos endPoint) {
  return WireFormat(u"the module has %u lines and ends at %s", lines, PosText(endPoint));
}

Text Describe(const ModuleText& text) { return Describe(text.LineCount(), text.EndPoint()); }

enum class InsertMode { Replace, Before, After };

struct EditArgs {
  InsertMode mode = InsertMode::Replace;
  Pos begin;
  Pos end;
  Text text;
};

constexpr const char* kEditGrammar =
    "-InsMode Replace|Before|After -BegPos line,col -EndPos line,col -QMode Try|Force";
constexpr const char* kEditTextGrammar =
    "-InsMode Replace|Before|After -BegPos line,col -EndPos line,col -QMode Try|Force -Text count text";
constexpr const char* kRangeGrammar = "-BegPos line,col -EndPos line,col";

bool ReadRange(ArgReader& in, Pos* begin, Pos* end) {
  in.SkipSpace();
  return in.Literal(u"-BegPos") && in.Blank() && in.Position(begin) && in.Blank() && in.Literal(u"-EndPos") &&
         in.Blank() && in.Position(end);
}

// The query mode changes nothing here: the virtual controller checks no
// language, so what Try would refuse for a syntax error never arises.
bool ReadEdit(ArgReader& in, bool withText, EditArgs* edit) {
  TextView mode;
  TextView query;
  in.SkipSpace();
  if (!in.Literal(u"-InsMode") || !in.Blank() || !in.Word(&mode)) return false;
  if (mode == u"Replace") {
    edit->mode = InsertMode::Replace;
  } else if (mode == u"Before") {
    edit->mode = InsertMode::Before;
  } else if (mode == u"After") {
    edit->mode = InsertMode::After;
  } else {
    return false;
  }
  if (!in.Blank() || !ReadRange(in, &edit->begin, &edit->end)) return false;
  if (!in.Blank() || !in.Literal(u"-QMode") || !in.Blank() || !in.Word(&query)) return false;
  if (query != u"Try" && query != u"Force") return false;
  if (!withText) return in.AtEnd();
  int32_t count = 0;
  if (!in.Blank() || !in.Literal(u"-Text") || !in.Blank() || !in.Int(&count) || count < 0) return false;
  // One blank ends the header; the text after it is taken as it stands.
  TextView rest = in.Rest();
  if (rest.empty() && count == 0) return true;
  if (rest.empty() || rest.front() != u' ') return false;
  rest.remove_prefix(1);
  if (rest.size() != static_cast<size_t>(count)) return false;
  edit->text = Text(rest);
  return true;
}

}  // namespace

const VirtualController::Served VirtualController::kServed[] = {
    {u"GET", u"ModInfo", &VirtualController::ModInfo, false},
    {u"GET", u"ModuleExtension", &VirtualController::ModuleExtension, false},
    {u"GET", u"ChangeCount", &VirtualController::ChangeCount, false},
    {u"SET", u"SyncPers", &VirtualController::SyncPers, false},
    {u"GET", u"SyncPersStatus", &VirtualController::SyncPersStatus, false},
    {u"GET", u"TextRange", &VirtualController::GetTextRange, true},
    {u"SET", u"TextRange", &VirtualController::SetTextRange, true},
    {u"GET", u"SearchText", &VirtualController::SearchText, false},  // reads the text itself, or searches its file
    {u"SET", u"CopyToBuffer", &VirtualController::CopyToBuffer, true},
    {u"SET", u"PasteFromBuffer", &VirtualController::PasteFromBuffer, true},
    {u"SET", u"CopyFileToBuffer", &VirtualController::CopyFileToBuffer, false},
    {u"GET", u"Text", &VirtualController::GetText, false},  // reads the text itself, or copies its file
    {u"SET", u"Text", &VirtualController::SetText, false},
};

VirtualController::VirtualController(fs::path folder, const OpenOptions& options)
    : m_folder(std::move(folder)),
      m_options(options),
      m_store(m_folder / kFilesFolder, m_folder / kTempFolder) {}

VirtualController::~VirtualController() {
  m_claims.clear();
  if (!m_privateTemp.empty()) {
    std::error_code ignored;
    fs::remove_all(m_privateTemp, ignored);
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

namespace {

// Gives the folder's lock back on every way out of a request.
struct LeaveOnExit {
  std::function<void()> leave;
  ~LeaveOnExit() { leave(); }
};

const char* const kLinkRule = " is a link, and the controller follows no links (a controller folder holds its own files)";

// A private folder for the transfer files of a controller whose folder cannot
// be written: made for this controller, removed when it ends.
bool MakePrivateFolder(fs::path* made) {
  std::error_code error;
  const fs::path base = fs::temp_directory_path(error);
  if (error) return false;
  for (int attempt = 0; attempt < 16; ++attempt) {
    char tag[24];
    std::snprintf(tag, sizeof tag, "vc-transfer-%08X", static_cast<unsigned>(RandomUInt32()));
    const fs::path candidate = base / tag;
    if (fs::create_directory(candidate, error)) {
      fs::permissions(candidate, fs::perms::owner_all, fs::perm_options::replace, error);
      *made = candidate;
      return true;
    }
  }
  return false;
}

}  // namespace

bool VirtualController::Load(std::string* error) {
  const std::string where = PathForMessage(m_folder);
  std::error_code failure;
  if (!fs::is_directory(m_folder, failure)) {
    *error = where + ": no controller folder there";
    return false;
  }
  for (const char* own : {kSettingsFile, kStateFile, kReplayFile, kBufferFile, kLockFile}) {
    if (IsLink(m_folder / own)) {
      *error = where + "/" + own + kLinkRule;
      return false;
    }
  }
  std::string bytes;
  std::string why;
  if (fs::exists(m_folder / kSettingsFile, failure)) {
    if (!ReadFileBytes(m_folder / kSettingsFile, &bytes, &why) || !ParseSettings(bytes, &m_settings, &why)) {
      *error = where + "/" + kSettingsFile + ": " + why;
      return false;
    }
  }
  if (m_settings.isProtected) {
    *error = where + " is protected: it is a seed to copy, not a folder to work in (give a working folder and this "
                     "one as its seed)";
    return false;
  }
  if (m_settings.name.empty()) {
    const Text name = m_folder.filename().u16string();
    if (!IsSafeFileSegment(name)) {
      *error = where + "/" + kSettingsFile + ": no \"name\" setting, and the folder's name is no controller name";
      return false;
    }
    m_settings.name = name;
  }
  if (fs::exists(m_folder / kReplayFile, failure)) {
    if (!ReadFileBytes(m_folder / kReplayFile, &bytes, &why) || !m_replay.Parse(bytes, &why)) {
      *error = where + "/" + kReplayFile + ": " + why;
      return false;
    }
  }

  // A folder that cannot be written (by its mode or its lock file's, or
  // because the lock file cannot be made) is served for reading; a reader
  // still waits for a writer.
  m_readOnly = vc::IsReadOnly(m_folder) || vc::IsReadOnly(m_folder / kLockFile);
  bool missing = false;
  if (m_readOnly || !m_folderLock.Open(m_folder / kLockFile, true, &missing, &why)) {
    if (IsLink(m_folder / kLockFile)) {
      *error = where + "/" + kLockFile + kLinkRule;
      return false;
    }
    m_readOnly = true;
    if (!m_folderLock.Open(m_folder / kLockFile, false, &missing, &why) && !missing) {
      *error = where + "/" + kLockFile + ": " + why;
      return false;
    }
    if (!MakePrivateFolder(&m_privateTemp)) {
      *error = where + ": the folder cannot be written, and no private folder for transfer files could be made";
      return false;
    }
    m_store.SetTempRoot(m_privateTemp);
  }
  std::string why2;
  if (!m_folderLock.Acquire(m_options.lockWaitMs, &why2)) {
    *error = where + ": " + why2;
    return false;
  }
  const LeaveOnExit leave{[this] { LeaveFolder(); }};
  if (!LoadModules(error)) return false;
  if (m_folderLock.IsOpen()) m_generation = m_folderLock.Generation();
  Sweep(true);
  return true;
}

bool VirtualController::LoadModules(std::string* error) {
  const std::string where = PathForMessage(m_folder);
  std::error_code failure;
  std::string bytes;
  std::string why;
  m_modules.clear();
  m_tasks.clear();
  m_links.clear();

  // Tasks are the subfolders with a task's name; modules their .txt files.
  for (const fs::directory_entry& entry : fs::directory_iterator(m_folder)) {
    Text task;
    try {
      task = entry.path().filename().u16string();
    } catch (const std::exception&) {
      continue;  // a name without a text form is no task
    }
    if (!IsSafeName(task)) continue;
    if (IsLink(entry.path())) {
      if (fs::is_directory(entry.path(), failure)) m_links.insert(task);
      continue;
    }
    if (!entry.is_directory(failure)) continue;
    m_tasks.insert(task);
    for (const fs::directory_entry& file : fs::directory_iterator(entry.path())) {
      Text name;
      try {
        if (file.path().extension() != kModuleExtension) continue;
        name = file.path().stem().u16string();
      } catch (const std::exception&) {
        continue;
      }
      if (!IsSafeName(name)) continue;
      if (IsLink(file.path())) {
        m_links.insert(task + u"/" + name);
        continue;
      }
      if (!file.is_regular_file(failure)) continue;
      Module module;
      module.task = task;
      module.name = name;
      module.file = file.path();
      // The text is read when a request first needs it: opening a folder
      // or reading it again costs no module's size.
      m_modules.emplace(task + u"/" + name, std::move(module));
    }
  }

  for (const auto& attributes : m_settings.attributes) {
    const auto module = m_modules.find(attributes.first);
    if (module == m_modules.end()) {
      *error = where + "/" + kSettingsFile + ": attributes for " + ToUtf8(attributes.first) + ", which is no module here";
      return false;
    }
    module->second.attributes = attributes.second;
  }

  if (IsLink(m_folder / kStateFile)) {
    *error = where + "/" + kStateFile + kLinkRule;
    return false;
  }
  if (fs::exists(m_folder / kStateFile, failure)) {
    ModuleStates states;
    if (!ReadFileBytes(m_folder / kStateFile, &bytes, &why) || !ParseState(bytes, &states, &why)) {
      *error = where + "/" + kStateFile + ": " + why;
      return false;
    }
    for (const auto& state : states) {
      const auto module = m_modules.find(state.first);
      if (module != m_modules.end()) module->second.state = state.second;  // a module removed by hand is forgotten
    }
  }
  return true;
}

int32_t VirtualController::EnterFolder(Text* message) {
  std::string why;
  if (!m_folderLock.Acquire(m_options.lockWaitMs, &why)) {
    *message = FromUtf8(why);
    return kBusy;
  }
  if (!m_folderLock.IsOpen()) return kOk;  // a read-only folder that no writer ever locked
  const uint64_t generation = m_folderLock.Generation();
  if (generation == m_generation) return kOk;
  // Another process wrote the folder since we read it: read it again.
  std::string error;
  if (!LoadModules(&error)) {
    m_folderLock.Release();
    *message = FromUtf8("the controller folder changed and cannot be read again: " + error);
    return kStoreFailed;
  }
  m_generation = generation;
  return kOk;
}

void VirtualController::LeaveFolder() { m_folderLock.Release(); }

int32_t VirtualController::Touch(Text* message) {
  if (!m_folderLock.IsOpen() || m_readOnly) return kOk;
  std::string why;
  if (!m_folderLock.Raise(&m_generation, &why)) {
    *message = FromUtf8(why);
    return kStoreFailed;
  }
  return kOk;
}

void VirtualController::Sweep(bool everywhere) {
  if (m_readOnly) return;
  m_store.SweepTemp();
  if (!everywhere) return;
  // A writer killed before its rename leaves its temporary file beside the
  // target; a live one holds it locked.
  std::error_code error;
  for (fs::recursive_directory_iterator entry(m_folder, fs::directory_options::none, error), end;
       !error && entry != end; entry.increment(error)) {
    if (IsLink(entry->path())) {
      entry.disable_recursion_pending();
      continue;
    }
    const fs::path name = entry->path().filename();
    if (name.native().rfind(fs::path(kTempPrefix).native(), 0) == 0 && entry->is_regular_file(error)) {
      RemoveIfUnclaimed(entry->path());
    }
  }
}

// ---------------------------------------------------------------------------
// Requests

Answer VirtualController::Handle(const Request& request) {
  try {
    std::lock_guard<std::mutex> hold(m_lock);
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

int32_t VirtualController::LoadText(Module& module, Text* message) {
  if (module.loaded) return kOk;
  std::string bytes;
  std::string why;
  if (!ReadFileBytes(module.file, &bytes, &why)) {
    *message = u"cannot read module " + module.task + u"/" + module.name + u": " + FromUtf8(why);
    return kStoreFailed;
  }
  module.text = ModuleText(std::move(bytes));
  module.loaded = true;
  return kOk;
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
  return Fail(kNoAnswer, u"no answer for " + request.verb + u" " + request.resource + u" " + Quoted(request.args) +
                             u" on " + request.url + u": the virtual controller does not serve it and its replay "
                                                     u"table has no entry for it");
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
    *refusal = Fail(kNoModule, u"no controller " + Quoted(parts[0]) + u" here; this folder holds controller " +
                                   m_settings.name);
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
    *refusal = Fail(kBadRequest, (m_links.count(task) != 0 ? u"task folder " + task : u"module file " + key) +
                                     Ascii(kLinkRule));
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
      create->file = m_folder / fs::path(task) / fs::path(create->name + Ascii(kModuleExtension));
      return nullptr;
    }
    *refusal = Fail(kNoModule, u"no module " + Text(parts[3]) + u" in task " + task + u" on controller " +
                                   m_settings.name);
    return nullptr;
  }
  return &found->second;
}

ModuleStates VirtualController::StatesWith(const Module& changed, const ModuleState& state) const {
  ModuleStates states;
  for (const auto& entry : m_modules) states[entry.first] = entry.second.state;
  states[changed.task + u"/" + changed.name] = state;  // a module being made has no entry yet
  return states;
}

int32_t VirtualController::Writable(const Module& module, Text* message) const {
  if (!m_options.persist) return kOk;
  if (m_readOnly) {
    *message = u"the controller folder cannot be written; it serves reads only";
    return kStoreFailed;
  }
  if (vc::IsReadOnly(module.file)) {
    *message = u"module " + module.task + u"/" + module.name + u" is read-only (its file grants no write)";
    return kStoreFailed;
  }
  return kOk;
}

int32_t VirtualController::SaveState(const ModuleStates& states, Text* message) {
  if (!m_options.persist) return kOk;
  if (m_readOnly) {
    *message = u"the controller folder cannot be written; it serves reads only";
    return kStoreFailed;
  }
  int32_t touched = Touch(message);
  if (Failed(touched)) return touched;
  std::string why;
  if (!ReplaceFileAtomically(m_folder / kStateFile, FormatState(states), &why)) {
    *message = Ascii("cannot save the controller's state: " + why);
    return kStoreFailed;
  }
  return kOk;
}

int32_t VirtualController::RaiseCount(Module& module, Text* message) {
  // The raised count reaches the disk before the text: after a crash between
  // the two, the count says "changed" for an unchanged text, which makes a
  // client read again, and never "unchanged" for a changed one.
  int32_t result = Writable(module, message);
  if (Failed(result)) return result;
  ModuleState next = module.state;
  ++next.changeCount;
  if (next.changeCount == UINT32_MAX) next.changeCount = 0;  // 0xFFFFFFFF means "no count" to a client
  next.syncStatus = 1;
  result = SaveState(StatesWith(module, next), message);
  if (Failed(result)) return result;
  module.state = next;
  return kOk;
}

int32_t VirtualController::Commit(Module& module, std::string bytes, Text* message) {
  const int32_t raised = RaiseCount(module, message);
  if (Failed(raised)) return raised;
  if (m_options.persist) {
    std::string why;
    if (!ReplaceFileAtomically(module.file, bytes, &why)) {
      *message = Ascii("cannot save module ") + module.task + u"/" + module.name + Ascii(": " + why) +
                 u"; the module is unchanged";
      return kStoreFailed;
    }
  }
  module.text = ModuleText(std::move(bytes));
  module.loaded = true;
  return kOk;
}

int32_t VirtualController::CommitFile(Module& module, const fs::path& stored, bool moveable, Text* message) {
  const int32_t raised = RaiseCount(module, message);
  if (Failed(raised)) return raised;
  // A transfer file was flushed to the disk when it was stored, and is
  // removed after this anyway: renaming it into place writes nothing again.
  std::string why;
  if (!moveable || !MoveIntoPlace(stored, module.file, &why)) {
    bool sourceFailed = false;
    if (!CopyFileAtomically(stored, module.file, &sourceFailed, &why)) {
      *message = Ascii("cannot save module ") + module.task + u"/" + module.name +
                 Ascii(sourceFailed ? ": cannot read the controller file: " + why : ": " + why) +
                 u"; the module is unchanged";
      return kStoreFailed;
    }
  }
  // Read again from its file when a request needs it: the file holds just
  // what was set.
  module.text = ModuleText();
  module.loaded = false;
  module.counted = false;
  return kOk;
}

Answer VirtualController::ModInfo(Module& module, const Request& request) {
  if (!IsEmptyArgs(request)) return NoArguments(request);
  return Answer{kOk, Widen(module.attributes)};
}

Answer VirtualController::ModuleExtension(Module& module, const Request& request) {
  if (!IsEmptyArgs(request)) return NoArguments(request);
  // The extent of a text not read yet is counted from its file in pieces,
  // so asking it of a large module holds no copy of it.
  if (module.loaded) {
    module.extent = Extent{module.text.LineCount(), module.text.LongestLine()};
  } else if (!module.counted) {
    ExtentCounter counter;
    std::string why;
    if (!ReadFileInPieces(module.file, [&counter](const char* bytes, size_t size) { counter.Add(bytes, size); },
                          &why)) {
      return Fail(kStoreFailed, request.resource + u": cannot read module " + module.task + u"/" + module.name +
                                    u": " + FromUtf8(why));
    }
    module.extent = counter.Result();
    module.counted = true;
  }
  return Answer{kOk, WireFormat(u"%lu,%lu -CC %lu", module.extent.lines, module.extent.longest,
                                module.state.changeCount)};
}

Answer VirtualController::ChangeCount(Module& module, const Request& request) {
  if (!IsEmptyArgs(request)) return NoArguments(request);
  return Answer{kOk, WireFormat(u"-CC %lu", module.state.changeCount)};
}

Answer VirtualController::SyncPers(Module& module, const Request& request) {
  if (!IsEmptyArgs(request)) return NoArguments(request);
  // The persistent data has no values apart from the text here, so
  // synchronising changes no text and no count; it only clears the status.
  ModuleState next = module.state;
  next.syncStatus = 0;
  Text message;
  const int32_t result = SaveState(StatesWith(module, next), &message);
  if (Failed(result)) return Fail(result, request.resource + u": " + message);
  module.state = next;
  return Answer{kOk, WireFormat(u"-CC %lu", module.state.changeCount)};
}

Answer VirtualController::SyncPersStatus(Module& module, const Request& request) {
  if (!IsEmptyArgs(request)) return NoArguments(request);
  return Answer{kOk, WireFormat(u"-Status %d", module.state.syncStatus)};
}

Answer VirtualController::GetTextRange(Module& module, const Request& request) {
  ArgReader in(request.args);
  Pos begin;
  Pos end;
  if (!ReadRange(in, &begin, &end) || !in.AtEnd()) return Malformed(request, kRangeGrammar);
  const ModuleText& text = module.text;
  size_t from = 0;
  size_t to = 0;
  if (!text.PointOffset(begin, &from)) {
    return Fail(kOutOfRange, request.resource + u": the range begins at " + PosText(begin) +
                                 u", outside the module; " + Describe(text));
  }
  // An end past the module or past its line reads to the end of either. The
  // empty module has no line: an end on line 0 (its extent's last line) reads
  // its nothing.
  if (text.Size() == 0 && end.line == 0) {
    to = 0;
  } else if (end.line >= 1 && static_cast<uint32_t>(end.line) > text.LineCount()) {
    to = text.Size();
  } else if (end.line >= 1 && end.col >= 0 && !text.CharOffset(end, &to)) {
    to = text.LineEnd(end.line);
  } else if (!text.EndOffset(end, &to)) {
    return Fail(kOutOfRange, request.resource + u": the range ends at " + PosText(end) + u", outside the module; " +
                                 Describe(text));
  }
  if (to < from) {
    return Fail(kOutOfRange, request.resource + u": the range ends at " + PosText(end) + u", before it begins at " +
                                 PosText(begin));
  }
  // The whole answer stays below the message size; what does not fit is left
  // for the next request, and the status says so.
  const size_t limit = MaxMessageSize() - 1;
  size_t taken = to - from;
  char16_t header[kHeadRoom];
  size_t headerSize = 0;
  for (;;) {
    // The whole rest ends near the module's end, a page near its start.
    const int32_t near = taken == to - from ? static_cast<int32_t>(text.LineCount()) : begin.line;
    const Pos last = taken > 0 ? text.PositionOf(from + taken - 1, near) : Pos{begin.line, begin.col - 1};
    const int32_t status = taken < to - from ? 1 : from + taken == text.Size() ? 2 : 0;
    headerSize = FormatHead(header, begin, last, status, module.state.changeCount);
    if (headerSize + taken <= limit || taken == 0) break;
    taken = headerSize >= limit ? 0 : std::min(taken - 1, limit - headerSize);
  }
  // One allocation for the answer, the text widened into it.
  Answer answer{kOk, Text()};
  answer.text.reserve(headerSize + taken);
  answer.text.append(header, headerSize);
  AppendModuleToWire(&answer.text, text.Slice(from, from + taken));
  return answer;
}

Answer VirtualController::Edit(Module& module, const Request& request, bool withText) {
  ArgReader in(request.args);
  EditArgs edit;
  if (!ReadEdit(in, withText, &edit)) return Malformed(request, withText ? kEditTextGrammar : kEditGrammar);
  std::string bytes;
  if (withText) {
    size_t bad = 0;
    if (!WireToModule(edit.text, &bytes, &bad)) {
      return Fail(kNotLatin1, request.resource +
                                  WireFormat(u": character %u of the text (U+%04X) is not ", static_cast<uint32_t>(bad),
                                             edit.text[bad]) +
                                  Ascii(ModuleCharset()));
    }
  } else {
    Text message;
    const int32_t loaded = LoadBuffer(&bytes, &message);
    if (Failed(loaded)) return Fail(loaded, request.resource + u": " + message);
  }
  const ModuleText& text = module.text;
  size_t from = 0;
  size_t to = 0;
  if (!text.PointOffset(edit.begin, &from)) {
    return Fail(kOutOfRange, request.resource + u": the range begins at " + PosText(edit.begin) +
                                 u", outside the module; " + Describe(text));
  }
  // Text goes before a range's first character, so an insert before the
  // module's end point may name that point as the whole range: the end of
  // the module is where it goes.
  const bool beforeEnd = edit.mode == InsertMode::Before && edit.end == text.EndPoint() && from == text.Size();
  if (beforeEnd) {
    to = from;
  } else if (!text.EndOffset(edit.end, &to)) {
    const bool endPoint = edit.end == text.EndPoint();
    return Fail(kOutOfRange, request.resource + u": the range ends at " + PosText(edit.end) +
                                 (endPoint ? u", the module's end point, which is no character it can end at; "
                                           : u", outside the module; ") +
                                 Describe(text));
  } else if (to < from) {
    return Fail(kOutOfRange, request.resource + u": the range ends at " + PosText(edit.end) + u", before it begins at " +
                                 PosText(edit.begin));
  }
  // Nothing put in and nothing taken out is no edit: the count stays.
  if (bytes.empty() && (edit.mode != InsertMode::Replace || to == from)) {
    return Answer{kOk, WireFormat(u"-CC %lu", module.state.changeCount)};
  }
  std::string changed = text.Bytes();
  switch (edit.mode) {
    case InsertMode::Replace: changed.replace(from, to - from, bytes); break;
    case InsertMode::Before: changed.insert(from, bytes); break;
    case InsertMode::After: changed.insert(to, bytes); break;
  }
  Text message;
  const int32_t result = Commit(module, std::move(changed), &message);
  if (Failed(result)) return Fail(result, request.resource + u": " + message);
  return Answer{kOk, WireFormat(u"-CC %lu", module.state.changeCount)};
}

Answer VirtualController::SetTextRange(Module& module, const Request& request) { return Edit(module, request, true); }

Answer VirtualController::PasteFromBuffer(Module& module, const Request& request) {
  return Edit(module, request, false);
}

Answer VirtualController::SearchText(Module& module, const Request& request) {
  // A text not read yet is searched in its file, a piece at a time: it is
  // neither held nor indexed for this. As for every request that needs the
  // text, a file that cannot be read is refused before the arguments are
  // looked at.
  if (!module.loaded && !std::ifstream(module.file, std::ios::binary)) {
    Text message;
    const int32_t loaded = LoadText(module, &message);
    if (Failed(loaded)) return Fail(loaded, request.resource + u": " + message);
  }
  ArgReader in(request.args);
  Pos begin;
  in.SkipSpace();
  // The search text runs from the opening quote to the last character, which
  // must be the closing one; quotes inside it stand as they are.
  if (!in.Literal(u"-BegPos") || !in.Blank() || !in.Position(&begin) || !in.Blank() || !in.Literal(u"-Text") ||
      !in.Blank() || !in.Char(u'"') || in.Rest().empty() || in.Rest().back() != u'"') {
    return Malformed(request, "-BegPos line,col -Text \"text\"");
  }
  const TextView needle = in.Rest().substr(0, in.Rest().size() - 1);
  if (needle.empty()) return Fail(kBadRequest, request.resource + u": the search text is empty");
  if (!module.loaded) return SearchFile(module, request, begin, needle);
  size_t from = 0;
  if (!module.text.PointOffset(begin, &from)) {
    return Fail(kOutOfRange, request.resource + u": the search begins at " + PosText(begin) +
                                 u", outside the module; " + Describe(module.text));
  }
  std::string bytes;
  const size_t at = WireToModule(needle, &bytes) ? module.text.Bytes().find(bytes, from) : std::string::npos;
  if (at == std::string::npos) {
    return Fail(kNotFound, request.resource + u": " + Quoted(needle) + u" does not occur from " + PosText(begin) +
                               u" on");
  }
  const Pos found = module.text.PositionOf(at);
  return Answer{kOk, WireFormat(u"%d,%d -CC %lu", found.line, found.col, module.state.changeCount)};
}

Answer VirtualController::SearchFile(Module& module, const Request& request, Pos begin, TextView needle) {
  std::string bytes;
  const bool matchable = WireToModule(needle, &bytes);
  StreamSearch search(begin, matchable ? std::move(bytes) : std::string(1, '\0'), matchable);
  std::string why;
  if (!ReadFileInPiecesWhile(
          module.file, [&search](const char* piece, size_t size) { return search.Add(piece, size); }, &why)) {
    return Fail(kStoreFailed, request.resource + u": cannot read module " + module.task + u"/" + module.name + u": " +
                                  FromUtf8(why));
  }
  const StreamSearch::Result result = search.Finish();
  if (result.outcome == StreamSearch::Outcome::kOutOfRange) {
    return Fail(kOutOfRange, request.resource + u": the search begins at " + PosText(begin) +
                                 u", outside the module; " + Describe(result.lines, result.endPoint));
  }
  if (result.outcome == StreamSearch::Outcome::kNotFound) {
    return Fail(kNotFound, request.resource + u": " + Quoted(needle) + u" does not occur from " + PosText(begin) +
                               u" on");
  }
  return Answer{kOk, WireFormat(u"%d,%d -CC %lu", result.found.line, result.found.col, module.state.changeCount)};
}

Answer VirtualController::CopyToBuffer(Module& module, const Request& request) {
  ArgReader in(request.args);
  Pos begin;
  Pos end;
  if (!ReadRange(in, &begin, &end) || !in.AtEnd()) return Malformed(request, kRangeGrammar);
  size_t from = 0;
  size_t to = 0;
  if (!module.text.PointOffset(begin, &from) || !module.text.EndOffset(end, &to) || to < from) {
    return Fail(kOutOfRange, request.resource + u": the range " + PosText(begin) + u" to " + PosText(end) +
                                 u" is not inside the module; " + Describe(module.text));
  }
  Text message;
  const int32_t stored = StoreBuffer(std::string(module.text.Slice(from, to)), &message);
  if (Failed(stored)) return Fail(stored, request.resource + u": " + message);
  return Answer{kOk, WireFormat(u"-CC %lu", module.state.changeCount)};
}

// The buffer outlives the process in the folder, as a controller's outlives
// its clients; a folder that keeps nothing keeps it in memory.
int32_t VirtualController::LoadBuffer(std::string* bytes, Text* message) {
  const fs::path file = m_folder / kBufferFile;
  std::error_code error;
  if (m_options.persist && !m_readOnly && IsLink(file)) {
    *message = Ascii(kBufferFile) + Ascii(kLinkRule);
    return kBadRequest;
  }
  if (m_options.persist && !m_readOnly && fs::exists(file, error)) {
    std::string why;
    if (!ReadFileBytes(file, bytes, &why)) {
      *message = FromUtf8("cannot read the edit buffer: " + why);
      return kStoreFailed;
    }
    return kOk;
  }
  if (!m_hasBuffer) {
    *message = u"the edit buffer is empty; copy to it first";
    return kBufferEmpty;
  }
  *bytes = m_buffer;
  return kOk;
}

int32_t VirtualController::StoreBuffer(std::string bytes, Text* message) {
  if (m_options.persist && !m_readOnly) {
    int32_t result = Touch(message);
    if (Failed(result)) return result;
    std::string why;
    if (!ReplaceFileAtomically(m_folder / kBufferFile, bytes, &why)) {
      *message = FromUtf8("cannot save the edit buffer: " + why);
      return kStoreFailed;
    }
    return kOk;
  }
  m_buffer = std::move(bytes);
  m_hasBuffer = true;
  return kOk;
}

Answer VirtualController::CopyFileToBuffer(Module& module, const Request& request) {
  // The argument string is the controller path alone.
  if (request.args.empty()) return Fail(kBadRequest, request.resource + u": no controller path given");
  std::string bytes;
  Text message;
  int32_t result = m_store.Read(request.args, &bytes, &message);
  if (Failed(result)) return Fail(result, request.resource + u": " + message);
  result = StoreBuffer(std::move(bytes), &message);
  if (Failed(result)) return Fail(result, request.resource + u": " + message);
  return Answer{kOk, WireFormat(u"-CC %lu", module.state.changeCount)};
}

Answer VirtualController::GetText(Module& module, const Request& request) {
  Text answer = WireFormat(u"-CC %lu -Text;", module.state.changeCount);
  // A text not read yet that is too large for an answer goes from its file
  // to the store in pieces: it is neither held nor indexed for this. As for
  // every request that needs the text, a file that cannot be read is refused
  // before the arguments are looked at.
  bool fromFile = false;
  if (!module.loaded) {
    std::error_code error;
    const uintmax_t size = fs::file_size(module.file, error);
    fromFile = !error && answer.size() + size >= MaxMessageSize();
    if (fromFile) {
      std::ifstream in(module.file, std::ios::binary);
      fromFile = static_cast<bool>(in);
    }
    if (!fromFile) {
      Text message;
      const int32_t loaded = LoadText(module, &message);
      if (Failed(loaded)) return Fail(loaded, request.resource + u": " + message);
    }
  }
  if (!IsEmptyArgs(request)) return NoArguments(request);
  if (!fromFile && answer.size() + module.text.Size() < MaxMessageSize()) {
    return Answer{kOk, answer + ModuleToWire(module.text.Bytes())};
  }
  // Too large for an answer: the client fetches it from the file store. The
  // file is this controller's until the client removes it or the controller
  // ends; what no live controller claims is swept first.
  Sweep(false);
  const Text path = m_store.NewTempPath();
  Text message;
  int32_t result = kOk;
  if (fromFile) {
    bool sourceFailed = false;
    std::string why;
    result = m_store.WriteFrom(path, module.file, &sourceFailed, &why, &message);
    if (sourceFailed) {
      message = u"cannot read module " + module.task + u"/" + module.name + u": " + FromUtf8(why);
    }
  } else {
    result = m_store.Write(path, module.text.Bytes(), &message);
  }
  if (Failed(result)) return Fail(result, request.resource + u": " + message);
  fs::path stored;
  auto claim = std::make_unique<FileClaim>();
  if (m_store.Map(path, &stored, &message) && claim->Take(stored)) m_claims[path] = std::move(claim);
  return Answer{kOk, WireFormat(u"-CC %lu -FilePath \"%s\"", module.state.changeCount, path)};
}

Answer VirtualController::SetText(Module& module, const Request& request) {
  ArgReader in(request.args);
  in.SkipSpace();
  if (!in.Literal(u"-FilePath") || !in.Blank() || !in.Char(u'"')) {
    return Malformed(request, "-FilePath \"controller path\"");
  }
  const TextView rest = in.Rest();
  const size_t close = rest.find(u'"');
  if (close == TextView::npos || close == 0) return Malformed(request, "-FilePath \"controller path\"");
  const Text path(rest.substr(0, close));
  in.Advance(close + 1);
  if (!in.AtEnd()) return Malformed(request, "-FilePath \"controller path\"");
  // A folder that persists takes the file as it is (moved or copied into
  // place); one that keeps its texts in memory reads it.
  std::string bytes;
  fs::path stored;
  Text message;
  int32_t result = m_options.persist ? m_store.Locate(path, &stored, &message) : m_store.Read(path, &bytes, &message);
  if (Failed(result)) return Fail(result, request.resource + u": " + message);
  const Text key = module.task + u"/" + module.name;
  const bool isNew = m_modules.count(key) == 0;
  if (isNew && m_readOnly) {
    return Fail(kStoreFailed, request.resource + u": the controller folder cannot be written; it serves reads only");
  }
  result = m_options.persist ? CommitFile(module, stored, FileStore::IsTempPath(path), &message)
                             : Commit(module, std::move(bytes), &message);
  if (Failed(result)) return Fail(result, request.resource + u": " + message);
  if (isNew) m_modules.emplace(key, module);
  // An uploaded transfer file has served its purpose.
  if (FileStore::IsTempPath(path)) {
    m_claims.erase(path);
    m_store.Remove(path, &message);
  }
  return Answer{kOk, WireFormat(u"-CC %lu", module.state.changeCount)};
}

// ---------------------------------------------------------------------------
// Files

TransferOutcome VirtualController::PutFile(const fs::path& local, TextView controllerPath, const Progress& progress) {
  try {
    // Making the file and putting it in place happen under the folder's lock,
    // so no sweep takes a file on its way; the copy between runs unlocked, so
    // progress callbacks may send requests.
    TransferGuard guard;
    guard.enter = [this](Text* message) {
      m_lock.lock();
      if (!Failed(EnterFolder(message))) return true;
      m_lock.unlock();
      return false;
    };
    guard.leave = [this] {
      LeaveFolder();
      m_lock.unlock();
    };
    const bool isTemp = FileStore::IsTempPath(controllerPath);
    if (isTemp) {
      std::lock_guard<std::mutex> hold(m_lock);
      Text message;
      const int32_t entered = EnterFolder(&message);
      if (Failed(entered)) return TransferOutcome{entered, message, false};
      const LeaveOnExit leave{[this] { LeaveFolder(); }};
      Sweep(false);
    }
    auto claim = std::make_unique<FileClaim>();
    TransferOutcome outcome = m_store.Put(local, controllerPath, progress, guard, isTemp ? claim.get() : nullptr);
    if (isTemp && !Failed(outcome.result) && !outcome.localFailure) {
      std::lock_guard<std::mutex> hold(m_lock);
      m_claims[Text(controllerPath)] = std::move(claim);
    }
    return outcome;
  } catch (const std::bad_alloc&) {
    return TransferOutcome{int32_t(0x8007000E), u"out of memory", false};
  } catch (const std::exception&) {
    return TransferOutcome{kStoreFailed, u"the file could not be transferred", false};
  }
}

TransferOutcome VirtualController::GetFile(TextView controllerPath, const fs::path& local, const Progress& progress) {
  try {
    return m_store.Get(controllerPath, local, progress);
  } catch (const std::bad_alloc&) {
    return TransferOutcome{int32_t(0x8007000E), u"out of memory", false};
  } catch (const std::exception&) {
    return TransferOutcome{kStoreFailed, u"the file could not be transferred", false};
  }
}

TransferOutcome VirtualController::RemoveFile(TextView controllerPath) {
  TransferOutcome outcome;
  try {
    std::lock_guard<std::mutex> hold(m_lock);
    outcome.result = EnterFolder(&outcome.message);
    if (Failed(outcome.result)) return outcome;
    const LeaveOnExit leave{[this] { LeaveFolder(); }};
    m_claims.erase(Text(controllerPath));  // a claimed file is let go before it goes
    outcome.result = m_store.Remove(controllerPath, &outcome.message);
  } catch (const std::exception&) {
    outcome.result = kStoreFailed;
    outcome.message = u"the file could not be removed";
  }
  return outcome;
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
