#include <cstring>
#include <new>

#include "connection/common/CallRecords.h"
#include "connection/common/LentAnswer.h"
#include "base/com/Barrier.h"
#include "base/com/ComPtr.h"
#include "base/com/QueryTable.h"
#include "base/com/Record.h"
#include "connection/scripted/ScriptedState.h"
#include "base/com/CallType.h"

namespace scripted_detail {

namespace {

using rob_connection::UserDefOf;

_IRobCallback* CallbackOf(const RobInParams* pRip) {
  // The caller names the interface in riid; the component checks it before
  // sending, so the stand-in takes the pointer as the callback it is.
  if (pRip == nullptr || pRip->pCallback == nullptr) return nullptr;
  return static_cast<_IRobCallback*>(pRip->pCallback);
}

// Verb GET, resource /x and args a=1 give "no scripted answer for GET /x a=1"; with empty args the
// text ends after the resource, without a trailing space.
Utf16String NoAnswerText(const Utf16String& verb, const Utf16String& resource, const Utf16String& args) {
  static const OLECHAR kPrefix[] = OLESTR("no scripted answer for ");
  Utf16String text(kPrefix);
  text += verb;
  text += OLECHAR(' ');
  text += resource;
  if (!args.empty()) {
    text += OLECHAR(' ');
    text += args;
  }
  return text;
}

}  // namespace

// A null text and an empty one are different inputs to WriteOut. hasText picks between them, so a
// script can send an answer whose text has length zero.
HRESULT WriteAnswer(const ScriptedAnswer& answer, ULONG userDef, RobOutParams* out) {
  return rob_connection::WriteOut(out, answer.result, answer.hasText ? &answer.text : nullptr, userDef);
}

// Takes no reference of its own: the caller keeps the callback alive until the loop ends. With no
// callback the notifications are dropped.
void SendNotifications(_IRobCallback* callback, const ScriptedNotifications& pairs, ULONG userDef) {
  if (callback == nullptr) return;
  for (const auto& pair : pairs) callback->OnNotify(pair.first, pair.second, userDef);
}

void Deliver(Delivery& delivery) {
  if (!delivery.callback) return;
  SendNotifications(delivery.callback.Get(), delivery.notifications, delivery.userDef);
  rob_connection::LendAnswer(delivery.callback.Get(), delivery.userDef, [&delivery](RobOutParams* out) {
    return WriteAnswer(delivery.answer, delivery.userDef, out);
  });
  delivery.callback.Release();
}

// ---------------------------------------------------------------------------
// Connection manager

Manager::Manager(std::shared_ptr<State> state) : m_state(std::move(state)) { ++m_state->liveObjects; }

// m_state is still held while the body runs, so the count can be reached even if this is the last
// share of it. The count is atomic and needs no lock.
Manager::~Manager() { --m_state->liveObjects; }

HRESULT STDMETHODCALLTYPE Manager::QueryInterface(REFIID riid, void** ppv) {
  return QueryFrom(riid, ppv, {{IID_IRobConnectionManager, static_cast<IRobConnectionManager*>(this)}});
}

HRESULT STDMETHODCALLTYPE Manager::GetConnection(RobInParams* pRip, RobOutParams* pRop, BSTR url, REFIID riid,
                                                 void** ppConnection) {
  if (ppConnection == nullptr) return E_POINTER;
  *ppConnection = nullptr;
  if (pRop == nullptr) return E_POINTER;
  return OutOfMemoryBarrier([&]() -> HRESULT {
    ScriptedOptions options;
    {
      std::lock_guard<std::mutex> hold(m_state->lock);
      m_state->connectionUrls.push_back(FromBstr(url));
      options = m_state->options;
    }
    if (FAILED(options.getConnectionHr)) return options.getConnectionHr;

    // A refused connection still comes with an object and a reason, so a test
    // sees whether the component honours result and releases what it got.
    ScriptedAnswer answer;
    answer.result = options.getConnectionResult;
    if (FAILED(options.getConnectionResult)) {
      answer.hasText = true;
      answer.text = OLESTR("scripted connection refused");
    }
    CRecord<RobOutParams> out;
    HRESULT hr = WriteAnswer(answer, UserDefOf(pRip), out.Get());
    if (FAILED(hr)) return hr;

    const ComPtr<Connection> connection =
        ComPtr<Connection>::Adopt(new (std::nothrow) Connection(m_state, options.withErrorText, options.withFile));
    if (!connection) return E_OUTOFMEMORY;
    hr = connection->QueryInterface(riid, ppConnection);
    if (FAILED(hr)) return hr;
    {
      std::lock_guard<std::mutex> hold(m_state->lock);
      ++m_state->connectionsCreated;
    }
    out.GiveTo(pRop);
    return S_OK;
  });
}

// ---------------------------------------------------------------------------
// Connection

Connection::Connection(std::shared_ptr<State> state, bool withErrorText, bool withFile)
    : m_state(std::move(state)), m_withErrorText(withErrorText), m_withFile(withFile) {
  ++m_state->liveObjects;
}

Connection::~Connection() { --m_state->liveObjects; }

HRESULT STDMETHODCALLTYPE Connection::QueryInterface(REFIID riid, void** ppv) {
  return QueryFrom(riid, ppv,
                   {{IID_IRobConnection, static_cast<IRobConnection*>(this)},
                    {IID_IRobErrorText, m_withErrorText ? static_cast<IRobErrorText*>(this) : nullptr},
                    {IID_IRobFile, m_withFile ? static_cast<IRobFile*>(this) : nullptr}});
}

HRESULT STDMETHODCALLTYPE Connection::SendRequest(RobInParams* pRip, RobOutParams* pRop, BSTR verb, BSTR url,
                                                  BSTR resource, BSTR args) {
  if (pRop == nullptr) return E_POINTER;
  return OutOfMemoryBarrier([&]() -> HRESULT {
    ScriptedRequest request;
    request.verb = FromBstr(verb);
    request.url = FromBstr(url);
    request.resource = FromBstr(resource);
    request.args = FromBstr(args);
    request.hadInParams = pRip != nullptr;
    if (pRip != nullptr) request.inParams = *pRip;

    ScriptedAnswer answer;
    ScriptedNotifications notes;
    {
      std::lock_guard<std::mutex> hold(m_state->lock);
      request.seq = ++m_state->seq;
      m_state->requests.push_back(request);
      const auto found = m_state->notifications.find(request.seq);
      if (found != m_state->notifications.end()) {
        notes = std::move(found->second);
        m_state->notifications.erase(found);
      }
      if (!m_state->answers.empty()) {
        answer = std::move(m_state->answers.front());
        m_state->answers.pop_front();
      } else {
        answer.result = E_FAIL;
        answer.hasText = true;
        answer.text = NoAnswerText(request.verb, request.resource, request.args);
      }
    }
    return Complete(pRip, pRop, answer, notes);
  });
}

HRESULT STDMETHODCALLTYPE Connection::PutFile(RobInParams* pRip, RobOutParams* pRop, BSTR localPath,
                                              BSTR controllerPath) {
  return FileCall(ScriptedFileKind::Put, pRip, pRop, localPath, controllerPath);
}

HRESULT STDMETHODCALLTYPE Connection::GetFile(RobInParams* pRip, RobOutParams* pRop, BSTR controllerPath,
                                              BSTR localPath) {
  return FileCall(ScriptedFileKind::Get, pRip, pRop, controllerPath, localPath);
}

HRESULT STDMETHODCALLTYPE Connection::RemoveFile(RobInParams* pRip, RobOutParams* pRop, BSTR controllerPath) {
  return FileCall(ScriptedFileKind::Remove, pRip, pRop, controllerPath, nullptr);
}

HRESULT Connection::FileCall(ScriptedFileKind kind, RobInParams* pRip, RobOutParams* pRop, BSTR path1, BSTR path2) {
  if (pRop == nullptr) return E_POINTER;
  return OutOfMemoryBarrier([&]() -> HRESULT {
    ScriptedFileCall call;
    call.kind = kind;
    call.path1 = FromBstr(path1);
    call.path2 = FromBstr(path2);
    call.hadInParams = pRip != nullptr;
    if (pRip != nullptr) call.inParams = *pRip;

    ScriptedAnswer answer;
    ScriptedNotifications notes;
    bool queued = false;
    std::shared_ptr<ScriptedFileStore> store;
    {
      std::lock_guard<std::mutex> hold(m_state->lock);
      call.seq = ++m_state->seq;
      m_state->fileCalls.push_back(call);
      const auto found = m_state->notifications.find(call.seq);
      if (found != m_state->notifications.end()) {
        notes = std::move(found->second);
        m_state->notifications.erase(found);
      }
      if (!m_state->fileAnswers.empty()) {
        answer = std::move(m_state->fileAnswers.front());
        m_state->fileAnswers.pop_front();
        queued = true;
      } else {
        store = m_state->fileStore;
      }
    }
    // The store may touch the file system: never under the lock.
    if (!queued && store != nullptr) {
      try {
        answer = store->Serve(call);
      } catch (const std::bad_alloc&) {
        throw;
      } catch (...) {
        answer = ScriptedAnswer();
        answer.callHr = E_UNEXPECTED;
        answer.text = OLESTR("scripted file store threw");
      }
    }
    return Complete(pRip, pRop, answer, notes);
  });
}

HRESULT Connection::Complete(const RobInParams* pRip, RobOutParams* pRop, const ScriptedAnswer& answer,
                             const ScriptedNotifications& notes) {
  _IRobCallback* const callback = CallbackOf(pRip);
  const ULONG userDef = UserDefOf(pRip);

  if (FAILED(answer.callHr)) {
    SetErrorText(answer.text);
    SendNotifications(callback, notes, userDef);
    return answer.callHr;
  }
  SetErrorText(Utf16String());

  bool async = false;
  {
    std::lock_guard<std::mutex> hold(m_state->lock);
    async = m_state->async && !IsSyncCall(pRip);
  }
  if (async) {
    // The out record only says that the call went out.
    HRESULT hr = WriteAnswer(ScriptedAnswer(), userDef, pRop);
    if (FAILED(hr)) return hr;
    if (callback == nullptr) return answer.callHr;
    Delivery delivery;
    delivery.notifications = notes;
    delivery.answer = answer;
    delivery.userDef = userDef;
    delivery.callback = ComPtr<_IRobCallback>(callback);
    // Without a worker (the controller is gone) the answer arrives inline.
    if (!m_state->Queue(delivery)) Deliver(delivery);
    return answer.callHr;
  }

  SendNotifications(callback, notes, userDef);
  const HRESULT hr = WriteAnswer(answer, userDef, pRop);
  return FAILED(hr) ? hr : answer.callHr;
}

HRESULT STDMETHODCALLTYPE Connection::GetMaxMessageSize(RobInParams* pRip, RobOutParams* pRop, ULONG* pSize) {
  return SizeQuery(pRip, pRop, pSize, true);
}

HRESULT STDMETHODCALLTYPE Connection::GetMediumMessageSize(RobInParams* pRip, RobOutParams* pRop, ULONG* pSize) {
  return SizeQuery(pRip, pRop, pSize, false);
}

HRESULT Connection::SizeQuery(RobInParams* pRip, RobOutParams* pRop, ULONG* pSize, bool max) {
  if (pSize == nullptr || pRop == nullptr) return E_POINTER;
  *pSize = 0;
  ScriptedOptions options;
  {
    std::lock_guard<std::mutex> hold(m_state->lock);
    ++m_state->sizeQueries;
    options = m_state->options;
  }
  const HRESULT set = OutOfMemoryBarrier([&]() -> HRESULT {
    if (options.failSizeQueries) {
      SetErrorText(OLESTR("scripted size query failed"));
      return E_FAIL;
    }
    SetErrorText(Utf16String());
    return S_OK;
  });
  if (FAILED(set)) return set;
  *pSize = max ? options.maxMessageSize : options.mediumMessageSize;
  return WriteAnswer(ScriptedAnswer(), UserDefOf(pRip), pRop);
}

}  // namespace scripted_detail
