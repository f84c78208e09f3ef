#pragma once
// Inside the scripted connection: the state shared by the controller and the
// COM objects it hands out, and those objects. The objects hold the state by
// shared_ptr, so one that the component forgot to release stays harmless after
// its controller is gone.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "base/com/ComPtr.h"
#include "connection/common/BstrText.h"
#include "base/com/ComObject.h"
#include "connection/common/ConnectionObject.h"
#include "connection/common/ErrorTextSlot.h"
#include "connection/common/ManagerFactory.h"
#include "connection/scripted/ScriptedController.h"

namespace scripted_detail {

// One asynchronous answer on its way to the caller's callback.
struct Delivery {
  ComPtr<_IRobCallback> callback;  // may be null
  ULONG userDef = 0;
  ScriptedNotifications notifications;
  ScriptedAnswer answer;
};

struct State {
  mutable std::mutex lock;
  ScriptedOptions options;
  bool async = false;
  std::deque<ScriptedAnswer> answers;
  std::deque<ScriptedAnswer> fileAnswers;
  std::shared_ptr<ScriptedFileStore> fileStore;
  std::map<ULONG, ScriptedNotifications> notifications;  // by call seq
  ULONG seq = 0;
  std::vector<ScriptedRequest> requests;
  std::vector<ScriptedFileCall> fileCalls;
  std::vector<Utf16String> connectionUrls;
  std::size_t connectionsCreated = 0;
  std::size_t sizeQueries = 0;
  std::atomic<long> liveObjects{0};

  std::condition_variable wake;
  std::condition_variable idle;
  std::deque<Delivery> pending;
  bool delivering = false;
  bool held = false;  // asynchronous answers wait in pending
  bool workerRunning = false;
  bool stopping = false;
  std::thread worker;

  void StartWorker();
  // Delivers what is still queued, then ends the thread.
  void StopWorker();
  // False when no worker runs any more; the caller then delivers itself.
  bool Queue(Delivery& delivery);
  bool WaitIdle(std::chrono::milliseconds limit);

 private:
  void WorkerLoop();
};

// Notifications, then OnAnswer; gives up the callback's reference.
void Deliver(Delivery& delivery);
void SendNotifications(_IRobCallback* callback, const ScriptedNotifications& pairs, ULONG userDef);
// Fills an out record; the BSTR belongs to the record's owner afterwards.
HRESULT WriteAnswer(const ScriptedAnswer& answer, ULONG userDef, RobOutParams* out);
inline Utf16String FromBstr(BSTR text) { return rob_connection::FromBstr<Utf16String>(text); }

class Manager final : public ComObject<Manager, IRobConnectionManager> {
 public:
  explicit Manager(std::shared_ptr<State> state);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  HRESULT STDMETHODCALLTYPE GetConnection(RobInParams* pRip, RobOutParams* pRop, BSTR url, REFIID riid,
                                          void** ppConnection) override;

 private:
  friend ComObject;
  ~Manager();
  std::shared_ptr<State> m_state;
};

using ClassFactory = rob_connection::ManagerFactory<Manager, State>;

// withErrorText and withFile only decide what QueryInterface admits.
class Connection final : public rob_connection::ConnectionObject<Connection> {
 public:
  Connection(std::shared_ptr<State> state, bool withErrorText, bool withFile);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;

  HRESULT STDMETHODCALLTYPE SendRequest(RobInParams* pRip, RobOutParams* pRop, BSTR verb, BSTR url, BSTR resource,
                                        BSTR args) override;
  HRESULT STDMETHODCALLTYPE GetMaxMessageSize(RobInParams* pRip, RobOutParams* pRop, ULONG* pSize) override;
  HRESULT STDMETHODCALLTYPE GetMediumMessageSize(RobInParams* pRip, RobOutParams* pRop, ULONG* pSize) override;

  HRESULT STDMETHODCALLTYPE GetErrorText(BSTR* pErrorText) override { return m_errorText.Get(pErrorText); }

  HRESULT STDMETHODCALLTYPE PutFile(RobInParams* pRip, RobOutParams* pRop, BSTR localPath,
                                    BSTR controllerPath) override;
  HRESULT STDMETHODCALLTYPE GetFile(RobInParams* pRip, RobOutParams* pRop, BSTR controllerPath,
                                    BSTR localPath) override;
  HRESULT STDMETHODCALLTYPE RemoveFile(RobInParams* pRip, RobOutParams* pRop, BSTR controllerPath) override;

 private:
  friend ComObject;
  ~Connection();
  HRESULT FileCall(ScriptedFileKind kind, RobInParams* pRip, RobOutParams* pRop, BSTR path1, BSTR path2);
  HRESULT SizeQuery(RobInParams* pRip, RobOutParams* pRop, ULONG* pSize, bool max);
  // Answers one recorded call: inline, or through the worker when asynchronous.
  HRESULT Complete(const RobInParams* pRip, RobOutParams* pRop, const ScriptedAnswer& answer,
                   const ScriptedNotifications& notes);
  void SetErrorText(const Utf16String& text) { m_errorText.Set(text); }

  std::shared_ptr<State> m_state;
  const bool m_withErrorText;
  const bool m_withFile;
  rob_connection::ErrorTextSlot<Utf16String> m_errorText;
};

}  // namespace scripted_detail
