#include "core/ErrorText.h"

#include <cstdio>

#include "base/com/ComPtr.h"

namespace {

constexpr OLECHAR kNoErrInfo[] = OLESTR("Controller error, no errinfo available; ");

// "source[line]; " into a fixed buffer: a trace item never needs the heap.
struct CTraceItem {
  // An int takes at most 11 characters and the punctuation 4, so a source name must fit in the
  // remaining 49.
  OLECHAR text[64];
  UINT length = 0;
  CTraceItem(RobSource source, int line) {
    for (const OLECHAR* name = RobSourceName(source); *name != 0; ++name) text[length++] = *name;
    text[length++] = OLECHAR('[');
    char digits[16];
    const int count = std::snprintf(digits, sizeof(digits), "%d", line);
    for (int i = 0; i < count; ++i) text[length++] = OLECHAR(digits[i]);
    text[length++] = OLECHAR(']');
    text[length++] = OLECHAR(';');
    text[length++] = OLECHAR(' ');
  }
  Utf16View View() const { return Utf16View(text, length); }
};

// The pieces joined into one new BSTR; null when memory runs out.
BSTR Join(Utf16View a, Utf16View b, Utf16View c) {
  BSTR s = SysAllocStringLen(nullptr, static_cast<UINT>(a.size() + b.size() + c.size()));
  if (s == nullptr) return nullptr;
  OLECHAR* p = s;
  for (Utf16View piece : {a, b, c}) {
    for (OLECHAR ch : piece) *p++ = ch;
  }
  *p = 0;
  return s;
}

}  // namespace

HRESULT CLastErrorText::Get(BSTR* pErrorText) {
  if (pErrorText == nullptr) return E_POINTER;
  *pErrorText = nullptr;
  CLockHold hold(m_lock);
  if (m_text.IsNull()) return S_OK;
  *pErrorText = SysAllocStringLen(m_text.Get(), m_text.Length());
  return *pErrorText == nullptr ? E_OUTOFMEMORY : S_OK;
}

HRESULT CLastErrorText::Set(const OLECHAR* text, UINT length) {
  CBstr copy;
  if (!copy.Assign(text, length)) return E_OUTOFMEMORY;
  CLockHold hold(m_lock);
  m_text = static_cast<CBstr&&>(copy);
  return S_OK;
}

HRESULT CLastErrorText::Store(HRESULT hr, Utf16View message, RobSource source, int line, bool colon) noexcept {
  const CTraceItem item(source, line);
  CBstr text(Join(message, colon ? Utf16View(OLESTR(":"), 1) : Utf16View(), item.View()));
  CLockHold hold(m_lock);
  const bool stored = !text.IsNull();
  m_text = static_cast<CBstr&&>(text);
  return stored ? hr : E_OUTOFMEMORY;
}

HRESULT CLastErrorText::ReportAnswer(const RobOutParams* out, RobSource source, CSite site) noexcept {
  if (out->result >= 0) return out->result;
  const bool hasText = V_VT(&out->answer) == VT_BSTR;
  const Utf16View text = hasText ? BstrView(V_BSTR(&out->answer)) : Utf16View(kNoErrInfo);
  const HRESULT stored = Store(out->result, text, source, site.line, false);
  return stored == E_OUTOFMEMORY ? E_OUTOFMEMORY : out->result;
}

HRESULT CLastErrorText::ReportConnection(IUnknown* outside, HRESULT failed, RobSource source, CSite site) noexcept {
  ComPtr<IRobErrorText> errorText;
  if (outside == nullptr || FAILED(outside->QueryInterface(IID_IRobErrorText, errorText.OutVoid()))) {
    errorText.Release();
  }
  CBstr own;
  if (errorText) errorText->GetErrorText(own.Out());
  const HRESULT stored = Store(failed, BstrView(own.Get()), source, site.line, false);
  return stored == E_OUTOFMEMORY ? E_OUTOFMEMORY : failed;
}

HRESULT CLastErrorText::AppendTrace(HRESULT hr, RobSource source, CSite site) noexcept {
  const CTraceItem item(source, site.line);
  CLockHold hold(m_lock);
  CBstr text(Join(BstrView(m_text.Get()), item.View(), Utf16View()));
  if (text.IsNull()) return E_OUTOFMEMORY;
  m_text = static_cast<CBstr&&>(text);
  return hr;
}
