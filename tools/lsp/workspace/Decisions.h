#pragma once
// The sync of a working copy with its module as pure decisions: given the
// texts, counts and sync base seen, what the copy's state is and what the
// server is to do (store a base, write the file, back up, push, tell). The
// wiring reads and writes; these functions only decide. Texts are UTF-8.
#include <cstdint>
#include <optional>
#include <string>

#include "tools/lsp/workspace/Settings.h"
#include "tools/lsp/workspace/Sidecar.h"

namespace lsp {

enum class SyncState { Clean, Ahead, Behind, New, Orphan, Conflict, WrongCodePage };

// LSP's diagnostic severities.
enum class Severity { Error = 1, Warning = 2, Information = 3 };

// A diagnostic on the copy's first line.
struct Notice {
  Severity severity = Severity::Information;
  std::string text;
};

// The module's text and the change count it was read at.
struct ControllerText {
  uint32_t cc = 0;
  std::string text;
};

struct SyncDecision {
  SyncState state = SyncState::Clean;
  std::optional<SyncBase> base;          // the new sync base to store
  std::optional<std::string> writeFile;  // into the working copy, temp file + rename
  bool backupFile = false;               // back the saved text up before writing the file
  bool push = false;                     // the saved text may go to the controller
  std::optional<Notice> notice;
  bool conflictActions = false;  // offer take, write this copy, compare
};

// didOpen: opened is the text the editor opened; controller is absent when
// the controller has no such module.
SyncDecision DecideOpen(const std::string& opened, const std::optional<ControllerText>& controller,
                        const std::optional<SyncBase>& base, Layout layout);

enum class SaveStep { NoPush, Reread, Push };

struct SaveInput {
  SyncState state = SyncState::Clean;
  bool unholdable = false;           // the saved text has a character the module cannot hold
  std::optional<uint32_t> knownCc;   // the count the copy's state was decided at
  std::optional<uint32_t> countNow;  // GetChangeCount now; absent: no such module
};

struct SaveDecision {
  SaveStep step = SaveStep::NoPush;
  std::optional<Notice> notice;
};

// didSave, before anything is sent.
SaveDecision DecideSave(const SaveInput& input);
// After SaveStep::Reread: the module read again against the saved text.
SyncDecision DecideReread(const std::string& saved, const ControllerText& controller,
                          const std::optional<SyncBase>& base, Layout layout);
// After a push: the module read back against the saved text; refused when
// the controller refused an edit and the push stopped there.
SyncDecision DecideReadBack(const std::string& saved, const ControllerText& readBack, bool refused, Layout layout);

struct PollInput {
  SyncState state = SyncState::Clean;
  // The buffer holds what the server last read from or wrote to the file.
  bool bufferUnmodified = false;
  Hash fileHash;                             // the file now
  std::optional<ControllerText> controller;  // absent: the module is gone
  std::optional<SyncBase> base;
  Layout layout = Layout::Mirror;
};

// A poll found the module's count moved.
SyncDecision DecidePoll(const PollInput& input);

// The notice of a state, for showing it again.
std::optional<Notice> NoticeOf(SyncState state, uint32_t cc);

}  // namespace lsp
