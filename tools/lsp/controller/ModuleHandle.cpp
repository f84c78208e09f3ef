/*
 * Binds a helper object to one module URL and runs the module's text operations on it. Bind must
 * succeed first: each operation checks this through Unbound and otherwise returns the reason in
 * its result. ReadText and SetText are synchronous and cannot be cancelled, while ChangeCount and
 * ApplyEdit send a request, wait and unpack the answer.
 */
#include "tools/lsp/controller/ModuleHandle.h"

#include <windows.h>
#include <oleauto.h>

#include "base/com/Bstr.h"
#include "connection/common/Utf8.h"
#include "tools/client/Connection.h"
#include "tools/lsp/controller/ControllerLink.h"
#include "tools/lsp/controller/RecordConversions.h"

namespace lsp {

namespace {

// Indexed by the value of EditMode, so the entries must keep that enum's order: Replace 0,
// InsertBefore 1, InsertAfter 2.
const RobReplaceMode kReplaceModes[] = {RobReplaceMode_ReplaceText, RobReplaceMode_InsertBefore,
                                        RobReplaceMode_InsertAfter};

}  // namespace

ModuleHandle::ModuleHandle(ControllerLink& link, std::string url)
    : m_link(link), m_url(std::move(url)), m_session(link.Library(), true) {}

bool ModuleHandle::Bind() {
  // Everything from an earlier binding is dropped before the new attempt, so a failed one leaves
  // no old interface or outline in use. m_bound turns true only at the very end.
  m_bound = false;
  m_outline = Outline();
  m_helper.Release();
  m_object.Release();
  m_info.Release();
  m_search.Release();
  if (!m_session.Open(m_link.ClassVersion(), m_url)) {
    const CFailure& failure = m_session.Failure();
    std::string text = failure.error.message;
    // Only a failure of the Init step is reworded, by whether the connection is external; other
    // steps keep the component's message.
    if (failure.what == "Init") text = InitFailureText(m_link.External(), failure.hr, text);
    m_bindStatus = {Outcome::Failed, failure.hr, failure.what + ": " + text};
    return false;
  }
  IRobKorvoModule* module = m_session.Module();
  module->QueryInterface(IID_IRobHelperBase, m_helper.OutVoid());
  // A coclass without a family answers no query of it: Nothing.
  module->QueryInterface(IID_IRobKorvoObject3, m_object.OutVoid());
  module->QueryInterface(IID_IRobKorvoSymbolInfo, m_info.OutVoid());
  module->QueryInterface(IID_IRobKorvoSymbolSearch, m_search.OutVoid());
  m_bindStatus = Status();
  m_bound = true;
  return true;
}

// Built anew for each operation, so a deadline changed on the link takes effect from the next
// call.
ControllerCall ModuleHandle::Call(const CancelFlag* cancel) const {
  return ControllerCall(m_helper.Get(), cancel, m_link.DeadlineMs());
}

Status ModuleHandle::NotBound() const {
  Status status = m_bindStatus;
  // Before the first Bind m_bindStatus is still Ok. Returning it unchanged would report success
  // for an operation that never ran.
  if (status.Ok()) status = {Outcome::Failed, E_UNEXPECTED, m_url + " is not bound"};
  return status;
}

TextRead ModuleHandle::ReadText() {
  TextRead read;
  if (Unbound(read)) return read;
  CBstr text;
  read.status = Call(nullptr).Sync(
      "GetText", [&](RobInParams* rip) { return m_session.Text()->GetText(rip, text.Out(), &read.cc); });
  // The text is copied out here because the CBstr frees its string when this method returns.
  if (read.status.Ok()) read.text.assign(BstrView(text.Get()));
  return read;
}

CountRead ModuleHandle::ChangeCount(const CancelFlag* cancel) {
  CountRead read;
  if (Unbound(read)) return read;
  IRobKorvoText* text = m_session.Text();
  read.status = Call(cancel).Async(
      "GetChangeCount", [&](RobInParams* rip) { return text->GetChangeCount(rip, &read.cc); },
      [&](VARIANT* answer) { return text->UnpackChangeCount(answer, &read.cc); });
  return read;
}

EditResult ModuleHandle::ApplyEdit(const Edit& edit, EditForce force, const CancelFlag* cancel) {
  EditResult result;
  if (Unbound(result)) return result;
  IRobKorvoText* text = m_session.Text();
  const RobReplaceMode mode = kReplaceModes[static_cast<size_t>(edit.mode)];
  const RobQueryMode query = force == EditForce::Force ? RobQueryMode_Force : RobQueryMode_Try;
  RobPosExt range = ToRobRange(edit.range);
  // An insertion has a point, not a range: whatever last position the edit carries is replaced by
  // its first, so it cannot reach the component as a span.
  if (edit.mode != EditMode::Replace) range.endPos = range.startPos;
  // The component takes the text as a counted array it does not change.
  auto* units = reinterpret_cast<unsigned short*>(const_cast<OLECHAR*>(edit.text.data()));
  CBstr newName;
  result.status = Call(cancel).Async(
      "SetTextRange",
      [&](RobInParams* rip) {
        return text->SetTextRange(rip, mode, range, static_cast<ULONG>(edit.text.size()), units, query, newName.Out(),
                                  &result.cc);
      },
      [&](VARIANT* answer) { return text->UnpackSetTextRange(answer, newName.Out(), &result.cc); });
  // The name is taken only from a successful edit and stays empty when the controller returned
  // none.
  if (result.status.Ok()) result.newModuleName.assign(BstrView(newName.Get()));
  return result;
}

EditResult ModuleHandle::SetText(const Utf16String& whole) {
  EditResult result;
  if (Unbound(result)) return result;
  auto* units = reinterpret_cast<unsigned short*>(const_cast<OLECHAR*>(whole.data()));
  CBstr newName;
  result.status = Call(nullptr).Sync("SetText", [&](RobInParams* rip) {
    // The length goes along in UTF-16 units, not bytes.
    return m_session.Text()->SetText(rip, static_cast<ULONG>(whole.size()), units, newName.Out(), &result.cc);
  });
  if (result.status.Ok()) result.newModuleName.assign(BstrView(newName.Get()));
  return result;
}

}  // namespace lsp
