#pragma once
// The client's _IRobCallback: keeps the answer of an asynchronous call for the
// unpack step and feeds progress notifications to the progress bar.
#include <windows.h>

#include <condition_variable>
#include <functional>
#include <mutex>

#include "RobConnection.h"

class CAnswerWaiter : public _IRobCallback {
 public:
  using Progress = std::function<void(ULONG done, ULONG total)>;

  CAnswerWaiter();
  ~CAnswerWaiter();
  CAnswerWaiter(const CAnswerWaiter&) = delete;
  CAnswerWaiter& operator=(const CAnswerWaiter&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  // Lives on the client's stack for the whole call.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE OnAnswer(RobOutParams* pRop) override;
  HRESULT STDMETHODCALLTYPE OnNotify(ULONG value1, ULONG value2, ULONG userDef) override;

  void SetProgress(Progress progress) { m_progress = std::move(progress); }
  // A RobInParams that routes answers and notifications here.
  RobInParams InParams(RobCallType callType, ULONG userDef);
  // Waits for OnAnswer; false after timeoutMs.
  bool Wait(DWORD timeoutMs);
  HRESULT Result() const { return m_result; }
  ULONG UserDef() const { return m_userDef; }
  VARIANT* Answer() { return &m_answer; }
  ULONG Answers() const { return m_answers; }

 private:
  std::mutex m_lock;
  std::condition_variable m_arrived;
  bool m_done = false;
  ULONG m_answers = 0;
  HRESULT m_result = S_OK;
  ULONG m_userDef = 0;
  VARIANT m_answer;
  Progress m_progress;
};
