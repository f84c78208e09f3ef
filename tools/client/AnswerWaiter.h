#pragma once
// The client's _IRobCallback: keeps the answer of an asynchronous call for the
// unpack step and feeds progress notifications to the progress bar.
#include <windows.h>

#include <condition_variable>
#include <functional>
#include <mutex>

#include "RobConnection.h"
#include "base/com/ComObject.h"
#include "base/com/Variant.h"

// Counted and made with new: a connection may release its reference from its
// own thread after OnAnswer, when the caller has already stopped waiting, so
// the waiter must not live on the caller's stack.
class CAnswerWaiter final : public ComObject<CAnswerWaiter, _IRobCallback> {
 public:
  using Progress = std::function<void(ULONG done, ULONG total)>;

  CAnswerWaiter() = default;  // with one reference, the creator's

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  HRESULT STDMETHODCALLTYPE OnAnswer(RobOutParams* pRop) override;
  HRESULT STDMETHODCALLTYPE OnNotify(ULONG value1, ULONG value2, ULONG userDef) override;

  void SetProgress(Progress progress) { m_progress = std::move(progress); }
  // A RobInParams that routes answers and notifications here.
  RobInParams InParams(RobCallType callType, ULONG userDef);
  // Waits for OnAnswer; false after timeoutMs.
  bool Wait(DWORD timeoutMs);
  HRESULT Result() const { return m_result; }
  ULONG UserDef() const { return m_userDef; }
  VARIANT* Answer() { return m_answer.Get(); }
  ULONG Answers() const { return m_answers; }

 private:
  friend ComObject;
  ~CAnswerWaiter() = default;

  std::mutex m_lock;
  std::condition_variable m_arrived;
  bool m_done = false;
  ULONG m_answers = 0;
  HRESULT m_result = S_OK;
  ULONG m_userDef = 0;
  CVariant m_answer;
  Progress m_progress;
};
