#pragma once
// What the program-structure tests share: a helper seen through
// IRobKorvoObject3, answers as VARIANTs, requests as one readable line and
// ranges as text.
#include <windows.h>

#include <cstring>
#include <string>

#include "tests/support/HelperFixture.h"
#include "tests/support/RecordingCallback.h"

constexpr ULONG kNoCC = 0xFFFFFFFF;

// An enumeration field as the integer it holds (it may hold any 32 bits).
template <class E>
LONG Raw(const E& field) {
  static_assert(sizeof(E) == sizeof(LONG), "a 32-bit field");
  LONG value;
  std::memcpy(&value, &field, sizeof(value));
  return value;
}
template <class E>
void SetRaw(E& field, LONG value) {
  static_assert(sizeof(E) == sizeof(LONG), "a 32-bit field");
  std::memcpy(&field, &value, sizeof(value));
}

// An answer as a caller hands it to an unpack operation.
class CAnswer {
 public:
  // nullptr: a VT_I4 answer, which no unpack accepts.
  explicit CAnswer(const char* text) {
    if (text == nullptr) {
      V_VT(&m_var) = VT_I4;
      V_I4(&m_var) = 5;
      return;
    }
    Set(W(text));
  }
  explicit CAnswer(const Utf16String& text) { Set(text); }
  CAnswer(const CAnswer&) = delete;
  CAnswer& operator=(const CAnswer&) = delete;
  VARIANT* Get() { return &m_var; }

 private:
  void Set(const Utf16String& text) {
    m_text.Assign(text.data(), static_cast<UINT>(text.size()));
    V_VT(&m_var) = VT_BSTR;
    V_BSTR(&m_var) = m_text.Get();
  }
  CBstr m_text;
  VARIANT m_var{};
};

// A VT_BSTR answer whose BSTR is null.
inline VARIANT NullBstrAnswer() {
  VARIANT var{};
  V_VT(&var) = VT_BSTR;
  V_BSTR(&var) = nullptr;
  return var;
}

inline std::string Show(const RobPos& p) {
  return std::to_string(static_cast<LONG>(p.line)) + "," + std::to_string(static_cast<LONG>(p.col));
}
inline std::string Show(const RobPosExt& r) { return "{" + Show(r.startPos) + "-" + Show(r.endPos) + "}"; }
inline std::string ShowCC(ULONG cc) { return cc == kNoCC ? "none" : std::to_string(cc); }

constexpr RobPosExt kMarked{{9, 9}, {9, 9}};

class StructureTest : public HelperTest {
 protected:
  void SetUp() override {
    HelperTest::SetUp();
    object = As<IRobKorvoObject3>(module.Get(), IID_IRobKorvoObject3);
  }
  void ClearError() {
    ComPtr<IRobHelperBase> base = As<IRobHelperBase>(module.Get(), IID_IRobHelperBase);
    VARIANT none = NullBstrAnswer();
    base->SetLastErrorInfo(&none);
  }
  // The one request sent since the last call, "verb resource args"; "" when none.
  std::string OnlyRequest() {
    const auto requests = ctl.Requests();
    ctl.ClearRecords();
    EXPECT_LE(requests.size(), 1u);
    if (requests.empty()) return "";
    EXPECT_EQ("/ctrl1/KORVO/T_ROB1/MainModule", Narrow(requests[0].url));
    return Narrow(requests[0].verb) + " " + Narrow(requests[0].resource) + " " + Narrow(requests[0].args);
  }
  // The results the callback heard so far, as "hr,hr,..." (hex).
  std::string Heard() {
    std::string out;
    char buf[16];
    for (const auto& a : callback.Answers()) {
      snprintf(buf, sizeof buf, "%08lX", static_cast<unsigned long>(static_cast<ULONG>(a.result)));
      out += (out.empty() ? "" : ",") + std::string(buf);
    }
    callback.Answers().clear();
    return out;
  }

  ComPtr<IRobKorvoObject3> object;
  RecordingCallback callback;
};
