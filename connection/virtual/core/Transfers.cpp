// A whole module to and from the file store, and the file store's transfers.
#include "connection/virtual/core/VirtualController.h"

#include <memory>
#include <new>

#include "connection/virtual/core/Answers.h"
#include "connection/virtual/core/ArgReader.h"
#include "connection/virtual/core/DiskFile.h"
#include "connection/virtual/core/Results.h"
#include "base/wire/Formatter.h"

namespace fs = std::filesystem;

namespace vc {

Answer VirtualController::GetText(Module& module, const Request& request) {
  Text answer = WireFormat(u"-CC %lu -Text;", module.state.changeCount);
  // A text not read yet that is too large for an answer goes from its file
  // to the store in pieces: it is neither held nor indexed for this. As for
  // every request that needs the text, a file that cannot be read is refused
  // before the arguments are looked at.
  bool fromFile = false;
  Dir folder;
  if (!module.loaded) {
    InFile file;
    Text message;
    const int32_t opened = OpenModuleFile(module, &folder, &file, &message);
    if (Failed(opened)) return Fail(opened, request.resource + u": " + message);
    fromFile = answer.size() + file.Size() >= MaxMessageSize();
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
    result = m_store.WriteFrom(path, folder, module.file, &sourceFailed, &why, &message);
    if (sourceFailed) {
      message = u"cannot read module " + module.task + u"/" + module.name + u": " + FromUtf8(why);
    }
  } else {
    result = m_store.Write(path, module.text.Bytes(), &message);
  }
  if (Failed(result)) return Fail(result, request.resource + u": " + message);
  StoredFile stored;
  auto claim = std::make_unique<FileClaim>();
  if (m_store.Map(path, false, &stored, &message) == kOk && claim->Take(stored.folder, stored.name)) {
    m_claims[path] = std::move(claim);
  }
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
  StoredFile stored;
  Text message;
  int32_t result = m_options.persist ? m_store.Locate(path, &stored, &message) : m_store.Read(path, &bytes, &message);
  if (Failed(result)) return Fail(result, request.resource + u": " + message);
  const Text key = module.task + u"/" + module.name;
  const bool isNew = m_modules.count(key) == 0;
  if (isNew && m_readOnly) {
    return Fail(kStoreFailed, request.resource + u": the controller folder cannot be written; it serves reads only");
  }
  // What can fail comes before the commit, so that a change is never
  // reported failed once made: the answer's room, and a new module's place
  // (the caller's module to give away: its text moves, not copied), given
  // back when the commit fails.
  Text answer = CountAnswerRoom();
  Module* target = &module;
  auto placed = m_modules.end();
  if (isNew) {
    placed = m_modules.emplace(key, std::move(module)).first;
    target = &placed->second;
  }
  result = m_options.persist ? CommitFile(*target, stored, FileStore::IsTempPath(path), &message)
                             : Commit(*target, std::move(bytes), &message);
  if (Failed(result)) {
    if (isNew) m_modules.erase(placed);
    return Fail(result, request.resource + u": " + message);
  }
  // An uploaded transfer file has served its purpose. Its claim goes first,
  // so one that cannot be removed now (not even for want of memory) is swept.
  if (FileStore::IsTempPath(path)) {
    m_claims.erase(path);
    try {
      m_store.Remove(path, &message);
    } catch (const std::bad_alloc&) {
    }
  }
  return CountAnswer(std::move(answer), target->state.changeCount);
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

}  // namespace vc
