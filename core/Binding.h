#pragma once
// CRobBinding: what binds one helper object to one module of one task on
// one controller. Init makes it; every operation of every family reads it:
// the connection and its file interface, the module URL, the controller
// name, the message sizes, the coclass's class version, the last error text
// and the callback the helper puts into its own RobInParams.
//
// Requests read the binding without a lock while Init may re-bind on
// another thread: the flag publishes the fields set before it, and a
// replaced URL stays valid until the helper goes.
#include <windows.h>

#include <atomic>
#include <vector>

#include "RobConnection.h"
#include "base/com/Bstr.h"
#include "base/com/ComPtr.h"
#include "base/com/Lock.h"
#include "base/com/Utf16.h"
#include "core/Callback.h"
#include "core/ErrorText.h"

class CRobBinding {
 public:
  explicit CRobBinding(LONG classVersion) : m_classVersion(classVersion) {}
  CRobBinding(const CRobBinding&) = delete;
  CRobBinding& operator=(const CRobBinding&) = delete;

  // IRobKorvoModule::Init: binds (or re-binds within the same controller).
  HRESULT Init(BSTR URL) noexcept;

  bool IsBound() const { return m_bound.load(std::memory_order_acquire); }
  BSTR Url() const { return m_url.load(std::memory_order_acquire); }
  IRobConnection* Connection() const { return m_connection.Get(); }
  IRobFile* File() const { return m_file.Get(); }
  ULONG MaxMessageSize() const { return m_maxMessageSize; }
  ULONG MediumMessageSize() const { return m_mediumMessageSize; }
  LONG ClassVersion() const { return m_classVersion; }

  CLastErrorText& Errors() { return m_errors; }
  CCallback& Callback() { return m_callback; }

 private:
  HRESULT Bind(BSTR URL);
  HRESULT FirstBind(const Utf16String& fullUrl, const Utf16String& controller);
  HRESULT Fail(HRESULT hr, CMessage message) { return m_errors.Report(hr, RobSource::KorvoModule, message); }
  template <class Arg>
  HRESULT Fail(HRESULT hr, CMessage message, const Arg& arg) {
    return m_errors.Report(hr, RobSource::KorvoModule, message, arg);
  }

  const LONG m_classVersion;
  CLastErrorText m_errors;
  CCallback m_callback;
  CLock m_initLock;  // one Init at a time
  std::atomic<bool> m_bound{false};
  std::atomic<BSTR> m_url{nullptr};
  std::vector<CBstr> m_urls;  // every URL bound so far; the last is current
  CBstr m_controllerName;
  ComPtr<IRobConnection> m_connection;
  ComPtr<IRobFile> m_file;
  ULONG m_maxMessageSize = 0;
  ULONG m_mediumMessageSize = 0;
};
