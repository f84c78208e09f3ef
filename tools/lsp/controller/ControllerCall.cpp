/*
 * Runs one component operation and turns its return code, its answer or the lack of one into a
 * Status. Send gives the request a fresh waiter, and Await looks at that waiter in short slices
 * until an answer, a cancel or the deadline; Async chains the two. Sync passes no parameter block
 * and judges the returned code alone, so neither cancel nor deadline applies to it.
 */
#include "tools/lsp/controller/ControllerCall.h"

#include <windows.h>
#include <oleauto.h>

#include <algorithm>
#include <chrono>
#include <new>

#include "base/com/Bstr.h"
#include "connection/common/Utf8.h"

namespace lsp {

namespace {

// Handed to the component with every asynchronous call and checked on return.
constexpr ULONG kUserDef = 0x4C53;
// How often a wait looks at the cancel flag.
constexpr DWORD kCancelSliceMs = 10;

constexpr HRESULT kOutsideModule = static_cast<HRESULT>(0x80040203);
constexpr HRESULT kNoAnswer = static_cast<HRESULT>(0x80040205);
constexpr HRESULT kBusy = static_cast<HRESULT>(0x8004020A);
constexpr HRESULT kDoesNotRead = static_cast<HRESULT>(0x8004020B);
constexpr HRESULT kNotThere = static_cast<HRESULT>(0x8004020C);

}  // namespace

std::string ControllerCall::LastError() const {
  CBstr text;
  if (m_helper == nullptr || FAILED(m_helper->GetLastErrorInfo(text.Out()))) return std::string();
  return ToUtf8(text.Get());
}

// Without a helper, or when it has no error text, the message falls back to the operation's name,
// as in "GetText failed", so the text is never empty.
Status ControllerCall::Failure(Outcome outcome, const char* what, HRESULT hr) const {
  std::string text = LastError();
  if (text.empty()) text = std::string(what) + " failed";
  return {outcome, hr, std::move(text)};
}

Status ControllerCall::CancelledStatus(const char* what) const { return Failure(Outcome::Cancelled, what, E_ABORT); }

Status ControllerCall::Async(const char* what, const Request& request, const Unpack& unpack) const {
  SentCall sent = Send(what, request, unpack);
  return Await(sent);
}

SentCall ControllerCall::Send(const char* what, const Request& request, Unpack unpack) const {
  SentCall sent;
  sent.m_what = what;
  sent.m_unpack = std::move(unpack);
  if (Cancelled()) {
    sent.m_sent = CancelledStatus(what);
    return sent;
  }
  sent.m_waiter = ComPtr<CAnswerWaiter>::Adopt(new (std::nothrow) CAnswerWaiter());
  if (!sent.m_waiter) {
    sent.m_sent = {Outcome::Failed, E_OUTOFMEMORY, "out of memory"};
    return sent;
  }
  RobInParams rip = sent.m_waiter->InParams(RobCallType_Async, kUserDef);
  const HRESULT hr = request(&rip);
  if (FAILED(hr)) {
    sent.m_sent = Failure(Outcome::Failed, what, hr);
    // Dropping the waiter marks the call as one that got no answer to wait for: Await sees none
    // and returns m_sent at once.
    sent.m_waiter.Release();
  }
  return sent;
}

Status ControllerCall::Await(SentCall& sent) const {
  if (!sent.m_waiter) return sent.m_sent;
  const char* what = sent.m_what;
  CAnswerWaiter* waiter = sent.m_waiter.Get();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_deadlineMs);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The slice is the time left, held between 0 and 10 ms: 15000 left waits 10, 4 left waits 4.
    // Past the deadline it is 0, since a negative count cast to DWORD would become a huge wait. An
    // answer is looked for before the cancel and the deadline, so one that is already there wins.
    if (waiter->Wait(static_cast<DWORD>(std::clamp<long long>(left.count(), 0, kCancelSliceMs)))) break;
    if (Cancelled()) return CancelledStatus(what);
    if (std::chrono::steady_clock::now() >= deadline) {
      Status late = Failure(Outcome::TimedOut, what, E_ABORT);
      // With the 15000 ms deadline and no component text this reads "GetChangeCount: no answer in
      // 15 s; GetChangeCount failed".
      late.text = std::string(what) + ": no answer in " + std::to_string(m_deadlineMs / 1000) + " s" +
                  (late.text.empty() ? std::string() : "; " + late.text);
      return late;
    }
  }
  if (waiter->UserDef() != kUserDef)
    return {Outcome::Failed, E_UNEXPECTED, "the answer carried another call's userDef"};
  if (FAILED(waiter->Result())) {
    VARIANT* answer = waiter->Answer();
    // A failed answer may bring its own text as a BSTR; that is preferred, and the helper's last
    // error only fills in when it is missing or empty.
    std::string text = V_VT(answer) == VT_BSTR ? ToUtf8(V_BSTR(answer)) : std::string();
    if (text.empty()) text = LastError();
    return {Outcome::Failed, waiter->Result(), std::move(text)};
  }
  // Unpacking happens here, inside the wait, and only for an answer that succeeded. Callers of
  // Async can therefore capture locals by reference in unpack.
  const HRESULT hr = sent.m_unpack(waiter->Answer());
  return FAILED(hr) ? Failure(Outcome::Failed, what, hr) : Status();
}

Status ControllerCall::Sync(const char* what, const Request& request) const {
  const HRESULT hr = request(nullptr);
  return FAILED(hr) ? Failure(Outcome::Failed, what, hr) : Status();
}

Status NothingWhereRefused(Status status) {
  if (status.outcome != Outcome::Failed) return status;
  switch (status.hr) {
    case kOutsideModule:
    case kNoAnswer:
    case kNotThere:
    case kDoesNotRead:
      status.outcome = Outcome::Nothing;
      break;
    // This code, 0x8004020A, is itself in FACILITY_ITF, so without its own case the default branch
    // would turn a busy controller into an empty answer.
    case kBusy:
    case E_OUTOFMEMORY:
      break;
    default:
      // A real controller refuses a position it cannot answer with codes of
      // its own: its range of facility ITF codes means "not here".
      if (HRESULT_FACILITY(status.hr) == FACILITY_ITF) status.outcome = Outcome::Nothing;
      break;
  }
  return status;
}

}  // namespace lsp
