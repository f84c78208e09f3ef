#include "connection/virtual/VirtualObjects.h"

#include <new>
#include <utility>

#include "connection/common/CallRecords.h"
#include "connection/common/LentAnswer.h"
#include "base/com/ComPtr.h"
#include "base/com/QueryTable.h"
#include "connection/virtual/core/DiskFile.h"
#include "connection/virtual/core/Results.h"

namespace vc_com {

namespace {

vc::Text FromBstr(BSTR text) { return rob_connection::FromBstr<vc::Text>(text); }

using rob_connection::UserDefOf;

// Without in parameters a call is synchronous; any call type other than RobCallType_Sync makes it
// asynchronous.
bool IsAsync(const RobInParams* pRip) { return pRip != nullptr && pRip->callType != RobCallType_Sync; }

// The caller's callback with a reference of our own, or null. riid names the
// interface pCallback points to; anything else is asked for the callback.
_IRobCallback* CallbackOf(const RobInParams* pRip) {
  if (pRip == nullptr || pRip->pCallback == nullptr) return nullptr;
  if (pRip->riid != nullptr && IsEqualIID(*pRip->riid, IID__IRobCallback)) {
    _IRobCallback* callback = static_cast<_IRobCallback*>(static_cast<void*>(pRip->pCallback));
    callback->AddRef();
    return callback;
  }
  void* asked = nullptr;
  // QueryInterface already adds the reference, so both ways out hand over exactly one. An object
  // that refuses the interface counts as no callback.
  if (FAILED(pRip->pCallback->QueryInterface(IID__IRobCallback, &asked))) return nullptr;
  return static_cast<_IRobCallback*>(asked);
}

// Owns one reference, so a queued job can carry the callback safely.
using CallbackRef = ComPtr<_IRobCallback>;

// Null: the call went out, or succeeded with nothing to say.
HRESULT WriteAnswer(const vc::Answer* answer, ULONG userDef, RobOutParams* out) {
  // The text type is spelled out in the second call because a null pointer gives the compiler
  // nothing to deduce it from.
  return answer != nullptr ? rob_connection::WriteOut(out, answer->result, &answer->text, userDef)
                           : rob_connection::WriteOut<vc::Text>(out, S_OK, nullptr, userDef);
}

// Without a callback the answer is dropped, but the work that produced it has been done all the
// same.
void Deliver(const CallbackRef& callback, const vc::Answer& answer, ULONG userDef) {
  if (callback.Get() == nullptr) return;
  rob_connection::LendAnswer(callback.Get(), userDef,
                             [&answer, userDef](RobOutParams* out) { return WriteAnswer(&answer, userDef, out); });
}

// OnNotify carries 32-bit values. 5000000000 becomes 4294967295, where a bare cast would give
// 705032704; 1000 stays 1000.
ULONG Clamp32(uint64_t value) { return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<ULONG>(value); }

vc::Progress ProgressTo(const CallbackRef& callback, ULONG userDef) {
  if (callback.Get() == nullptr) return vc::Progress();
  _IRobCallback* target = callback.Get();  // lives as long as the CallbackRef of the call
  return [target, userDef](uint64_t done, uint64_t total) { target->OnNotify(Clamp32(done), Clamp32(total), userDef); };
}

// Runs a job on the worker, or here when the worker has stopped.
void Dispatch(Runtime& runtime, std::function<void()> job) {
  // Post moves the job away only when it accepts it, so after false the job is still whole and can
  // run here.
  if (!runtime.worker.Post(job)) job();
}

}  // namespace

// ---------------------------------------------------------------------------
// Connection manager

Manager::Manager(std::shared_ptr<Runtime> runtime) : m_runtime(std::move(runtime)) { ++m_runtime->liveObjects; }

Manager::~Manager() { --m_runtime->liveObjects; }

HRESULT STDMETHODCALLTYPE Manager::QueryInterface(REFIID riid, void** ppv) {
  return QueryFrom(riid, ppv, {{IID_IRobConnectionManager, static_cast<IRobConnectionManager*>(this)}});
}

HRESULT STDMETHODCALLTYPE Manager::GetConnection(RobInParams* pRip, RobOutParams* pRop, BSTR url, REFIID riid,
                                                 void** ppConnection) {
  if (ppConnection == nullptr) return E_POINTER;
  *ppConnection = nullptr;
  if (pRop == nullptr) return E_POINTER;
  try {
    // A connection is to one controller: the first segment of the URL.
    const vc::Text text = FromBstr(url);
    const vc::TextView controller =
        text.size() > 1 && text[0] == u'/' ? vc::TextView(text).substr(1, text.find(u'/', 1) - 1) : vc::TextView();
    const vc::Text& name = m_runtime->controller->Name();
    if (controller != vc::TextView(name)) {
      const vc::Answer refusal{vc::kNoModule, u"no controller \"" + vc::Text(controller) + u"\" here; the folder " +
                                                  vc::FromUtf8(vc::PathForMessage(m_runtime->controller->Folder())) +
                                                  u" holds controller " + name};
      return WriteAnswer(&refusal, UserDefOf(pRip), pRop);
    }
    const ComPtr<Connection> connection = ComPtr<Connection>::Adopt(new (std::nothrow) Connection(m_runtime));
    if (!connection) return E_OUTOFMEMORY;
    const HRESULT hr = connection->QueryInterface(riid, ppConnection);
    if (FAILED(hr)) return hr;
    return WriteAnswer(nullptr, UserDefOf(pRip), pRop);
  } catch (const std::exception& failure) {
    // The caller gets no interface; the one asked for goes back.
    ComPtr<IUnknown>::Adopt(static_cast<IUnknown*>(*ppConnection));
    *ppConnection = nullptr;
    return dynamic_cast<const std::bad_alloc*>(&failure) != nullptr ? E_OUTOFMEMORY : E_UNEXPECTED;
  }
}

// ---------------------------------------------------------------------------
// Connection

Connection::Connection(std::shared_ptr<Runtime> runtime) : m_runtime(std::move(runtime)) { ++m_runtime->liveObjects; }

Connection::~Connection() { --m_runtime->liveObjects; }

HRESULT STDMETHODCALLTYPE Connection::QueryInterface(REFIID riid, void** ppv) {
  return QueryFrom(riid, ppv,
                   {{IID_IRobConnection, static_cast<IRobConnection*>(this)},
                    {IID_IRobErrorText, static_cast<IRobErrorText*>(this)},
                    {IID_IRobFile, static_cast<IRobFile*>(this)}});
}

HRESULT Connection::Unexpected() {
  // Runs inside a catch handler, and storing the text can itself throw. The call then still
  // returns E_UNEXPECTED, just without the text.
  try {
    SetErrorText(u"the virtual controller could not carry out the call (a path without a form on this system?)");
  } catch (const std::exception&) {
  }
  return E_UNEXPECTED;
}

HRESULT STDMETHODCALLTYPE Connection::SendRequest(RobInParams* pRip, RobOutParams* pRop, BSTR verb, BSTR url,
                                                  BSTR resource, BSTR args) {
  if (pRop == nullptr) return E_POINTER;
  try {
    SetErrorText(vc::Text());
    vc::Request request{FromBstr(verb), FromBstr(url), FromBstr(resource), FromBstr(args)};
    const ULONG userDef = UserDefOf(pRip);
    const std::shared_ptr<vc::VirtualController> controller = m_runtime->controller;
    if (IsAsync(pRip)) {
      // The out record only says that the request went out.
      const HRESULT hr = WriteAnswer(nullptr, userDef, pRop);
      if (FAILED(hr)) return hr;
      const CallbackRef callback = CallbackRef::Adopt(CallbackOf(pRip));
      Dispatch(*m_runtime, [controller, request = std::move(request), callback, userDef] {
        Deliver(callback, controller->Handle(request), userDef);
      });
      return S_OK;
    }
    const vc::Answer answer = controller->Handle(request);
    return WriteAnswer(&answer, userDef, pRop);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const std::exception&) {
    return Unexpected();
  }
}

HRESULT STDMETHODCALLTYPE Connection::GetMaxMessageSize(RobInParams* pRip, RobOutParams* pRop, ULONG* pSize) {
  // Size queries are answered at once whatever the call type, and leave the error text as it was.
  if (pSize == nullptr || pRop == nullptr) return E_POINTER;
  *pSize = m_runtime->controller->MaxMessageSize();
  return WriteAnswer(nullptr, UserDefOf(pRip), pRop);
}

HRESULT STDMETHODCALLTYPE Connection::GetMediumMessageSize(RobInParams* pRip, RobOutParams* pRop, ULONG* pSize) {
  if (pSize == nullptr || pRop == nullptr) return E_POINTER;
  *pSize = m_runtime->controller->MediumMessageSize();
  return WriteAnswer(nullptr, UserDefOf(pRip), pRop);
}

HRESULT STDMETHODCALLTYPE Connection::PutFile(RobInParams* pRip, RobOutParams* pRop, BSTR localPath,
                                              BSTR controllerPath) {
  // FileCall takes the controller path first for all three kinds, so the two paths change places
  // here.
  return FileCall(FileKind::Put, pRip, pRop, controllerPath, localPath);
}

HRESULT STDMETHODCALLTYPE Connection::GetFile(RobInParams* pRip, RobOutParams* pRop, BSTR controllerPath,
                                              BSTR localPath) {
  return FileCall(FileKind::Get, pRip, pRop, controllerPath, localPath);
}

HRESULT STDMETHODCALLTYPE Connection::RemoveFile(RobInParams* pRip, RobOutParams* pRop, BSTR controllerPath) {
  return FileCall(FileKind::Remove, pRip, pRop, controllerPath, nullptr);
}

HRESULT Connection::FileCall(FileKind kind, RobInParams* pRip, RobOutParams* pRop, BSTR controllerPath,
                             BSTR localPath) {
  if (pRop == nullptr) return E_POINTER;
  try {
    SetErrorText(vc::Text());
    const vc::Text remote = FromBstr(controllerPath);
    const std::filesystem::path local(FromBstr(localPath));
    const ULONG userDef = UserDefOf(pRip);
    const CallbackRef callback = CallbackRef::Adopt(CallbackOf(pRip));
    const std::shared_ptr<vc::VirtualController> controller = m_runtime->controller;
    // Progress goes to the caller's callback on the thread that does the work.
    auto work = [controller, kind, remote, local, userDef](const CallbackRef& notify) {
      switch (kind) {
        case FileKind::Put:
          return controller->PutFile(local, remote, ProgressTo(notify, userDef));
        case FileKind::Get:
          return controller->GetFile(remote, local, ProgressTo(notify, userDef));
        case FileKind::Remove:
          break;
      }
      return controller->RemoveFile(remote);
    };
    if (IsAsync(pRip)) {
      const HRESULT hr = WriteAnswer(nullptr, userDef, pRop);
      if (FAILED(hr)) return hr;
      Dispatch(*m_runtime, [work, callback, userDef] {
        const vc::TransferOutcome outcome = work(callback);
        Deliver(callback,
                vc::Answer{outcome.localFailure ? static_cast<int32_t>(E_FAIL) : outcome.result, outcome.message},
                userDef);
      });
      return S_OK;
    }
    const vc::TransferOutcome outcome = work(callback);
    // The client's own file failed: the call fails, as a connection's local
    // side would, and says why through IRobErrorText.
    if (outcome.localFailure) {
      SetErrorText(outcome.message);
      return E_FAIL;
    }
    const vc::Answer answer{outcome.result, outcome.message};
    return WriteAnswer(outcome.result < 0 || !outcome.message.empty() ? &answer : nullptr, userDef, pRop);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const std::exception&) {
    // A local path without a form on this system, for one.
    return Unexpected();
  }
}

}  // namespace vc_com
