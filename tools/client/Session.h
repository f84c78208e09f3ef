#pragma once
// One helper object bound to one module, as a client program holds it, and
// the two ways of calling it: synchronously, or asynchronously with the answer
// unpacked when the callback brings it.
#include <windows.h>

#include <functional>
#include <string>

#include "RobKorvoModule.h"
#include "base/com/ComPtr.h"
#include "tools/client/AnswerWaiter.h"
#include "tools/client/ComponentLibrary.h"
#include "tools/client/ErrorText.h"

// What went wrong: the code and the error text, message and trace apart.
struct CFailure {
  HRESULT hr = S_OK;
  std::string what;  // the step that failed
  CErrorText error;
  // The text is a failed answer that reached the callback from the
  // connection; the component's trace is only in what the component reported.
  bool fromAnswer = false;
};

class CSession {
 public:
  using Request = std::function<HRESULT(RobInParams*)>;
  using Unpack = std::function<HRESULT(VARIANT*)>;
  using Progress = CAnswerWaiter::Progress;

  CSession(const CComponentLibrary& library, bool async) : m_library(library), m_async(async) {}

  // Creates the helper through the coclass of that version (1 to 8) and binds
  // it. Every coclass answers IRobKorvoText; IRobKorvoText2 (the sync status)
  // only 6 and later.
  bool Open(int classVersion, const std::string& url);

  // An operation with an unpack step: sync, or async then unpack.
  bool Call(const char* what, const Request& request, const Unpack& unpack);
  // An operation that the component only runs synchronously; with --async it
  // still gets a callback, for progress and its final OnAnswer.
  bool CallSyncOnly(const char* what, const Request& request);

  // The family interface a command needs, or false with a failure that
  // names the coclass and the interface it lacks.
  bool Query(REFIID iid, const char* name, void** out);
  int ClassVersion() const { return m_classVersion; }
  const std::string& Url() const { return m_url; }

  IRobKorvoModule* Module() const { return m_module.Get(); }
  IRobKorvoText* Text() const { return m_text.Get(); }
  // Null for a coclass before 6.
  IRobKorvoText2* Text2() const { return m_text2.Get(); }
  bool Async() const { return m_async; }
  void SetProgress(Progress progress) { m_progress = std::move(progress); }
  const CFailure& Failure() const { return m_failure; }
  // Counts the calls that succeeded: once one of a changing command has,
  // the controller has made its change.
  const unsigned* SucceededCallsCounter() const { return &m_succeeded; }
  // Counts the calls sent: one sent that did not succeed may still have
  // made its change before it failed.
  const unsigned* SentCallsCounter() const { return &m_sent; }

 private:
  bool Fail(const char* what, HRESULT hr);
  bool Succeeded();
  bool FailWithAnswer(const char* what, HRESULT hr, VARIANT* answer);

  const CComponentLibrary& m_library;
  bool m_async;
  int m_classVersion = 0;
  std::string m_url;
  ComPtr<IRobKorvoModule> m_module;
  ComPtr<IRobKorvoText> m_text;
  ComPtr<IRobKorvoText2> m_text2;
  ComPtr<IRobHelperBase> m_helper;
  Progress m_progress;
  CFailure m_failure;
  unsigned m_succeeded = 0;
  unsigned m_sent = 0;
};
