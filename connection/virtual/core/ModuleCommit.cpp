// How a change reaches a module: its raised change count on disk first, then
// its text, held in memory and in its file together.
#include "connection/virtual/core/VirtualController.h"

#include "connection/virtual/core/Answers.h"
#include "connection/virtual/core/DiskFile.h"
#include "connection/virtual/core/Results.h"

namespace fs = std::filesystem;

namespace vc {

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
  Dir folder;
  const int32_t opened = OpenTask(module, &folder, message);
  if (Failed(opened)) return opened;
  if (vc::IsReadOnly(folder, module.file)) {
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
  if (!ReplaceFileAtomically(m_root, kStateFile, FormatState(states), &why)) {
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
  // Indexed before anything is written: nothing after the write may fail.
  ModuleText changed(std::move(bytes));
  const int32_t raised = RaiseCount(module, message);
  if (Failed(raised)) return raised;
  if (m_options.persist) {
    Dir folder;
    const int32_t opened = OpenTask(module, &folder, message);
    if (Failed(opened)) return opened;
    std::string why;
    if (!ReplaceFileAtomically(folder, module.file, changed.Bytes(), &why)) {
      *message = Ascii("cannot save module ") + module.task + u"/" + module.name + Ascii(": " + why) +
                 u"; the module is unchanged";
      return kStoreFailed;
    }
  }
  module.Hold(std::move(changed));
  return kOk;
}

int32_t VirtualController::CommitFile(Module& module, const StoredFile& stored, bool moveable, Text* message) {
  ModuleText none;  // made first: nothing after the move may fail
  const int32_t raised = RaiseCount(module, message);
  if (Failed(raised)) return raised;
  Dir folder;
  const int32_t opened = OpenTask(module, &folder, message);
  if (Failed(opened)) return opened;
  // A transfer file is removed after this anyway: renamed into place (and
  // flushed before it takes the module's name), it is not written again.
  std::string why;
  if (!moveable || !MoveIntoPlace(stored.folder, stored.name, folder, module.file, &why)) {
    bool sourceFailed = false;
    if (!CopyFileAtomically(stored.folder, stored.name, folder, module.file, &sourceFailed, &why)) {
      *message = Ascii("cannot save module ") + module.task + u"/" + module.name +
                 Ascii(sourceFailed ? ": cannot read the controller file: " + why : ": " + why) +
                 u"; the module is unchanged";
      return kStoreFailed;
    }
  }
  // Read again from its file when a request needs it: the file holds just
  // what was set.
  module.Drop(std::move(none));
  return kOk;
}

}  // namespace vc
