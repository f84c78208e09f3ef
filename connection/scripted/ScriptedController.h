#pragma once
// ScriptedController: the controller-connection component as tests need it.
//
// While a ScriptedController lives, its class object is registered in the
// process under CLSID_RobConnectionManager, so the component under test gets
// this stand-in through CoCreateInstance exactly as it would get the real one.
// The test scripts the answers, and afterwards reads what was asked.
//
// Everything here may be called from any thread; recording is locked, and no
// lock is held while a callback of the caller runs.
#include <windows.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "RobConnection.h"
#include "connection/common/ClassRegistration.h"
#include "base/com/Utf16.h"

// (value1, value2) of one OnNotify; the third argument is the call's userDef.
using ScriptedNotifications = std::vector<std::pair<ULONG, ULONG>>;

// How one request or file call is answered.
struct ScriptedAnswer {
  // Returned by the call. Negative: nothing is answered, the out record is
  // left untouched and `text` becomes the object's IRobErrorText.
  HRESULT callHr = S_OK;
  HRESULT result = S_OK;  // written to RobOutParams::result
  bool hasText = false;   // VT_BSTR answer when set, VT_EMPTY otherwise
  Utf16String text;
};

struct ScriptedOptions {
  bool withErrorText = true;     // the connection answers IRobErrorText
  bool withFile = true;          // the connection answers IRobFile
  bool failSizeQueries = false;  // both size queries return E_FAIL
  // Deliberately not the component's fallback of 2800, so a test can tell
  // that the sizes were really asked for.
  ULONG maxMessageSize = 16384;
  ULONG mediumMessageSize = 4096;
  HRESULT getConnectionHr = S_OK;      // negative: GetConnection fails, *ppv null
  HRESULT getConnectionResult = S_OK;  // written to RobOutParams::result
};

struct ScriptedRequest {
  ULONG seq = 0;  // 1-based, counted over requests and file calls together
  Utf16String verb, url, resource, args;
  bool hadInParams = false;
  RobInParams inParams{};  // a copy; all zero when the call had none
};

enum class ScriptedFileKind { Put, Get, Remove };

struct ScriptedFileCall {
  ULONG seq = 0;
  ScriptedFileKind kind = ScriptedFileKind::Put;
  // Put: local path, controller path. Get: controller path, local path.
  // Remove: controller path, second empty. The order of the interface.
  Utf16String path1, path2;
  bool hadInParams = false;
  RobInParams inParams{};
};

// Seam for a real file store: it serves every file call that finds no queued
// file answer. It runs on the calling thread without the controller's lock.
// ScriptedFolderStore (ScriptedFolderStore.h) is one over a real folder.
class ScriptedFileStore {
 public:
  virtual ~ScriptedFileStore() = default;
  virtual ScriptedAnswer Serve(const ScriptedFileCall& call) = 0;
};

namespace scripted_detail {
struct State;
}  // namespace scripted_detail

class ScriptedController {
 public:
  ScriptedController();
  ~ScriptedController();  // waits for pending asynchronous answers, revokes
  ScriptedController(const ScriptedController&) = delete;
  ScriptedController& operator=(const ScriptedController&) = delete;

  // Outcome of CoRegisterClassObject; a test should assert that it succeeded.
  HRESULT RegistrationResult() const { return m_registration.Result(); }

  // Requests, answered in the order queued. With an empty queue a request is
  // answered result E_FAIL, text "no scripted answer for <verb> <resource> <args>".
  void Answer(const Utf16String& text, HRESULT result = S_OK);
  void AnswerNoText(HRESULT result);
  void FailSend(HRESULT hr, const Utf16String& errorText = Utf16String());
  void Script(const ScriptedAnswer& answer);

  // File calls, the same way. With an empty queue a file call goes to the file
  // store if one is set, else succeeds with result S_OK and does nothing.
  void FileAnswer(HRESULT result = S_OK);
  void FileAnswer(const Utf16String& text, HRESULT result = S_OK);
  void FailFile(HRESULT hr, const Utf16String& errorText = Utf16String());
  void ScriptFile(const ScriptedAnswer& answer);
  void SetFileStore(std::shared_ptr<ScriptedFileStore> store);

  // Off by default: every call answers in its out record before returning.
  // On: a call whose RobInParams has callType != 1 returns S_OK at once and
  // the worker thread delivers OnAnswer to its pCallback with its userDef.
  void SetAsync(bool async);
  // While held, asynchronous answers wait, in order, until released; the
  // controller's end delivers them anyway.
  void HoldAnswers(bool hold);
  // Until every queued asynchronous answer has been delivered; false if the
  // limit passed first (a hang guard, not a timing check).
  bool WaitIdle(std::chrono::milliseconds limit = std::chrono::seconds(60));

  // Before the answer of a request or file call, OnNotify(v1, v2, userDef) on
  // its pCallback for each pair: on the calling thread for synchronous calls,
  // on the worker for asynchronous ones. callsAhead 1 is the next call.
  void Notify(const ScriptedNotifications& pairs);
  void Notify(ULONG callsAhead, const ScriptedNotifications& pairs);

  // The interface set (withErrorText, withFile) is fixed when a connection is
  // made; sizes and failures are read at each call.
  void SetOptions(const ScriptedOptions& options);
  ScriptedOptions Options() const;

  std::vector<ScriptedRequest> Requests() const;
  std::vector<ScriptedFileCall> FileCalls() const;
  std::vector<Utf16String> ConnectionUrls() const;  // every GetConnection, failed ones too
  // Connections handed out by GetConnection (with a negative
  // getConnectionResult too: the caller gets one and must release it).
  std::size_t ConnectionsCreated() const;
  std::size_t SizeQueries() const;  // GetMaxMessageSize and GetMediumMessageSize calls
  // Managers and connections not yet released; 0 once the component let go.
  long LiveObjects() const;
  // Queued answers not yet used, so a test can check that its script was consumed.
  std::size_t UnusedAnswers() const;
  std::size_t UnusedFileAnswers() const;

  void ClearRecords();

 private:
  std::shared_ptr<scripted_detail::State> m_state;
  rob_connection::ClassRegistration m_registration;
};

// UTF-8 of a recorded text, for readable test failures.
std::string ScriptedUtf8(const Utf16String& text);
