#pragma once
// CBstr: owns one BSTR. Every BSTR the component makes for a call or hands
// out passes through one of these, so no path can leak it.
#include <windows.h>
#include <oleauto.h>

// A new BSTR with the same bytes as text, so an odd byte length survives
// (null stays null). False when the allocator is exhausted.
inline bool CopyBstrBytes(BSTR text, BSTR* copy) {
  *copy = nullptr;
  if (text == nullptr) return true;
  *copy = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(text), SysStringByteLen(text));
  return *copy != nullptr;
}

class CBstr {
 public:
  CBstr() = default;
  explicit CBstr(BSTR owned) : m_str(owned) {}
  CBstr(const CBstr&) = delete;
  CBstr& operator=(const CBstr&) = delete;
  CBstr(CBstr&& other) noexcept : m_str(other.Detach()) {}
  CBstr& operator=(CBstr&& other) noexcept {
    if (this != &other) Attach(other.Detach());
    return *this;
  }
  ~CBstr() { SysFreeString(m_str); }

  // Copies; false when the allocator is exhausted (a null source gives null and true).
  bool Assign(const OLECHAR* text, UINT length) {
    BSTR copy = nullptr;
    if (text != nullptr) {
      copy = SysAllocStringLen(text, length);
      if (copy == nullptr) return false;
    }
    Attach(copy);
    return true;
  }
  bool Assign(BSTR text) { return Assign(text, SysStringLen(text)); }

  void Attach(BSTR owned) {
    if (owned != m_str) SysFreeString(m_str);
    m_str = owned;
  }
  BSTR Detach() {
    BSTR s = m_str;
    m_str = nullptr;
    return s;
  }
  void Free() { Attach(nullptr); }

  BSTR Get() const { return m_str; }
  BSTR* Out() {
    Free();
    return &m_str;
  }
  UINT Length() const { return SysStringLen(m_str); }
  bool IsNull() const { return m_str == nullptr; }

 private:
  BSTR m_str = nullptr;
};
