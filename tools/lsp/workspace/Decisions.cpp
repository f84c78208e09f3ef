#include "tools/lsp/workspace/Decisions.h"

#include "connection/virtual/core/VcText.h"

namespace lsp {

namespace {

struct StateNotice {
  SyncState state;
  Severity severity;
  const char* before;  // the count goes between the two parts
  const char* after;
};

constexpr StateNotice kNotices[] = {
    {SyncState::Ahead, Severity::Information, "not yet on the controller (count ", "); save to write it"},
    {SyncState::Orphan, Severity::Warning, "removed from the controller (count ", "); saving does not create it again"},
    {SyncState::Conflict, Severity::Warning, "changed on the controller (count ",
     ") and in this copy since they last agreed; saving does not write it"},
    {SyncState::WrongCodePage, Severity::Error, "open this file as ISO 8859-1 (count ",
     "): it holds the module's bytes, which are not UTF-8; nothing is written"},
};

SyncBase BaseOf(uint32_t cc, const std::string& controller, const std::string& file) {
  return {cc, TextHash(controller), TextHash(file)};
}

// The text an editor shows for the controller's characters written as bytes
// (ISO 8859-1) and read as UTF-8.
std::string BytesReadAsUtf8(const std::string& utf8) {
  const vc::Text wide = vc::FromUtf8(utf8);
  std::string bytes;
  bytes.reserve(wide.size());
  for (const char16_t c : wide) {
    if (c > 0xFF) return std::string();  // no byte of the module: cannot be the file
    bytes.push_back(static_cast<char>(c));
  }
  return vc::ToUtf8(vc::FromUtf8(bytes));
}

SyncDecision Decided(SyncState state, uint32_t cc) {
  SyncDecision d;
  d.state = state;
  d.notice = NoticeOf(state, cc);
  d.conflictActions = state == SyncState::Conflict;
  return d;
}

SyncDecision Clean(uint32_t cc, const std::string& text, Layout layout) {
  SyncDecision d;
  if (layout == Layout::Mirror) d.base = BaseOf(cc, text, text);
  return d;
}

}  // namespace

std::optional<Notice> NoticeOf(SyncState state, uint32_t cc) {
  for (const StateNotice& n : kNotices) {
    if (n.state == state) return Notice{n.severity, n.before + std::to_string(cc) + n.after};
  }
  return std::nullopt;
}

SyncDecision DecideOpen(const std::string& opened, const std::optional<ControllerText>& controller,
                        const std::optional<SyncBase>& base, Layout layout) {
  if (!controller) {
    if (!base) return Decided(SyncState::New, 0);
    return Decided(SyncState::Orphan, base->cc);
  }
  const ControllerText& c = *controller;
  if (opened == c.text) return Clean(c.cc, c.text, layout);
  if (layout == Layout::ControllerFolder) {
    // The file is the module; there is no base to tell ahead from behind.
    return Decided(BytesReadAsUtf8(c.text) == opened ? SyncState::WrongCodePage : SyncState::Conflict, c.cc);
  }
  if (!base) return Decided(SyncState::Conflict, c.cc);
  const Hash controllerHash = TextHash(c.text);
  // The hash decides; the count may start again from zero after a reload.
  if (controllerHash == base->ctrlHash) {
    SyncDecision d = Decided(SyncState::Ahead, c.cc);
    d.base = SyncBase{c.cc, base->ctrlHash, base->fileHash};
    return d;
  }
  if (TextHash(opened) == base->fileHash && base->fileHash == base->ctrlHash) {
    SyncDecision d;
    d.state = SyncState::Behind;
    d.writeFile = c.text;
    d.base = BaseOf(c.cc, c.text, c.text);
    return d;
  }
  return Decided(SyncState::Conflict, c.cc);
}

SaveDecision DecideSave(const SaveInput& input) {
  SaveDecision d;
  if (input.unholdable) return d;  // its diagnostics are shown already
  switch (input.state) {
    case SyncState::Conflict:
    case SyncState::Orphan:
    case SyncState::WrongCodePage:
      d.notice = NoticeOf(input.state, input.countNow.value_or(input.knownCc.value_or(0)));
      return d;
    case SyncState::New:
      d.step = input.countNow ? SaveStep::Reread : SaveStep::Push;
      return d;
    default:
      break;
  }
  if (!input.countNow) {
    d.notice = NoticeOf(SyncState::Orphan, input.knownCc.value_or(0));
    return d;
  }
  d.step = input.knownCc == input.countNow ? SaveStep::Push : SaveStep::Reread;
  return d;
}

SyncDecision DecideReread(const std::string& saved, const ControllerText& controller,
                          const std::optional<SyncBase>& base, Layout layout) {
  if (saved == controller.text) return Clean(controller.cc, saved, layout);
  // The count moved, the text did not: the push still applies to it.
  if (layout == Layout::Mirror && base && TextHash(controller.text) == base->ctrlHash) {
    SyncDecision d;
    d.state = SyncState::Ahead;
    d.base = SyncBase{controller.cc, base->ctrlHash, base->fileHash};
    d.push = true;
    return d;
  }
  return Decided(SyncState::Conflict, controller.cc);
}

SyncDecision DecideReadBack(const std::string& saved, const ControllerText& readBack, bool refused, Layout layout) {
  const bool mirror = layout == Layout::Mirror;
  if (refused) {
    SyncDecision d = Decided(SyncState::Ahead, readBack.cc);
    if (mirror) d.base = BaseOf(readBack.cc, readBack.text, saved);
    return d;
  }
  if (saved == readBack.text) return Clean(readBack.cc, saved, layout);
  // Normalised by the controller, or another writer slipped in: the saved
  // text goes to the backups, the controller's into the file. In the
  // controller folder the controller wrote the file itself.
  SyncDecision d = Clean(readBack.cc, readBack.text, layout);
  d.backupFile = true;
  if (mirror) d.writeFile = readBack.text;
  d.notice = Notice{Severity::Information, "the controller holds another text than the one saved (count " +
                                               std::to_string(readBack.cc) +
                                               "); the saved text is backed up and the file holds the controller's"};
  return d;
}

SyncDecision DecidePoll(const PollInput& input) {
  if (!input.controller) return Decided(SyncState::Orphan, input.base ? input.base->cc : 0);
  const ControllerText& c = *input.controller;
  const Hash controllerHash = TextHash(c.text);
  if (input.layout == Layout::ControllerFolder) {
    // The controller writes the file; an unmodified buffer is reloaded.
    return input.bufferUnmodified ? Clean(c.cc, c.text, input.layout) : Decided(SyncState::Conflict, c.cc);
  }
  if (input.base && controllerHash == input.base->ctrlHash) {
    SyncDecision d = Decided(input.state, c.cc);  // a count that moved over the same text
    d.base = SyncBase{c.cc, input.base->ctrlHash, input.base->fileHash};
    return d;
  }
  if (input.bufferUnmodified && input.fileHash == controllerHash) return Clean(c.cc, c.text, input.layout);
  if (input.bufferUnmodified && input.base && input.fileHash == input.base->fileHash &&
      input.base->fileHash == input.base->ctrlHash) {
    SyncDecision d = Clean(c.cc, c.text, input.layout);
    d.writeFile = c.text;
    return d;
  }
  return Decided(SyncState::Conflict, c.cc);
}

}  // namespace lsp
