#pragma once
// The COM objects of the virtual controller: the class object registered
// under CLSID_RobConnectionManager, the connection manager, and the
// connection, which serves IRobConnection, IRobErrorText and IRobFile as one
// object. They hold the runtime by shared_ptr, so an object a client forgot
// to release stays harmless after its registration is gone.
#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "RobConnection.h"
#include "connection/virtual/AsyncWorker.h"
#include "connection/virtual/core/VirtualController.h"

namespace vc_com {

struct Runtime {
  explicit Runtime(std::shared_ptr<vc::VirtualController> core) : controller(std::move(core)) {}
  std::shared_ptr<vc::VirtualController> controller;
  AsyncWorker worker;
  std::atomic<LONG> liveObjects{0};
};

class ClassFactory final : public IClassFactory {
 public:
  explicit ClassFactory(std::shared_ptr<Runtime> runtime) : m_runtime(std::move(runtime)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override { return S_OK; }

 private:
  ~ClassFactory() = default;
  std::atomic<ULONG> m_refs{1};
  std::shared_ptr<Runtime> m_runtime;
};

class Manager final : public IRobConnectionManager {
 public:
  explicit Manager(std::shared_ptr<Runtime> runtime);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE GetConnection(RobInParams* pRip, RobOutParams* pRop, BSTR url, REFIID riid,
                                          void** ppConnection) override;

 private:
  ~Manager();
  std::atomic<ULONG> m_refs{1};
  std::shared_ptr<Runtime> m_runtime;
};

class Connection final : public IRobConnection, public IRobErrorText, public IRobFile {
 public:
  explicit Connection(std::shared_ptr<Runtime> runtime);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE SendRequest(RobInParams* pRip, RobOutParams* pRop, BSTR verb, BSTR url, BSTR resource,
                                        BSTR args) override;
  HRESULT STDMETHODCALLTYPE Reserved1() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved2() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved3() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved4() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved5() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved6() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMaxMessageSize(RobInParams* pRip, RobOutParams* pRop, ULONG* pSize) override;
  HRESULT STDMETHODCALLTYPE GetMediumMessageSize(RobInParams* pRip, RobOutParams* pRop, ULONG* pSize) override;

  HRESULT STDMETHODCALLTYPE GetErrorText(BSTR* pErrorText) override;

  HRESULT STDMETHODCALLTYPE PutFile(RobInParams* pRip, RobOutParams* pRop, BSTR localPath,
                                    BSTR controllerPath) override;
  HRESULT STDMETHODCALLTYPE GetFile(RobInParams* pRip, RobOutParams* pRop, BSTR controllerPath,
                                    BSTR localPath) override;
  HRESULT STDMETHODCALLTYPE RemoveFile(RobInParams* pRip, RobOutParams* pRop, BSTR controllerPath) override;

 private:
  enum class FileKind { Put, Get, Remove };
  ~Connection();
  HRESULT FileCall(FileKind kind, RobInParams* pRip, RobOutParams* pRop, BSTR controllerPath, BSTR localPath);
  void SetErrorText(const vc::Text& text);
  HRESULT Unexpected();

  std::atomic<ULONG> m_refs{1};
  std::shared_ptr<Runtime> m_runtime;
  std::mutex m_errorLock;
  vc::Text m_errorText;
};

}  // namespace vc_com
