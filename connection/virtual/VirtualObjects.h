/*
 * Puts a COM face on one controller core living in the same process. Runtime bundles that core
 * with a worker and an object count; the manager and the connection both take a shared_ptr to a
 * Runtime when they are built, so objects given the same one work on the same core. The text that
 * GetErrorText hands out lies in the connection itself, not in the shared state.
 */
#pragma once
// The COM objects of the virtual controller: the class object registered
// under CLSID_RobConnectionManager, the connection manager, and the
// connection, which serves IRobConnection, IRobErrorText and IRobFile as one
// object. They hold the runtime by shared_ptr, so an object a client forgot
// to release stays harmless after its registration is gone.
#include <windows.h>

#include <atomic>
#include <memory>

#include "RobConnection.h"
#include "base/com/ComObject.h"
#include "connection/common/ConnectionObject.h"
#include "connection/common/ErrorTextSlot.h"
#include "connection/common/ManagerFactory.h"
#include "connection/virtual/AsyncWorker.h"
#include "connection/virtual/core/VirtualController.h"

namespace vc_com {

struct Runtime {
  explicit Runtime(std::shared_ptr<vc::VirtualController> core) : controller(std::move(core)) {}
  // Stands before worker because members are destroyed in reverse order: the controller is still
  // held while the worker shuts down.
  std::shared_ptr<vc::VirtualController> controller;
  AsyncWorker worker;
  std::atomic<LONG> liveObjects{0};
};

class Manager final : public ComObject<Manager, IRobConnectionManager> {
 public:
  explicit Manager(std::shared_ptr<Runtime> runtime);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  HRESULT STDMETHODCALLTYPE GetConnection(RobInParams* pRip, RobOutParams* pRop, BSTR url, REFIID riid,
                                          void** ppConnection) override;

 private:
  // The destructor is private, so outside code can neither delete a manager nor put one on the
  // stack; the base class needs this friendship to end the object.
  friend ComObject;
  ~Manager();
  std::shared_ptr<Runtime> m_runtime;
};

using ClassFactory = rob_connection::ManagerFactory<Manager, Runtime>;

class Connection final : public rob_connection::ConnectionObject<Connection> {
 public:
  explicit Connection(std::shared_ptr<Runtime> runtime);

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
  enum class FileKind { Put, Get, Remove };
  friend ComObject;
  ~Connection();
  // The controller path comes first, as in GetFile, while PutFile takes the local path first. Both
  // are BSTR, so the compiler does not notice a swapped pair.
  HRESULT FileCall(FileKind kind, RobInParams* pRip, RobOutParams* pRop, BSTR controllerPath, BSTR localPath);
  void SetErrorText(const vc::Text& text) { m_errorText.Set(text); }
  HRESULT Unexpected();

  std::shared_ptr<Runtime> m_runtime;
  rob_connection::ErrorTextSlot<vc::Text> m_errorText;
};

}  // namespace vc_com
