/*
 * Keeps an object's last error text as an owned BSTR, lastErrorText, guarded by errorLock.
 * ReportAnswerError and ReportConnectionError pick a message and pass it to StoreReport, which
 * adds the trace item and replaces the text; AppendErrorTrace extends the text already there, and
 * GetLastErrorInfo hands out a copy that the receiver frees. DebugTrace stands apart: it touches
 * neither the text nor the lock.
 */
#include "core/ObjectBase.h"

#include "base/com/Bstr.h"

namespace {

constexpr OLECHAR kNoErrInfo[] = OLESTR("Controller error, no errinfo available; ");

class CLockHold {
 public:
  explicit CLockHold(CRITICAL_SECTION& lock) : m_lock(lock) { EnterCriticalSection(&m_lock); }
  ~CLockHold() { LeaveCriticalSection(&m_lock); }
  CLockHold(const CLockHold&) = delete;
  CLockHold& operator=(const CLockHold&) = delete;

 private:
  CRITICAL_SECTION& m_lock;
};

// Concatenates up to three pieces into one new BSTR; null when memory runs out.
BSTR Concat(const OLECHAR* a, UINT aLen, const OLECHAR* b, UINT bLen, const OLECHAR* c, UINT cLen) {
  // SysAllocStringLen reserves one character beyond the requested length, which the closing zero
  // fills.
  BSTR s = SysAllocStringLen(nullptr, aLen + bLen + cLen);
  if (s == nullptr) return nullptr;
  OLECHAR* p = s;
  for (UINT i = 0; i < aLen; ++i) *p++ = a[i];
  for (UINT i = 0; i < bLen; ++i) *p++ = b[i];
  for (UINT i = 0; i < cLen; ++i) *p++ = c[i];
  *p = 0;
  return s;
}

Utf16String TraceItem(RobSource source, int line) { return WireFormat(OLESTR("%s[%d]; "), RobSourceName(source), line); }

}  // namespace

CRobObjectBase::CRobObjectBase() { InitializeCriticalSection(&errorLock); }

CRobObjectBase::~CRobObjectBase() {
  // No other thread may still be using the object, since the text is freed without the lock.
  DeleteCriticalSection(&errorLock);
  SysFreeString(lastErrorText);
}

HRESULT CRobObjectBase::GetLastErrorInfo(BSTR* pErrorText) {
  if (pErrorText == nullptr) return E_POINTER;
  *pErrorText = nullptr;
  CLockHold hold(errorLock);
  if (lastErrorText == nullptr) return S_OK;
  *pErrorText = SysAllocStringLen(lastErrorText, SysStringLen(lastErrorText));
  return *pErrorText == nullptr ? E_OUTOFMEMORY : S_OK;
}

HRESULT CRobObjectBase::SetLastErrorText(const OLECHAR* text, UINT length) {
  BSTR copy = nullptr;
  // The copy is made before the old text is touched, so a failed allocation leaves that text in
  // place. A null text skips the allocation and clears the stored one.
  if (text != nullptr && (copy = SysAllocStringLen(text, length)) == nullptr) return E_OUTOFMEMORY;
  CLockHold hold(errorLock);
  SysFreeString(lastErrorText);
  lastErrorText = copy;
  return S_OK;
}

HRESULT CRobObjectBase::StoreReport(HRESULT hr, const OLECHAR* message, UINT length, RobSource source, int line,
                                    bool colon) {
  BSTR text = nullptr;
  try {
    // Formatting the item can throw; the handler then leaves text null, the same state as a failed
    // Concat.
    const Utf16String item = TraceItem(source, line);
    const OLECHAR colonText[] = OLESTR(":");
    text = Concat(message, length, colonText, colon ? 1 : 0, item.data(), static_cast<UINT>(item.size()));
  } catch (const std::bad_alloc&) {
  }
  CLockHold hold(errorLock);
  SysFreeString(lastErrorText);
  // A null is stored too, so after a failed allocation the previous message cannot pass for this
  // failure.
  lastErrorText = text;
  return text == nullptr ? E_OUTOFMEMORY : hr;
}

HRESULT CRobObjectBase::ReportAnswerError(const RobOutParams* out, RobSource source, int line) {
  if (out->result >= 0) return out->result;
  const bool hasText = V_VT(&out->answer) == VT_BSTR;
  const OLECHAR* text = hasText ? V_BSTR(&out->answer) : kNoErrInfo;
  // The array size includes the terminator, which must not count towards the length.
  const UINT length = hasText ? SysStringLen(V_BSTR(&out->answer)) : UINT(sizeof(kNoErrInfo) / sizeof(OLECHAR) - 1);
  const HRESULT stored = StoreReport(out->result, text, length, source, line, false);
  return stored == E_OUTOFMEMORY ? E_OUTOFMEMORY : out->result;
}

HRESULT CRobObjectBase::ReportConnectionError(IUnknown* outside, HRESULT failed, RobSource source, int line) {
  IRobErrorText* errorText = nullptr;
  if (outside == nullptr ||
      FAILED(outside->QueryInterface(IID_IRobErrorText, reinterpret_cast<void**>(&errorText)))) {
    errorText = nullptr;
  }
  // Stays null with length 0 when the outside object gives no text, and the stored text is then
  // just the trace item.
  CBstr own;
  if (errorText != nullptr) {
    errorText->GetErrorText(own.Out());
    errorText->Release();
  }
  const HRESULT stored = StoreReport(failed, own.Get(), own.Length(), source, line, false);
  return stored == E_OUTOFMEMORY ? E_OUTOFMEMORY : failed;
}

HRESULT CRobObjectBase::AppendErrorTrace(HRESULT hr, RobSource source, int line) {
  Utf16String item;
  try {
    item = TraceItem(source, line);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  CLockHold hold(errorLock);
  // Reading and replacing happen under one hold of the lock, so a report from another thread
  // cannot be overwritten by a stale extension. The old text is freed only after Concat has read
  // it.
  BSTR text = Concat(lastErrorText, SysStringLen(lastErrorText), item.data(), static_cast<UINT>(item.size()),
                     nullptr, 0);
  if (text == nullptr) return E_OUTOFMEMORY;
  SysFreeString(lastErrorText);
  lastErrorText = text;
  return hr;
}

void CRobObjectBase::DebugTrace(const char* sourcePath, const OLECHAR* message) {
  Utf16String path;
  // Going through unsigned char prevents sign extension where char is signed: byte 0xE9 becomes
  // 0x00E9, not 0xFFE9.
  for (const char* p = sourcePath; *p != 0; ++p) path.push_back(static_cast<OLECHAR>(static_cast<unsigned char>(*p)));
  OutputDebugStringW(OLESTR("ReleaseErrorTrace: \nFile: "));
  OutputDebugStringW(path.c_str());
  OutputDebugStringW(OLESTR("\nError: "));
  OutputDebugStringW(message);
  OutputDebugStringW(OLESTR("\n"));
}
