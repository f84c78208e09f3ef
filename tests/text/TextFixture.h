#pragma once
// What the text-service tests share: a bound helper seen through
// IRobKorvoText2, answers as VARIANTs, and requests as one readable line.
#include <windows.h>

#include <string>

#include "tests/support/HelperFixture.h"
#include "tests/support/RecordingCallback.h"

constexpr ULONG kNoCC = 0xFFFFFFFF;
constexpr HRESULT kTooLarge = static_cast<HRESULT>(0xC0048417);

// An answer as a caller hands it to an unpack operation.
class CAnswerVariant {
 public:
  // nullptr: a VT_I4 answer, which no unpack accepts.
  explicit CAnswerVariant(const char* text) {
    if (text == nullptr) {
      V_VT(&m_var) = VT_I4;
      V_I4(&m_var) = 5;
      return;
    }
    Set(W(text));
  }
  explicit CAnswerVariant(const Utf16String& text) { Set(text); }
  CAnswerVariant(const CAnswerVariant&) = delete;
  CAnswerVariant& operator=(const CAnswerVariant&) = delete;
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

// "verb resource args", exactly as sent.
inline std::string Sent(const ScriptedRequest& request) {
  return Narrow(request.verb) + " " + Narrow(request.resource) + " " + Narrow(request.args);
}

inline std::string Text(BSTR text) { return Narrow(text); }

class TextTest : public HelperTest {
 protected:
  void SetUp() override {
    HelperTest::SetUp();
    text = As<IRobKorvoText2>(module.Get(), IID_IRobKorvoText2);
  }
  void ClearError() {
    ComPtr<IRobHelperBase> base = As<IRobHelperBase>(module.Get(), IID_IRobHelperBase);
    VARIANT none;
    V_VT(&none) = VT_BSTR;
    V_BSTR(&none) = nullptr;
    base->SetLastErrorInfo(&none);
  }
  // The one request sent since the last call; "" when there was none.
  std::string OnlyRequest() {
    const auto requests = ctl.Requests();
    ctl.ClearRecords();
    EXPECT_LE(requests.size(), 1u);
    if (requests.empty()) return "";
    EXPECT_EQ("/ctrl1/KORVO/T_ROB1/MainModule", Narrow(requests[0].url));
    return Sent(requests[0]);
  }

  ComPtr<IRobKorvoText2> text;
  RecordingCallback callback;
};
